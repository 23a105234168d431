// Persistent-data names (plug-in text into one file-name component): never
// empty, "." or "..", no slash or control byte, within the limit; an uncut
// name decodes back to the text, and a cut one is marked so.
#include <string>

#include "ae/host/AEGPPersistentData.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using pendrel::fuzz::FuzzInput;

namespace {

int PersistentHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PENDREL_FUZZ_TARGET(persistent_data_name) {
  FuzzInput in(data, size);
  const size_t limit = 32 + in.Below(240);
  const std::string text = in.Rest();
  const std::string name = kavo::pendrel::PersistentDataName(text, limit);

  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(name.size() <= limit);
  for (char c : name) FUZZ_CHECK(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);

  const size_t cut = name.find("%~");
  std::string decoded;
  const size_t end = cut == std::string::npos ? name.size() : cut;
  for (size_t i = 0; i < end; ++i) {
    if (name[i] != '%') {
      decoded += name[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < end);
    const int hi = PersistentHex(name[i + 1]), lo = PersistentHex(name[i + 2]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (cut != std::string::npos) {
    FUZZ_CHECK(name.size() == cut + 18);
    FUZZ_CHECK(text.compare(0, decoded.size(), decoded) == 0);
  } else if (text.empty()) {
    FUZZ_CHECK(decoded == std::string(1, '\0'));
  } else {
    FUZZ_CHECK(decoded == text);
  }
  return 0;
}
