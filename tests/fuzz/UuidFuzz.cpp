// UUID text: the platform parser (narrow and wide) and the identifier type.
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "platform/text/Utf.h"
#include "platform/uuid/UuidText.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo;

PENDREL_FUZZ_TARGET(uuid) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  platform::Guid guid;
  const bool parsed = platform::UuidFromString(std::string_view(text), guid);
  if (parsed) {
    // Only exact 36-character texts parse, and they come back in lower case.
    FUZZ_CHECK(text.size() == 36);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(platform::UuidToString(guid) == lower);
    platform::Guid again;
    FUZZ_CHECK(platform::UuidFromString(std::string_view(platform::UuidToString(guid)), again));
    FUZZ_CHECK(std::memcmp(&again, &guid, sizeof guid) == 0);
  }

  // The same bytes as wide text (UTF-8 decoded) parse exactly when they are
  // ASCII and parse narrow.
  const std::wstring wide = platform::Utf8ToWide(text);
  platform::Guid wideGuid;
  const bool wideParsed = platform::UuidFromString(std::wstring_view(wide), wideGuid);
  if (wideParsed) FUZZ_CHECK(platform::UuidToWString(wideGuid) == platform::Utf8ToWide(platform::UuidToString(wideGuid)));
  FUZZ_CHECK(parsed == wideParsed);
  if (parsed) FUZZ_CHECK(std::memcmp(&wideGuid, &guid, sizeof guid) == 0);

  // Every 36-unit wide text made of the input's bytes as code units.
  std::wstring units;
  for (size_t i = 0; i + 4 <= size && units.size() < 36; i += 4) {
    uint32_t u;
    std::memcpy(&u, data + i, 4);
    units.push_back(static_cast<wchar_t>(u));
  }
  platform::Guid unitGuid;
  if (platform::UuidFromString(std::wstring_view(units), unitGuid)) {
    for (wchar_t c : units) FUZZ_CHECK(c >= 0 && c < 128);
  }

  try {
    const zytl::ZyID id = zytl::ZyID::FromString(text);
    FUZZ_CHECK(parsed);
    FUZZ_CHECK(zytl::ZyID::FromString(id.ToString()) == id);
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(!parsed);
  }
  return 0;
}
