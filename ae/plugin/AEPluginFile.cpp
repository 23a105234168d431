/*
 * Describes one effect plug-in file. The constructor reads its icon and PiPL from ELF sections
 * without running its code and keeps everything in the Private record d_. The property managers
 * and UI tree are created empty; Properties, GlobalPluginProperties and UI run the parameter
 * set-up before handing them out. Unload sends the global set-down, detaches the arbitrary-data
 * handlers and frees the library unless the plug-in must stay loaded, and the destructor runs it.
 */
#include "ae/plugin/AEPluginFile.h"

#include <QGuiApplication>
#include <QPixmap>
#include <stdexcept>

#include "ae/plugin/AEPluginFilePrivate.h"
#include "ae/plugin/PiPL.h"
#include "foundation/util/FindPluginFiles.h"
#include "platform/elf/ElfSection.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::ElfSectionResult;

void ReadPiPLInto(AEPluginFile::Private& d) {
  const std::string path = kavo::platform::WideToFileName(d.path);
  // The icon first: a missing or undecodable one is no failure.
  const ElfSectionResult icon = kavo::platform::ReadElfSection(path, ".rsrc.PNG.ICON");
  if (icon.status == ElfSectionResult::Status::Found && !icon.bytes.empty())
    d.iconImage.loadFromData(icon.bytes.data(), static_cast<int>(icon.bytes.size()));

  // Each status other than Found becomes one of the runtime_error texts the constructor is
  // documented to throw.
  const ElfSectionResult section = kavo::platform::ReadElfSection(path, ".rsrc.PIPL.16000");
  switch (section.status) {
    case ElfSectionResult::Status::Found:
      break;
    case ElfSectionResult::Status::NotFound:
      throw std::runtime_error("Unable to find PIPL");
    case ElfSectionResult::Status::NotElf:
      throw std::runtime_error("LoadLibrary failed");
    case ElfSectionResult::Status::Malformed:
      throw std::runtime_error("Unable to load PIPL: " + section.error);
  }
  const PiPLInfo info = ReadPiPL(section.bytes);
  d.matchName = info.matchName;
  d.entryName = info.entryName;
  d.name = info.name;
  d.categoryPath = info.categoryPath;
  d.pvr[0] = info.pvr[0];
  d.pvr[1] = info.pvr[1];
  d.svr[0] = info.svr[0];
  d.svr[1] = info.svr[1];
  d.ver = info.version;
  d.inf = info.info;
  d.glo = info.outFlags;
  d.gl2 = info.outFlags2;
  d.aefl = info.aeFlags;
  d.type = info.type;
  d.id = info.id;
  d.version = info.versionInfo;
}

}  // namespace

// Only these three extensions count as plug-in files.
std::vector<std::wstring> AEPluginFile::GetPluginPaths(const std::wstring& folder) {
  return FindPluginFiles(kavo::platform::WideToFileName(folder), {".aex", ".plugin", ".kvplx"});
}

// If anything in the try block throws, d_ is deleted here, because the destructor never runs for
// an object whose constructor threw.
AEPluginFile::AEPluginFile(const std::wstring& path, AEManagerServices* manager) : d_(new Private) {
  d_->owner = this;
  d_->manager = manager;
  d_->path = path;
  try {
    d_->properties = std::make_shared<project::PropertyManager>();
    d_->globalProperties = std::make_shared<project::PropertyManager>();
    d_->uiRoot = project::PluginUINode::CreateRoot();
    d_->currentUINode = d_->uiRoot;
    ReadPiPLInto(*d_);
  } catch (...) {
    delete d_;
    throw;
  }
}

// Unload runs first so the set-down can still reach the plug-in. The handlers are detached again
// afterwards, since Unload does so only when an entry point was resolved.
AEPluginFile::~AEPluginFile() {
  Unload();
  // Values that outlive the file must not call into it.
  DetachArbitraryDataHandlers();
  delete d_;
}

const zytl::ZyID& AEPluginFile::ID() const { return d_->id; }
const std::string& AEPluginFile::ReverseDomainName() const { return d_->matchName; }
const AEPluginFile::PluginType& AEPluginFile::Type() const { return d_->type; }
const std::wstring& AEPluginFile::Path() const { return d_->path; }
const std::wstring& AEPluginFile::GetFilePath() const { return d_->path; }
const std::wstring& AEPluginFile::Name() const { return d_->name; }
const std::wstring& AEPluginFile::Keywords() const { return d_->keywords; }
const std::wstring& AEPluginFile::Author() const { return d_->author; }
const std::wstring& AEPluginFile::Copyright() const { return d_->copyright; }
const std::wstring& AEPluginFile::CategoryPath() const { return d_->categoryPath; }
const AEPluginFile::VersionInfo& AEPluginFile::Version() const { return d_->version; }
AEManagerServices* AEPluginFile::GetPluginManager() const { return d_->manager; }
const std::string& AEPluginFile::EntryName() const { return d_->entryName; }
uint32_t AEPluginFile::GlobalOutFlags() const { return d_->glo; }
uint32_t AEPluginFile::GlobalOutFlags2() const { return d_->gl2; }
uint32_t AEPluginFile::AEFlags() const { return d_->aefl; }

// iconMade stops the pixmap from being rebuilt. Without a GUI application the empty icon is
// returned, and the conversion is tried again on the next call.
const QIcon& AEPluginFile::Icon() const {
  // Made on first use: a QPixmap needs the application's GUI, which the
  // loading task does not wait for, and which a process may not have.
  if (!d_->iconMade && !d_->iconImage.isNull() &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    d_->icon = QIcon(QPixmap::fromImage(d_->iconImage));
    d_->iconMade = true;
  }
  return d_->icon;
}

const QImage& AEPluginFile::IconImage() const { return d_->iconImage; }

// PF_OutFlag_CUSTOM_UI in the global out flags adds 0x40 to the base features.
int AEPluginFile::RequiredFeatures() const {
  return d_->baseFeatures | ((d_->glo & PF_OutFlag_CUSTOM_UI) != 0 ? 0x40 : 0);
}

// The set-up runs before the return so that the manager already holds the plug-in's parameters.
const std::shared_ptr<project::PropertyManager>& AEPluginFile::Properties() {
  EnsurePluginSetup();
  return d_->properties;
}

const std::shared_ptr<project::PropertyManager>& AEPluginFile::GlobalPluginProperties() {
  EnsurePluginSetup();
  return d_->globalProperties;
}

const AEPluginFile::UINodePtr& AEPluginFile::UI() {
  EnsurePluginSetup();
  return d_->uiRoot;
}

AEPluginFile::UINodePtr AEPluginFile::CurrentUINode() const { return d_->currentUINode; }

void AEPluginFile::SetCurrentUINode(const UINodePtr& node) { d_->currentUINode = node; }

int AEPluginFile::NumberOfParams() const { return static_cast<int>(d_->params.size()); }

// `id` is left untouched when the index is out of range.
bool AEPluginFile::ParamID(int index, A_long& id) const {
  if (index < 0 || static_cast<size_t>(index) >= d_->params.size()) return false;
  id = d_->params[static_cast<size_t>(index)].uu.id;
  return true;
}

void AEPluginFile::RecordParamDefinition(const PF_ParamDef& def) { d_->params.push_back(def); }

// Both accessors of the button name take the same mutex, so a read never sees a half-assigned
// string.
std::string AEPluginFile::OptionsButtonName() const {
  std::lock_guard<std::mutex> lock(d_->optionsMutex);
  return d_->optionsButtonName;
}

void AEPluginFile::SetOptionsButtonName(const std::string& name) {
  std::lock_guard<std::mutex> lock(d_->optionsMutex);
  d_->optionsButtonName = name;
}

bool AEPluginFile::IsLibraryLoaded() const { return d_->module != nullptr; }

// Frees only a loaded library and sets module back to null, so a second call does nothing.
void AEPluginFile::ReleaseLibraryIfAllowed() {
  if (d_->module == nullptr) return;
  // These plug-ins leave threads or callbacks behind that outlive their
  // set-down: freeing their code would crash the process later.
  if ((d_->aefl & 8u) != 0 || d_->matchName == "VIDEOCOPILOT Sphere" || d_->matchName == "CameraTracker 806") return;
  kavo::platform::CloseLibrary(d_->module);
  d_->module = nullptr;
}

// Arbitrary data goes back to the plug-in before the set-down, and the handlers are detached after
// it. Clearing the entry point stops later calls from reaching the plug-in. The final release
// covers a library that was loaded although no entry point was ever resolved.
void AEPluginFile::Unload() {
  if (d_->module != nullptr && d_->entryPoint.load() != nullptr) {
    ReleaseArbitraryData();
    SendGlobalCommand(PF_Cmd_GLOBAL_SETDOWN);
    DetachArbitraryDataHandlers();
    d_->entryPoint = nullptr;
    ReleaseLibraryIfAllowed();
  }
  ReleaseLibraryIfAllowed();
}

}  // namespace kavo::pendrel
