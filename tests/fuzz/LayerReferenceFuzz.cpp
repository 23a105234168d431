// Texts plug-ins hand to the host: layer references ("<id>[:IgnoreInvisible]")
// and the place markers of StringArgI/StringArgF, through the host's own
// callbacks with the plug-in's buffer and capacity.
#include <QChar>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPI.h"
#include "platform/uuid/UuidText.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using pendrel::fuzz::FuzzInput;

namespace {

void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

bool HasMarker(std::u16string_view text) {
  // Qt's markers: "%" and a digit, or "%L" and a digit.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    size_t d = i + 1;
    if (text[d] == u'L' && d + 1 < text.size()) ++d;
    if (QChar(text[d]).digitValue() >= 0) return true;  // any script's digits
  }
  return false;
}

void CheckReference(const std::string& text) {
  const size_t colon = text.find(':');
  const std::string first = text.substr(0, colon);
  kavo::platform::Guid guid;
  const bool valid = kavo::platform::UuidFromString(std::string_view(first), guid);
  try {
    const kavo::pendrel::LayerReference reference = kavo::pendrel::ParseLayerReference(text.c_str());
    FUZZ_CHECK(valid);
    FUZZ_CHECK(reference.id.ToString() == kavo::platform::UuidToString(guid));
    std::string second;
    if (colon != std::string::npos) second = text.substr(colon + 1, text.find(':', colon + 1) - colon - 1);
    FUZZ_CHECK(reference.ignoreInvisible == (second.find('I') != std::string::npos));
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(!valid);
  }
}

}  // namespace

PENDREL_FUZZ_TARGET(layer_reference) {
  static const bool quiet = (qInstallMessageHandler(QuietQt), true);
  (void)quiet;
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();

  if (mode & 1) {
    // The text as a C string: up to its first zero byte.
    std::string text = in.Rest();
    text = text.substr(0, text.find('\0'));
    CheckReference(text);
    return 0;
  }

  // A plug-in's buffer of `capacity` units, filled from the input, with or
  // without a terminator; the host must stay inside it.
  const int value = in.Take<int32_t>();
  const float number = in.Take<float>();
  const size_t capacity = 1 + in.Byte() % 96;
  std::u16string units = in.Units(capacity);
  std::unique_ptr<kv_wchar[]> buffer(new kv_wchar[capacity]);
  for (size_t i = 0; i < capacity; ++i) buffer[i] = i < units.size() ? units[i] : u'\0';
  const std::u16string before(buffer.get(), std::min(units.size(), capacity));

  if (mode & 2) {
    kavo::pendrel::PluginHostAPI::StringArgF(nullptr, buffer.get(), static_cast<int>(capacity), number);
  } else {
    kavo::pendrel::PluginHostAPI::StringArgI(nullptr, buffer.get(), static_cast<int>(capacity), value);
  }
  // Always terminated within the capacity.
  size_t length = 0;
  while (length < capacity && buffer[length] != 0) ++length;
  FUZZ_CHECK(length < capacity);
  const std::u16string after(buffer.get(), length);
  // Without a marker the text stays as it was (as far as it fits).
  if (!HasMarker(before)) {
    const size_t fit = std::min(before.size(), capacity - 1);
    // One unit less when the cut would split a surrogate pair.
    FUZZ_CHECK(after.size() <= fit && after.size() + 1 >= fit);
    FUZZ_CHECK(after == before.substr(0, after.size()));
  }
  return 0;
}
