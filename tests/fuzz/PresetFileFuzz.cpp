// Preset files as they lie in a preset folder (anyone may drop one there):
// listing reads a name from them, applying reads the picture size and the
// values. Any bytes must end in a name, nothing or an XML error, and the
// names the list is built from must sort and number without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/presets/PresetFile.h"
#include "engine/presets/PresetList.h"
#include "engine/util/NaturalCompare.h"
#include "engine/util/PercentEncode.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/xml/XmlException.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using pendrel::fuzz::FuzzInput;

PENDREL_FUZZ_TARGET(preset_file) {
  FuzzInput in(data, size);
  const std::string rdn = in.Bytes(48);
  kavo::pendrel::PresetLocale locale;
  locale.language = in.Bytes(8);
  locale.country = in.Bytes(8);
  const std::string text = in.Rest();

  std::vector<kavo::pendrel::ListedPreset> listed;
  try {
    if (auto name = kavo::pendrel::ListedPresetName(text, rdn, locale)) {
      FUZZ_CHECK(!name->empty());
      FUZZ_CHECK(name->find('|') == std::string::npos);
      listed.push_back({*name, "a"});
    }
  } catch (const kavo::project::XmlException&) {
  }
  try {
    const kavo::pendrel::PresetContent content = kavo::pendrel::ReadPresetContent(text);
    FUZZ_CHECK(content.width > 0 && content.height > 0);
    FUZZ_CHECK(content.properties != nullptr);
  } catch (const kavo::project::XmlException&) {
  }

  // Names as files give them: every line of the text, with the decoded and
  // the listed name, sorted and numbered together.
  size_t start = 0;
  while (start <= text.size() && listed.size() < 64) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    listed.push_back({kavo::pendrel::PercentDecode(line), "b"});
    listed.push_back({line, "c"});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const auto& a : listed) {
    FUZZ_CHECK(kavo::pendrel::NaturalCompare(a.name, a.name) == 0);
    FUZZ_CHECK(kavo::pendrel::CompareTextIgnoringCase(a.name, a.name) == 0);
  }
  const size_t count = listed.size();
  kavo::pendrel::SortAndNumberPresets(listed);
  FUZZ_CHECK(listed.size() == count);
  return 0;
}
