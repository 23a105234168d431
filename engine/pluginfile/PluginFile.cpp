/*
 * Loads a native plug-in library and talks to it through two exported entry points: one fills a
 * description record, the other receives numbered messages. The constructor opens the library and
 * runs LoadPlugin, which reads the metadata, checks the package numbers and sends the loaded
 * message; any failure there unloads the library and rethrows. Every call to the plug-in builds a
 * fresh host record and API table through CreateAPI and goes through SendMessage, which turns
 * plug-in exceptions into runtime errors. Properties and shaders are set up lazily, once per file,
 * by the first caller that needs them. Unload sends the unload message only if loading finished,
 * then closes the library.
 */
#include <GL/glew.h>

#include "engine/pluginfile/PluginFile.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <locale>
#include <stdexcept>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFilePrivate.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPlugin;

// Reverse domain name prefix of the edition-1500 host; it replaces the first
// 18 characters of every plug-in's name.
constexpr char kEdition1500Domain[] = "com.torvenix.kavo.studios.";
static_assert(sizeof(kEdition1500Domain) - 1 == 26, "the edition-1500 domain is 26 characters");
// Only the first 18 characters are replaced by the 26-character prefix, so the name grows by 8
// characters: a 30-character name becomes 38.
constexpr size_t kReplacedDomainLength = 18;

// Host buffer sizes in units (terminator included).
constexpr size_t kNameUnits = KAVO_NAME_BUFFER_BYTES / 2;
// The text buffers hold UTF-16 units, so each byte size from the host header is halved.
constexpr size_t kCategoryUnits = KAVO_CATEGORY_BUFFER_BYTES / 2;
constexpr size_t kAuthorUnits = KAVO_AUTHOR_BUFFER_BYTES / 2;
constexpr size_t kCopyrightUnits = KAVO_COPYRIGHT_BUFFER_BYTES / 2;
// The reverse domain name is narrow text, so its size stays in bytes.
constexpr size_t kDomainBytes = KAVO_RDN_BUFFER_BYTES;

// Any code not listed throws. ReadPluginMetadata calls this before reading any text, so a plug-in
// with an unknown type fails to load.
AbstractPlugin::PluginType KindOfTypeCode(int32_t code) {
  switch (code) {
    case KAVO_TYPE_2D_EFFECT: return AbstractPlugin::Type2D;
    case KAVO_TYPE_VIDEO_TRANSITION: return AbstractPlugin::TypeVideoTransition;
    case KAVO_TYPE_AUDIO_TRANSITION: return AbstractPlugin::TypeAudioTransition;
    case KAVO_TYPE_AUDIO_EFFECT: return AbstractPlugin::TypeAudio;
    case KAVO_TYPE_GEOMETRY: return AbstractPlugin::TypeGeometry;
    case KAVO_TYPE_BEHAVIOR: return AbstractPlugin::TypeBehavior;
    default: throw std::runtime_error("Invalid plugin type");
  }
}

bool IsPackageAccepted(int32_t id, int32_t version, int32_t subVersion) {
  if (id != KAVO_PACKAGE_ID) return false;
  return version < KAVO_PACKAGE_VERSION ||
         (version == KAVO_PACKAGE_VERSION && subVersion <= KAVO_PACKAGE_SUBVERSION);
}

// "package ID 0x1EDA5AE1 version 2.3"
std::string PackageText(int32_t id, int32_t version, int32_t subVersion) {
  // Large enough for the longest output of the format; snprintf would truncate rather than overrun
  // in any case.
  char text[96];
  std::snprintf(text, sizeof text, "package ID 0x%08X version %d.%d", static_cast<unsigned>(id), version, subVersion);
  return text;
}

// Whitespace is judged by the global locale, copied when the locale object is constructed. An
// all-space text gives an empty string.
std::wstring Trim(const std::wstring& text) {
  const std::locale locale;
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(text[begin], locale)) ++begin;
  while (end > begin && std::isspace(text[end - 1], locale)) --end;
  return text.substr(begin, end - begin);
}

// "{keyword}" groups leave the name and become keywords, in order; a "{"
// without a later "}" stays in the name. One pass: a name of many groups
// must not cost their square.
void SplitNameAndKeywords(const std::wstring& text, std::wstring& name, std::wstring& keywords) {
  // Worked example: "Blur {soft} {fast}" gives rest "Blur  " and keywords "soft fast " before
  // trimming, so the name is "Blur" and the keywords are "soft fast". A "}" that comes before any
  // "{" stays in the name.
  std::wstring rest;
  keywords.clear();
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find(L'{', pos);
    if (open == std::wstring::npos) break;
    const size_t close = text.find(L'}', open + 1);
    // Once an unmatched "{" is found, no later group can close, so the rest of the text, from that
    // "{" on, goes into the name unchanged.
    if (close == std::wstring::npos) break;
    rest.append(text, pos, open - pos);
    keywords.append(text, open + 1, close - open - 1);
    keywords += L' ';
    pos = close + 1;
  }
  rest.append(text, pos, std::wstring::npos);
  name = Trim(rest);
  keywords = Trim(keywords);
}

// The host buffers handed to "PluginInfo". A text pointer anywhere inside one
// of them is read only up to that buffer's end, whatever the plug-in left in
// it; the last unit of each is a terminator before anything is read.
class InfoBuffers {
 public:
  template <class Unit>
  void Add(std::vector<Unit>& buffer) {
    // Runs after the plug-in has written. A text that filled the whole buffer without a terminator
    // loses its last unit, and it is never reported as cut, because the in-buffer read always
    // finds this terminator.
    buffer.back() = 0;
    ranges_.push_back({reinterpret_cast<uintptr_t>(buffer.data()),
                       reinterpret_cast<uintptr_t>(buffer.data() + buffer.size())});
  }
  // Bytes readable from `p` when it points into a host buffer, else 0.
  size_t BytesFrom(const void* p) const {
    // A linear scan over at most five ranges. The returned count is in bytes, so callers divide by
    // the unit size.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (const Range& r : ranges_)
      if (at >= r.begin && at < r.end) return r.end - at;
    return 0;
  }

 private:
  struct Range {
    uintptr_t begin;
    uintptr_t end;
  };
  std::vector<Range> ranges_;
};

// Reads units up to the first terminator, at most `limit` of them; `cut` when
// no terminator came within the limit. Unit by unit through memcpy: the
// plug-in's pointer need not be aligned.
template <class Unit>
std::basic_string<Unit> ReadUnits(const void* text, size_t limit, bool stopsAtLimit, bool& cut) {
  // When `stopsAtLimit` is false, `cut` is left as the caller set it, so in-buffer reads never
  // report a cut.
  std::basic_string<Unit> out;
  const auto* bytes = static_cast<const unsigned char*>(text);
  for (size_t i = 0; i < limit; ++i) {
    Unit unit;
    std::memcpy(&unit, bytes + i * sizeof(Unit), sizeof(Unit));
    if (unit == 0) return out;
    out.push_back(unit);
  }
  // The text is longer than the limit only when the unit after it is no
  // terminator; that unit is still inside the plug-in's text either way.
  if (stopsAtLimit) {
    Unit next;
    std::memcpy(&next, bytes + limit * sizeof(Unit), sizeof(Unit));
    cut = next != 0;
  }
  return out;
}

// A text the plug-in wrote into one of our buffers is read within the
// buffer; its own text is read up to the cap. A cut never splits a UTF-16
// surrogate pair or a UTF-8 sequence.
std::wstring ReadWideText(const kv_wchar* text, const InfoBuffers& buffers, const char* field, bool& cut) {
  // A null wide text aborts the load and names the field in the error. A null reverse domain name,
  // by contrast, is allowed.
  if (!text) throw std::runtime_error(std::string("Invalid plugin information: the ") + field + " text is null");
  const size_t inBuffer = buffers.BytesFrom(text);
  std::u16string units = inBuffer != 0 ? ReadUnits<char16_t>(text, inBuffer / sizeof(char16_t), false, cut)
                                       : ReadUnits<char16_t>(text, PluginFile::kMaxInfoTextUnits, true, cut);
  // A cut that ends on a high surrogate would leave half a pair, so that unit is dropped before
  // conversion.
  if (cut && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  return platform::Utf16ToWide(units);
}

std::string ReadNarrowText(const char* text, const InfoBuffers& buffers, bool& cut) {
  // Accepted as empty: the translation context then becomes just "Effect_".
  if (!text) return std::string();
  const size_t inBuffer = buffers.BytesFrom(text);
  std::string bytes = inBuffer != 0 ? ReadUnits<char>(text, inBuffer, false, cut)
                                    : ReadUnits<char>(text, PluginFile::kMaxInfoTextUnits, true, cut);
  if (cut) {
    // Drop a sequence the cut left incomplete.
    size_t lead = bytes.size();
    while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
    // Worked example: the bytes end with a three-byte lead followed by one continuation byte. The
    // lead scan steps back over the continuation, sees the lead, wants 3 bytes, finds 2, and drops
    // both. A complete sequence is kept.
    if (lead > 0 && static_cast<unsigned char>(bytes[lead - 1]) >= 0xC0) {
      const unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
      const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (bytes.size() - (lead - 1) < want) bytes.resize(lead - 1);
    }
  }
  return bytes;
}

// `n` selects a plural form. When no translation is installed, Qt returns the source text, so
// untranslated plug-ins keep their own wording.
std::string TranslateUtf8(const std::string& context, const std::string& text, int n) {
  return QCoreApplication::translate(context.c_str(), text.c_str(), nullptr, n).toUtf8().toStdString();
}

}  // namespace

// The current UI node starts at the root of the plug-in's UI tree.
PluginFile::Private::Private(PluginFile* owner_, PluginManager* manager_, const std::wstring& path_)
    : owner(owner_),
      manager(manager_),
      path(path_),
      properties(std::make_shared<project::PropertyManager>()),
      ui(project::PluginUINode::CreateRoot()),
      currentUINode(ui),
      globalProperties(std::make_shared<project::PropertyManager>()) {
  // Filled once here: every API table built later points at this one record, which lives as long
  // as the file.
  PluginHostAPI::FillExtendedCallbacks(extendedAPI);
}

// The constructor is the only place that loads. A PluginFile that exists has finished LoadPlugin
// successfully.
PluginFile::PluginFile(const std::wstring& path, PluginManager* manager) : d_(new Private(this, manager, path)) {
  try {
    // The manager is linked before the library opens, so the unlink in the catch always has a
    // matching link.
    LinkManager();
    std::string loaderError;
    d_->module = platform::OpenLibrary(platform::WideToFileName(path), &loaderError);
    // The loader's reason (a missing file, an unresolved symbol) is the
    // only thing that tells the user what to mend.
    if (!d_->module)
      throw std::runtime_error(loaderError.empty() ? "LoadLibrary failed" : "LoadLibrary failed: " + loaderError);
    LoadPlugin();
  } catch (...) {
    // The destructor does not run when a constructor throws, so this repeats its steps. Unload
    // copes with a library that never opened, and also with one whose loaded message failed.
    Unload();
    UnlinkManager();
    delete d_;
    // Cleared after deletion so that no member called later sees a dangling record.
    d_ = nullptr;
    throw;
  }
}

// Unload comes before UnlinkManager, so the plug-in still has its manager while it handles the
// unload message.
PluginFile::~PluginFile() {
  Unload();
  UnlinkManager();
  delete d_;
}

void PluginFile::LoadPlugin() {
  // Serialises loading with shader setup, which takes the same lock.
  std::lock_guard<std::mutex> lock(d_->fileMutex);
  d_->pluginInfo = reinterpret_cast<KavoPluginInfoProc>(platform::FindSymbol(d_->module, KAVO_PLUGIN_INFO_SYMBOL));
  d_->notify = reinterpret_cast<KavoNotifyProc>(platform::FindSymbol(d_->module, KAVO_NOTIFY_SYMBOL));
  // Both entry points are required; a library that exports only one is refused before any of its
  // code runs.
  if (!d_->pluginInfo || !d_->notify) throw std::runtime_error("Missing API");

  KavoHost host;
  tagKavoAPI api;
  // No instance, renderer or layers: the load-time messages concern the plug-in as a whole.
  CreateAPI(host, api, nullptr, nullptr, LayerChain());
  ReadPluginMetadata(host, api);
  // The package numbers come from the description record, so the plug-in's info entry point has
  // already run by the time it can be refused.
  if (!IsPackageAccepted(d_->packageID, d_->packageVersion, d_->packageSubVersion)) {
    // Callers match the refusal's text as it stands; the numbers, which tell
    // the plug-in's author what to build against, go to the log beside it.
    if (d_->manager)
      d_->manager->LogErrorValue(
          L"Plugin package refused: ",
          platform::Utf8ToWide("it reports " +
                               PackageText(d_->packageID, d_->packageVersion, d_->packageSubVersion) +
                               ", this build takes " +
                               PackageText(KAVO_PACKAGE_ID, KAVO_PACKAGE_VERSION, KAVO_PACKAGE_SUBVERSION) +
                               " or older"));
    throw std::runtime_error("The plugin package information doesn't match the current build.");
  }

  // The plug-in may set its own global data during this message; it is kept only on success.
  const int result = SendMessage(host, api, KAVO_MSG_PLUGIN_LOADED);
  if (result != KAVO_NOTIFY_OK) throw std::runtime_error("PluginLoaded returned error " + std::to_string(result));
  // Stored so that every later CreateAPI hands the same data back to the plug-in.
  d_->pluginData = api.pluginData;
  // Set only after the loaded message succeeds. A plug-in whose load failed therefore never
  // receives the unload message.
  d_->loaded = true;
}

void PluginFile::ReadPluginMetadata(KavoHost& host, tagKavoAPI& api) {
  // Host-owned buffers: the plug-in may write into them or replace the record's pointers with its
  // own text. ReadWideText tells the two apart.
  std::vector<char16_t> nameBuffer(kNameUnits, 0);
  std::vector<char16_t> categoryBuffer(kCategoryUnits, 0);
  std::vector<char16_t> authorBuffer(kAuthorUnits, 0);
  std::vector<char16_t> copyrightBuffer(kCopyrightUnits, 0);
  std::vector<char> domainBuffer(kDomainBytes, 0);

  tagKavoPluginInfo info;
  // Zeroed so that fields the plug-in leaves alone read as zero rather than stack garbage.
  std::memset(&info, 0, sizeof info);
  info.name = nameBuffer.data();
  info.categoryPath = categoryBuffer.data();
  info.author = authorBuffer.data();
  info.copyright = copyrightBuffer.data();
  info.reverseDomainName = domainBuffer.data();
  try {
    // Plug-in exceptions become runtime errors, so the constructor's cleanup handles them like any
    // other failure.
    d_->pluginInfo(&host, &api, &info);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("PluginInfo failed: ") + e.what());
  } catch (...) {
    throw std::runtime_error("PluginInfo failed");
  }

  d_->kind = KindOfTypeCode(info.type);
  // The ranges are registered after the call because Add writes the terminators over what the
  // plug-in left.
  InfoBuffers buffers;
  buffers.Add(nameBuffer);
  buffers.Add(categoryBuffer);
  buffers.Add(authorBuffer);
  buffers.Add(copyrightBuffer);
  buffers.Add(domainBuffer);
  // The indices match kFields below, so each cut is logged under its own field name.
  bool cut[5] = {};
  const std::wstring nameText = ReadWideText(info.name, buffers, "name", cut[0]);
  const std::wstring categoryText = ReadWideText(info.categoryPath, buffers, "category", cut[1]);
  const std::wstring authorText = ReadWideText(info.author, buffers, "author", cut[2]);
  const std::wstring copyrightText = ReadWideText(info.copyright, buffers, "copyright", cut[3]);
  d_->reverseDomainName = ReadNarrowText(info.reverseDomainName, buffers, cut[4]);
  static const wchar_t* const kFields[5] = {L"name", L"category", L"author", L"copyright", L"reverse domain name"};
  for (int i = 0; i < 5; ++i) {
    if (cut[i] && d_->manager)
      d_->manager->LogErrorValue(L"Plugin " + std::wstring(kFields[i]) + L" text cut to " +
                                     std::to_wstring(kMaxInfoTextUnits) + L" units: ",
                                 platform::ShownFileName(d_->path));
  }

  // Computed before the edition rewrite below, so the context always comes from the plug-in's own
  // name. "x.y.blur" gives "Effect_blur"; a name without a dot is used whole.
  const size_t dot = d_->reverseDomainName.rfind('.');
  d_->translationContext =
      "Effect_" + (dot == std::string::npos ? d_->reverseDomainName : d_->reverseDomainName.substr(dot + 1));

  std::wstring name;
  std::wstring keywords;
  SplitNameAndKeywords(nameText, name, keywords);
  d_->name = Translate(name);
  d_->keywords = Translate(keywords);

  std::wstring category;
  size_t start = 0;
  // Each "|"-separated piece is translated on its own and the pieces are rejoined. "A|B" becomes
  // translated "A", "|", translated "B". A leading empty piece adds no separator, so "|A" gives
  // just translated "A".
  for (;;) {
    const size_t bar = categoryText.find(L'|', start);
    const std::wstring piece =
        categoryText.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
    if (!category.empty()) category += L'|';
    category += Translate(piece);
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  d_->categoryPath = category;
  d_->author += authorText;
  d_->copyright += copyrightText;

  // Copied member by member from the plug-in's record layout into the host's identifier type.
  d_->id.Data1 = info.id.Data1;
  d_->id.Data2 = info.id.Data2;
  d_->id.Data3 = info.id.Data3;
  std::memcpy(d_->id.Data4, info.id.Data4, sizeof d_->id.Data4);
  d_->version.Major = info.version[0];
  d_->version.Minor = info.version[1];
  d_->version.Revision = info.version[2];
  d_->version.Build = info.version[3];
  d_->requiredFeatures = info.requiredFeatures;
  d_->packageID = info.packageID;
  d_->packageVersion = info.packageVersion;
  d_->packageSubVersion = info.packageSubVersion;

  // Done last, so the translation context above and any log lines keep the plug-in's own name. A
  // name shorter than 18 characters is replaced whole.
  if (d_->manager && d_->manager->HostEdition() == KAVO_EDITION_1500)
    d_->reverseDomainName.replace(0, kReplacedDomainLength, kEdition1500Domain);
}

void PluginFile::CreateAPI(KavoHost& host, tagKavoAPI& api, project::AbstractPluginInstance* instance,
                           lumo::lib::Renderer* renderer, const LayerChain& layers) const {
  host.manager = d_->manager;
  host.pluginFile = const_cast<PluginFile*>(this);
  host.instance = instance;
  host.renderer = renderer;
  host.layerChain = layers;

  // Zeroed first, so any entry that neither this function nor FillCallbacks sets reads as null.
  std::memset(&api, 0, sizeof api);
  api.extensionAPI = &d_->extendedAPI;
  // Null until the loaded message has returned data.
  api.pluginData = d_->pluginData;
  api.instanceData = instance ? instance->PluginInstanceData() : nullptr;
  // Set to 1 only when there is a manager and it has plug-in logging on.
  api.pluginLogging = d_->manager && d_->manager->IsPluginLoggingEnabled() ? 1 : 0;
  // The callbacks are filled after the memset; filling them earlier would be wiped.
  PluginHostAPI::FillCallbacks(api);
}

int PluginFile::SendMessage(KavoHost& host, tagKavoAPI& api, int message) const {
  host.message = message;
  // The texture callbacks read a context only as the variant it is.
  host.renderContextType = api.renderContext ? api.renderContextType : -1;
  try {
    // The plug-in's own return code is passed through; each caller decides which codes are
    // failures.
    return d_->notify(&host, &api, message);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Plugin exception: ") + e.what());
  } catch (...) {
    throw std::runtime_error("Plugin exception");
  }
}

void PluginFile::Unload() {
  // Nothing to do for a file whose library never opened, so this is safe to call from the
  // constructor's failure path.
  if (!d_->module) return;
  // Only a plug-in that completed the loaded message gets the unload message.
  if (d_->loaded) {
    try {
      KavoHost host;
      tagKavoAPI api;
      CreateAPI(host, api, nullptr, nullptr, LayerChain());
      SendMessage(host, api, KAVO_MSG_PLUGIN_UNLOAD);
    } catch (...) {
      // The library goes either way.
    }
    d_->pluginData = nullptr;
    d_->loaded = false;
  }
  // Closed even when the unload message threw.
  platform::CloseLibrary(d_->module);
  d_->module = nullptr;
}

void PluginFile::InitializeProperties() const {
  // Fast path once setup has finished: no lock.
  if (d_->propertiesReady.load(std::memory_order_acquire)) return;
  // Recursive, so that a plug-in callback reaching Properties() on the same thread during the
  // query does not deadlock.
  std::lock_guard<std::recursive_mutex> lock(d_->propertiesMutex);
  // A re-entrant call returns here at once and sees the properties built so far.
  if (d_->propertiesStarted) return;
  d_->propertiesStarted = true;
  // Marks ready even when the query throws. A failed setup is not retried, and later calls keep
  // whatever was created before the failure.
  struct MarkReady {
    std::atomic<bool>& ready;
    ~MarkReady() { ready.store(true, std::memory_order_release); }
  } markReady{d_->propertiesReady};

  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, nullptr, nullptr, LayerChain());
  host.initializingProperties = true;

  // Only 2D and audio plug-ins get the preset control, and only when they do not opt out with the
  // no-presets feature bit.
  if ((d_->kind == AbstractPlugin::Type2D || d_->kind == AbstractPlugin::TypeAudio) &&
      !(d_->requiredFeatures & KAVO_FEATURE_NO_PRESETS)) {
    PluginHostAPI::CreatePresetControl(&host, u"", "pluginPreset", "pluginPresetSave", "pluginPresetDelete",
                                       "pluginPresetFilePaths");
  }

  // Where persistent messages show; hidden until a message is set.
  constexpr int kLabelFlags = 0x62;
  static const struct {
    const char* text;
    const char* name;
  } kLabels[] = {{"Error:", "KV_Persistant_Message_Error"},
                 {"Warning:", "KV_Persistant_Message_Warning"},
                 {"Info:", "KV_Persistant_Message_Info"}};
  // The three message labels are created before the plug-in's own properties, so they come first
  // in its UI.
  for (const auto& label : kLabels) {
    const std::u16string text = QCoreApplication::translate("PluginFile", label.text).toStdU16String();
    api.CreateLabel(&host, text.c_str(), label.name, kLabelFlags, u"");
  }

  // Sent after the host's own controls exist. A non-OK code throws, but the ready mark above still
  // stands.
  const int result = SendMessage(host, api, KAVO_MSG_QUERY_PROPERTIES);
  if (result != KAVO_NOTIFY_OK) throw std::runtime_error("QueryProperties returned error " + std::to_string(result));
}

bool PluginFile::InitializeShaders() const {
  // Once done, the stored outcome is returned without locking; a failure is never retried.
  if (d_->shadersDone.load(std::memory_order_acquire)) return !d_->shadersFailed.load();
  // Shares the lock used for loading. The second check catches a thread that finished setup while
  // this one waited.
  std::lock_guard<std::mutex> lock(d_->fileMutex);
  if (d_->shadersDone.load()) return !d_->shadersFailed.load();

  d_->shadersFailed = false;
  try {
    KavoHost host;
    tagKavoAPI api;
    CreateAPI(host, api, nullptr, nullptr, LayerChain());
    // Marked as a render call, so callbacks treat the plug-in as rendering during its shader
    // setup.
    host.inRender = true;
    const int result = SendMessage(host, api, KAVO_MSG_RENDER_SETUP);
    if (result != KAVO_NOTIFY_OK) throw std::runtime_error("RenderSetup returned error " + std::to_string(result));
    // Pushes the GL commands the setup issued to the driver before the outcome is published.
    glFlush();
  } catch (const std::exception& e) {
    // Failures are only printed and stored; the caller learns of them through the false return.
    std::cout << "Plugin Shader Initialization Error: " << e.what() << std::endl;
    d_->shadersFailed = true;
  } catch (...) {
    std::cout << "Plugin Shader Initialization Error: unknown exception" << std::endl;
    d_->shadersFailed = true;
  }
  // Release ordering pairs with the acquire load at the top, so fast-path readers see the stored
  // failure flag.
  d_->shadersDone.store(true, std::memory_order_release);
  return !d_->shadersFailed.load();
}

const zytl::ZyID& PluginFile::ID() const { return d_->id; }
const std::string& PluginFile::ReverseDomainName() const { return d_->reverseDomainName; }
project::AbstractPlugin::PluginType PluginFile::Type() const { return d_->kind; }
const std::wstring& PluginFile::Name() const { return d_->name; }
const std::wstring& PluginFile::Keywords() const { return d_->keywords; }
const std::wstring& PluginFile::Author() const { return d_->author; }
const std::wstring& PluginFile::Copyright() const { return d_->copyright; }
const std::wstring& PluginFile::CategoryPath() const { return d_->categoryPath; }
const project::AbstractPlugin::VersionInfo& PluginFile::Version() const { return d_->version; }
int PluginFile::RequiredFeatures() const { return d_->requiredFeatures; }
int PluginFile::PackageID() const { return d_->packageID; }
int PluginFile::PackageVersion() const { return d_->packageVersion; }
int PluginFile::PackageSubVersion() const { return d_->packageSubVersion; }

// Properties, global properties and the UI tree are built lazily: the first call to any of them
// runs the plug-in's property query.
const std::shared_ptr<project::PropertyManager>& PluginFile::Properties() const {
  InitializeProperties();
  return d_->properties;
}

const std::shared_ptr<project::PropertyManager>& PluginFile::GlobalPluginProperties() const {
  InitializeProperties();
  return d_->globalProperties;
}

const PluginFile::UINodePtr& PluginFile::UI() const {
  InitializeProperties();
  return d_->ui;
}

// Starts at the UI root; the setter moves it to another node of the tree.
PluginFile::UINodePtr PluginFile::CurrentUINode() const { return d_->currentUINode; }
void PluginFile::SetCurrentUINode(const UINodePtr& node) { d_->currentUINode = node; }
const std::wstring& PluginFile::Path() const { return d_->path; }
PluginManager* PluginFile::GetPluginManager() const { return d_->manager; }

// Duplicates are kept; the lookup below is a linear scan over every registered name.
void PluginFile::RegisterScaleBasedProperty(const std::string& name) { d_->scaleBasedProperties.push_back(name); }

bool PluginFile::IsScaleBasedProperty(const std::string& name) const {
  for (const std::string& scaleBased : d_->scaleBasedProperties)
    if (scaleBased == name) return true;
  return false;
}

const std::vector<std::string>& PluginFile::ScaleBasedProperties() const { return d_->scaleBasedProperties; }

void PluginFile::RegisterParentingChainLayerPicker(const char* name) {
  // A null name is ignored.
  if (!name) return;
  d_->parentingChainLayerPickerNames.emplace_back(name);
  // The list hands out pointers into the stored copies of the names.
  d_->parentingChainLayerPickers.push_back(d_->parentingChainLayerPickerNames.back().c_str());
}

const std::vector<const char*>& PluginFile::ParentingChainLayerPickers() const {
  return d_->parentingChainLayerPickers;
}

void PluginFile::AttacheCustomViewerControlToLayerPicker(const char* name) {
  // A null name clears the attachment to an empty string.
  d_->controlLayerAttachment = name ? name : "";
}

std::string PluginFile::GetControlLayerAttachement() const { return d_->controlLayerAttachment; }

// Uses the "Effect_" context derived from the reverse domain name, so this works only after
// ReadPluginMetadata has set it.
std::string PluginFile::Translate(const std::string& text, int n) const {
  return TranslateUtf8(d_->translationContext, text, n);
}

// The wide text makes a round trip through UTF-8, because the translator takes and returns UTF-8.
std::wstring PluginFile::Translate(const std::wstring& text, int n) const {
  return platform::Utf8ToWide(TranslateUtf8(d_->translationContext, platform::WideToUtf8(text), n));
}

}  // namespace kavo::pendrel
