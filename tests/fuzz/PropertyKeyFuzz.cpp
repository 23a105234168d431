// Fuzz target: property keys read back from files (the OpenFX descriptor
// cache turns keys into names) and names plug-ins give. Any bytes are a key
// to unescape, and a name whose key must unescape to it again.
//
// Built by ./run fuzz; replayed over its corpus by the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/xml/PropertyKey.h"
#include "tests/fuzz/FuzzTarget.h"

PENDREL_FUZZ_TARGET(property_key) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)kavo::pendrel::UnescapePropertyKey(bytes);
  const std::string key = kavo::pendrel::MakePropertyKey(bytes);
  if (kavo::pendrel::UnescapePropertyKey(key) != bytes) FUZZ_CHECK(false);
  return 0;
}
