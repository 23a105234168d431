// The plug-in load path driven from bytes: the forwarding test plug-in hands
// "PluginInfo" and "Notify" to this target, which fills the description from
// the input (texts in the host's buffers, at pointers inside them, in the
// plug-in's own memory, cut or not) and creates controls during message 2.
#include <dlfcn.h>

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using pendrel::fuzz::FuzzInput;

namespace {

// Discards every Qt message; installed once below so host logging does not flood the output.
void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

// Loads the forwarding test plug-in once and resolves its reset and set-hooks entry points; any
// failure aborts, since no input could run without them. path is the same library path as the wide
// string PluginFile takes.
struct Forwarding {
  Forwarding() {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than part-way
    // through a run.
    handle = dlopen(PENDREL_FUZZ_FORWARD_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      std::fprintf(stderr, "cannot load %s: %s\n", PENDREL_FUZZ_FORWARD_PLUGIN, dlerror());
      std::abort();
    }
    reset = reinterpret_cast<KvTestResetProc>(dlsym(handle, KVTEST_RESET_SYMBOL));
    setHooks = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle, KVTEST_SET_HOOKS_SYMBOL));
    if (!reset || !setHooks) std::abort();
    path = kavo::platform::Utf8ToWide(PENDREL_FUZZ_FORWARD_PLUGIN);
  }
  void* handle;
  KvTestResetProc reset;
  KvTestSetHooksProc setHooks;
  std::wstring path;
};

// One call's input and the texts that must outlive "PluginInfo".
struct Run {
  // One Run per input, handed as the user pointer to both hooks; it shares the caller's FuzzInput,
  // so every hook consumes the same byte stream in order.
  explicit Run(FuzzInput& in) : in(in) {}
  FuzzInput& in;
  // Deques: the plug-in holds pointers into earlier texts.
  std::deque<std::u16string> wideTexts;
  std::deque<std::string> narrowTexts;
  std::deque<std::vector<int>> intArrays;
  // Filled by Describe from the input; Notify returns them for the load and query messages.
  int loadResult = KAVO_NOTIFY_OK;
  int queryResult = KAVO_NOTIFY_OK;
};

// A UTF-16 text kept by the plug-in, terminated; null now and then.
const kv_wchar* Label(Run& run, size_t max = 48) {
  // A first byte of 0xFF gives null. Otherwise the text is stored in the deque, whose push_back
  // keeps earlier elements in place, and c_str supplies the terminator.
  const uint8_t how = run.in.Byte();
  if (how == 0xFF) return nullptr;
  run.wideTexts.push_back(run.in.Units(max));
  return run.wideTexts.back().c_str();
}

// Cut at the first NUL, so a name never holds an embedded NUL; 0xFF again gives null.
const char* Name(Run& run) {
  const uint8_t how = run.in.Byte();
  if (how == 0xFF) return nullptr;
  std::string name = run.in.Bytes(24);
  name = name.substr(0, name.find('\0'));
  run.narrowTexts.push_back(name);
  return run.narrowTexts.back().c_str();
}

// Where one description text comes from.
enum TextMode { kNull, kInBuffer, kInsideBuffer, kOtherBuffer, kOwn, kOwnLong, kOddInside, kModeCount };

// Start and size in bytes of one of the host's description buffers, used to aim a field into
// another field's buffer.
struct HostBuffer {
  char* start;
  size_t bytes;
};

// On entry field points at a host buffer of units UTF-16 units. The mode leaves it null, fills
// that buffer, points inside it at an even or odd byte offset, points anywhere in another buffer,
// or points at a text owned by run, short or long.
void FillWide(Run& run, kv_wchar*& field, size_t units, const std::vector<HostBuffer>& buffers) {
  const int mode = run.in.Byte() % kModeCount;
  // Keeps the host buffer's address, since field may be overwritten.
  kv_wchar* const own = field;
  switch (mode) {
    case kNull: field = nullptr; break;
    case kInBuffer:
    case kInsideBuffer:
    case kOddInside: {
      // Up to the whole buffer, terminator or not.
      const std::u16string text = run.in.Units(units);
      std::memcpy(own, text.data(), text.size() * 2);
      // A terminator is written only when room remains and the input asks for it; a full-length
      // text leaves the buffer unterminated.
      if (text.size() < units && run.in.Bool()) own[text.size()] = 0;
      if (mode == kInsideBuffer) field = own + run.in.Below(static_cast<uint32_t>(units));
      if (mode == kOddInside)
        field = reinterpret_cast<kv_wchar*>(reinterpret_cast<char*>(own) + 1 + 2 * run.in.Below(units - 1));
      break;
    }
    case kOtherBuffer: {
      const HostBuffer& other = buffers[run.in.Below(static_cast<uint32_t>(buffers.size()))];
      // The pointer can land mid-unit or near the other buffer's end.
      field = reinterpret_cast<kv_wchar*>(other.start + run.in.Below(static_cast<uint32_t>(other.bytes)));
      break;
    }
    case kOwn:
      run.wideTexts.push_back(run.in.Units(600));
      field = const_cast<kv_wchar*>(run.wideTexts.back().c_str());
      break;
    case kOwnLong: {
      // A short piece repeated past the host's cap.
      const std::u16string piece = run.in.Units(8);
      // The piece is repeated until text reaches length: piece "ab" with length 5 gives "ababab",
      // six units. An empty piece leaves text empty.
      const size_t length = run.in.Take<uint16_t>();
      std::u16string text;
      while (!piece.empty() && text.size() < length) text += piece;
      run.wideTexts.push_back(text);
      field = const_cast<kv_wchar*>(run.wideTexts.back().c_str());
      break;
    }
  }
}

// The narrow version for the reverse domain name. Bytes need no alignment, so kOddInside acts like
// kInsideBuffer, and the in-buffer text never gets a terminator written.
void FillDomain(Run& run, char*& field, size_t bytes, const std::vector<HostBuffer>& buffers) {
  const int mode = run.in.Byte() % kModeCount;
  char* const own = field;
  switch (mode) {
    case kNull: field = nullptr; break;
    case kInBuffer:
    case kInsideBuffer:
    case kOddInside: {
      const std::string text = run.in.Bytes(bytes);
      std::memcpy(own, text.data(), text.size());
      if (mode != kInBuffer) field = own + run.in.Below(static_cast<uint32_t>(bytes));
      break;
    }
    case kOtherBuffer: {
      const HostBuffer& other = buffers[run.in.Below(static_cast<uint32_t>(buffers.size()))];
      field = other.start + run.in.Below(static_cast<uint32_t>(other.bytes));
      break;
    }
    case kOwn:
    case kOwnLong: {
      std::string text = run.in.Bytes(200);
      text = text.substr(0, text.find('\0'));
      if (mode == kOwnLong) {
        const size_t length = run.in.Take<uint16_t>();
        const std::string piece = text;
        while (!piece.empty() && text.size() < length) text += piece;
      }
      run.narrowTexts.push_back(text);
      field = const_cast<char*>(run.narrowTexts.back().c_str());
      break;
    }
  }
}

// The PluginInfo hook: fixed fields first, then the texts in a fixed order, so the order of reads
// here defines what an input means.
void Describe(void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
  Run& run = *static_cast<Run*>(user);
  FuzzInput& in = run.in;
  info->type = in.Byte() % 8;  // 6 and 7 are no kind
  info->id.Data1 = in.Take<uint32_t>();
  info->id.Data4[7] = in.Byte();
  for (int& v : info->version) v = in.Take<int8_t>();
  info->requiredFeatures = in.Take<int32_t>();
  const uint8_t package = in.Byte();
  // Bits 1, 2 and 4 of package choose input values over the expected package id, version and
  // subversion; bits 8 and 16 do the same for the load and query results. E.g. 0x09 takes
  // packageID and loadResult from the input.
  info->packageID = package & 1 ? in.Take<int32_t>() : KAVO_PACKAGE_ID;
  info->packageVersion = package & 2 ? in.Take<int8_t>() : KAVO_PACKAGE_VERSION;
  info->packageSubVersion = package & 4 ? in.Take<int8_t>() : KAVO_PACKAGE_SUBVERSION;
  run.loadResult = package & 8 ? in.Take<int8_t>() : KAVO_NOTIFY_OK;
  run.queryResult = package & 16 ? in.Take<int8_t>() : KAVO_NOTIFY_OK;

  // Collected before any FillWide redirects a field, so kOtherBuffer always aims at the host's
  // original buffers.
  const std::vector<HostBuffer> buffers = {
      {reinterpret_cast<char*>(info->name), KAVO_NAME_BUFFER_BYTES},
      {reinterpret_cast<char*>(info->categoryPath), KAVO_CATEGORY_BUFFER_BYTES},
      {reinterpret_cast<char*>(info->author), KAVO_AUTHOR_BUFFER_BYTES},
      {reinterpret_cast<char*>(info->copyright), KAVO_COPYRIGHT_BUFFER_BYTES},
      {info->reverseDomainName, KAVO_RDN_BUFFER_BYTES}};
  FillWide(run, info->name, KAVO_NAME_BUFFER_BYTES / 2, buffers);
  FillWide(run, info->categoryPath, KAVO_CATEGORY_BUFFER_BYTES / 2, buffers);
  FillWide(run, info->author, KAVO_AUTHOR_BUFFER_BYTES / 2, buffers);
  FillWide(run, info->copyright, KAVO_COPYRIGHT_BUFFER_BYTES / 2, buffers);
  FillDomain(run, info->reverseDomainName, KAVO_RDN_BUFFER_BYTES, buffers);
}

// The vector is reused on each call, so the returned array holds until the next Names call; each
// caller passes its entries to a single API call right away, and the texts themselves live in
// run.narrowTexts.
const char* const* Names(Run& run, int count) {
  static thread_local std::vector<const char*> names;
  names.clear();
  for (int i = 0; i < count; ++i) names.push_back(Name(run));
  return names.data();
}

// Controls, groups and text callbacks in the order the input gives. Every
// value is taken in a statement of its own: the order in which a call's
// arguments are evaluated differs between compilers, and an input must mean
// the same to the clang and the gcc build.
void QueryProperties(Run& run, KavoHost* h, tagKavoAPI* api) {
  FuzzInput& in = run.in;
  auto f = [&in] { return in.Take<float>(); };
  auto i32 = [&in] { return in.Take<int32_t>(); };
  // At most 64 steps, ending early once the input is used up.
  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    const uint8_t op = in.Byte();
    // Read before the kind is known, so every step consumes flags, even EndGroup and the buffer
    // callbacks.
    const int flags = in.Take<int16_t>();
    // 24 kinds: 0 begins a group, 1 ends one, 21 exercises the text callbacks, and kinds with no
    // case (22) register a parameter id.
    const int kind = op % 24;
    if (kind == 1) {
      api->EndGroup(h);
      continue;
    }
    if (kind == 21) {
      // A buffer of the plug-in's: `capacity` units, filled, terminated or not.
      const int capacity = 1 + in.Byte() % 64;
      const std::u16string text = in.Units(static_cast<size_t>(capacity));
      // The () zero-fills, so a text shorter than capacity is already terminated before the call.
      std::unique_ptr<kv_wchar[]> buffer(new kv_wchar[capacity]());
      std::memcpy(buffer.get(), text.data(), text.size() * 2);
      const int how = in.Byte() % 4;
      const int32_t value = i32();
      const float number = f();
      switch (how) {
        case 0: api->StringArgI(h, buffer.get(), capacity, value); break;
        case 1: api->StringArgF(h, buffer.get(), capacity, number); break;
        case 2: api->TranslateString(h, buffer.get(), capacity); break;
        default: api->TranslateStringN(h, buffer.get(), capacity, value); break;
      }
      bool terminated = false;
      // Whatever went in, the host must leave at least one zero unit in the plug-in's buffer:
      // capacity 4 filled with four non-zero units must come back terminated.
      for (int i = 0; i < capacity; ++i) terminated = terminated || buffer[i] == 0;
      FUZZ_CHECK(terminated);
      continue;
    }
    // Taken before the kind 0 check, so group begins and controls both read a label.
    const kv_wchar* label = Label(run);
    if (kind == 0) {
      api->BeginGroup(h, label);
      continue;
    }
    const char* name = Name(run);
    switch (kind) {
      case 2:
      case 3:
      case 19: {
        const kv_wchar* units = Label(run, 8);
        const bool display = kind == 19 && in.Bool();
        // Kind 2 is always float, kind 3 always int, and kind 19 reads two bools to choose display
        // range and type.
        const bool floats = kind == 2 || (kind == 19 && in.Bool());
        if (floats) {
          // Declarators in one declaration are evaluated in order, unlike call arguments, so this
          // line keeps the reads in a fixed sequence.
          const float min = f(), max = f(), displayMin = f(), displayMax = f(), def = f();
          const int decimals = in.Take<int8_t>();
          if (display)
            api->CreateFloatSliderWithDisplayRange(h, label, units, name, flags, min, max, displayMin, displayMax, def,
                                                   decimals);
          else
            api->CreateFloatSlider(h, label, units, name, flags, min, max, def, decimals);
        } else {
          const int min = i32(), max = i32(), displayMin = i32(), displayMax = i32(), def = i32();
          if (display)
            api->CreateIntSliderWithDisplayRange(h, label, units, name, flags, min, max, displayMin, displayMax, def);
          else
            api->CreateIntSlider(h, label, units, name, flags, min, max, def);
        }
        break;
      }
      case 4: api->CreateCheckBox(h, label, name, flags, in.Bool()); break;
      case 5: {
        const kv_wchar* items = Label(run, 64);
        // One value per item, as the interface asks of the plug-in.
        size_t count = 1;
        // One more value than '|' separators: "a|b|c" needs 3 and null items need 1.
        for (const kv_wchar* p = items; p && *p; ++p) count += *p == u'|';
        std::vector<int> values;
        for (size_t i = 0; i < count; ++i) values.push_back(in.Take<int8_t>());
        // Stored in run so the array outlives the call that receives it.
        run.intArrays.push_back(values);
        const bool nullValues = in.Bool();
        const int defaultIndex = in.Take<int8_t>();
        api->CreateComboBox(h, label, name, flags, items, nullValues ? nullptr : run.intArrays.back().data(),
                            defaultIndex);
        break;
      }
      case 6: {
        const float x = f(), y = f();
        api->CreatePoint(h, label, name, flags, x, y);
        break;
      }
      case 7: {
        const bool multiTurn = in.Bool();
        api->CreateAngle(h, label, name, flags, multiTurn, f());
        break;
      }
      case 8:
      case 18: {
        // Kind 8 gives a color picker; kind 18 gives an orientation or a 3D point.
        const int which = kind == 8 ? 0 : 1 + in.Byte() % 2;
        const float a = f(), b = f(), c = f();
        if (which == 0) api->CreateColorPicker(h, label, name, flags, a, b, c);
        if (which == 1) api->CreateOrientation(h, label, name, flags, a, b, c);
        if (which == 2) api->CreatePoint3D(h, label, name, flags, a, b, c);
        break;
      }
      case 9: api->CreateLayerPicker(h, label, name, flags); break;
      case 10: api->CreateButton(h, label, name, flags); break;
      case 11:
      case 12:
      case 13:
      case 16:
      case 23: {
        const kv_wchar* text = Label(run);
        if (kind == 11) api->CreateLabel(h, label, name, flags, text);
        if (kind == 12) api->CreateSingleLineEditor(h, label, name, flags, text);
        if (kind == 13) api->CreateMultiLineEditor(h, label, name, flags, text);
        if (kind == 16) api->CreateDirectoryPath(h, label, name, flags, text);
        // A label with flag bit 0x2 always set.
        if (kind == 23) api->CreateLabel(h, label, name, flags | 0x2, text);
        break;
      }
      case 14:
      case 15: {
        const kv_wchar* filter = Label(run);
        const kv_wchar* path = Label(run);
        if (kind == 14) api->CreateSaveFilePathEditor(h, label, name, flags, filter, path);
        else api->CreateOpenFilePathEditor(h, label, name, flags, filter, path);
        break;
      }
      case 17: {
        const kv_wchar* text = Label(run);
        const double d = in.Take<double>();
        const int a = i32(), b = i32(), c = i32(), e = i32();
        api->CreateCustomUIControl(h, label, name, flags, text, d, a, b, c, e);
        break;
      }
      case 20: {
        tagKavoExtendedAPI* ext = api->extensionAPI;
        switch (in.Byte() % 4) {
          case 0: {
            const char* const* n = Names(run, 9);
            ext->CreateColorWheels(h, label, name, flags, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
            break;
          }
          case 1: {
            const char* const* n = Names(run, 25);
            ext->CreateHistogram(h, label, name, flags, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9],
                                 n[10], n[11], n[12], n[13], n[14], n[15], n[16], n[17], n[18], n[19], n[20], n[21],
                                 n[22], n[23], n[24]);
            break;
          }
          case 2: ext->SetHistogramViewMode(h, name, i32()); break;
          default: {
            const char* const* n = Names(run, 12);
            ext->CreateColorWheelsV2(h, label, name, flags, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8],
                                     n[9], n[10], n[11]);
            break;
          }
        }
        break;
      }
      default: api->RegisterParameterID(h, name, i32()); break;
    }
  }
}

// Answers the load and query messages from run; every other message returns the host's default
// unchanged.
int Notify(void* user, KavoHost* h, tagKavoAPI* api, int message, int defaultResult) {
  Run& run = *static_cast<Run*>(user);
  if (message == KAVO_MSG_PLUGIN_LOADED) return run.loadResult;
  if (message == KAVO_MSG_QUERY_PROPERTIES) {
    QueryProperties(run, h, api);
    return run.queryResult;
  }
  return defaultResult;
}

// Writes the manager under a "Preset" root and returns the XML text; used for both the original
// and the copy, so the two can be compared as strings.
std::string Serialized(const kavo::project::PropertyManager& manager) {
  kavo::project::XmlDocument document;
  kavo::project::XmlNode root = document.CreateRoot("Preset");
  manager.Serialize(document, root);
  return document.ToString();
}

}  // namespace

PENDREL_FUZZ_TARGET(plugin_load) {
  // Static: the plug-in is loaded and the Qt handler installed once per process; the comma
  // expression only runs the install.
  static Forwarding forwarding;
  static const bool quiet = (qInstallMessageHandler(QuietQt), true);
  (void)quiet;
  FuzzInput in(data, size);
  Run run(in);
  // Binds this input's Run; the hooks are cleared on both exits so the plug-in holds no pointer to
  // this stack frame afterwards.
  forwarding.reset();
  forwarding.setHooks(Describe, Notify, &run);

  std::unique_ptr<kavo::pendrel::PluginFile> file;
  try {
    // Loading drives PluginInfo; a runtime_error here ends the input with nothing checked.
    file = std::make_unique<kavo::pendrel::PluginFile>(forwarding.path, nullptr);
  } catch (const std::runtime_error&) {
    forwarding.setHooks(nullptr, nullptr, nullptr);
    return 0;
  }
  // What was read stays within the host's limits.
  FUZZ_CHECK(file->Author().size() <= kavo::pendrel::PluginFile::kMaxInfoTextUnits);
  FUZZ_CHECK(file->Copyright().size() <= kavo::pendrel::PluginFile::kMaxInfoTextUnits);
  FUZZ_CHECK(file->ReverseDomainName().size() <= kavo::pendrel::PluginFile::kMaxInfoTextUnits);

  try {
    // A runtime_error from here on skips the remaining checks rather than failing them.
    const auto& properties = file->Properties();
    file->UI();
    // The controls' properties write a preset that reads back the same.
    const std::string first = Serialized(*properties);
    std::shared_ptr<kavo::project::PropertyManager> copy;
    try {
      const auto document = kavo::project::XmlDocument::FromString(first);
      copy = kavo::project::PropertyManager::CreateFromXml(document.Root().ChildNode("PropertyManager"));
    } catch (const kavo::project::XmlException& e) {
      // On a parse failure, prints the property names with non-printable bytes as \xNN escapes,
      // plus the document; copy stays null and the next check fails.
      std::fprintf(stderr, "preset does not read back: %s\nnames:", e.what());
      for (const std::string& name : properties->PropertyNames()) {
        std::fprintf(stderr, " [");
        for (unsigned char c : name) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
        std::fprintf(stderr, "]");
      }
      std::fprintf(stderr, "\n%s\n", first.c_str());
    }
    FUZZ_CHECK(copy != nullptr);
    // Names with serialization enabled, in the manager's order; the copy must list exactly these,
    // in the same order.
    std::vector<std::string> saved;
    for (const std::string& name : properties->PropertyNames())
      if (properties->IsSerializationEnabled(name)) saved.push_back(name);
    FUZZ_CHECK(copy->PropertyNames() == saved);
    // Writing the copy again must give identical text.
    FUZZ_CHECK(Serialized(*copy) == first);
  } catch (const std::runtime_error&) {
    // Message 2 answered an error: the file has no controls.
  }
  // The file is released while the hooks still point at run; only then are they cleared.
  file.reset();
  forwarding.setHooks(nullptr, nullptr, nullptr);
  return 0;
}
