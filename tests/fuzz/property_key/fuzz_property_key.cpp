// Fuzz target: property keys read back from files (the OpenFX descriptor
// cache turns keys into names) and names plug-ins give. Any bytes are a key
// to unescape, and a name whose key must unescape to it again.
//
// Build with clang: -fsanitize=fuzzer,address,undefined (see README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/xml/PropertyKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)kavo::pendrel::UnescapePropertyKey(bytes);
  const std::string key = kavo::pendrel::MakePropertyKey(bytes);
  if (kavo::pendrel::UnescapePropertyKey(key) != bytes) std::abort();
  return 0;
}
