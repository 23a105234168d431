#include <GL/glew.h>

#include <iostream>
#include <stdexcept>

#include "engine/adapters/PluginAE2DEffect.h"
#include "engine/manager/PluginManagerPrivate.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

// --- projects and application objects -----------------------------------------

PluginManager::Callbacks* PluginManager::HostCallbacks() const { return d_->callbacks; }

std::shared_ptr<project::Project> PluginManager::CurrentProjectForEffectInstance(
    project::AbstractPluginInstance* instance) {
  if (instance != nullptr && instance->IsRenderInstance()) return d_->renderProject.lock();
  return d_->uiProject.lock();
}

void PluginManager::SetCurrentUIProject(const std::shared_ptr<project::Project>& project) {
  d_->uiProject = project;
}

void PluginManager::SetCurrentRenderProject(const std::shared_ptr<project::Project>& project, bool age) {
  d_->renderProject = project;
  // Counts, for every free texture, the render-project changes since it was last used.
  if (project && age) d_->textureCache->AgeTextures();
}

void PluginManager::SetRenderManager(std::weak_ptr<project::AbstractRenderManager> renderManager) {
  d_->renderManager = std::move(renderManager);
}

std::shared_ptr<project::AbstractRenderManager> PluginManager::RenderManager() { return d_->renderManager.lock(); }

std::shared_ptr<tesmer::Tesmer> PluginManager::GetTesmerEngine() { return d_->audioEngine.lock(); }

void PluginManager::SetLumoTextData(std::shared_ptr<kavo::lumo::LumoTextData> textData) {
  d_->textData = textData;
}

std::shared_ptr<kavo::lumo::LumoTextData> PluginManager::LumoTextData() { return d_->textData.lock(); }

EffectProfiler& PluginManager::GetEffectProfiler() { return d_->profiler; }

// --- renderer and contexts ----------------------------------------------------

void PluginManager::SetLumoRenderer(std::weak_ptr<kavo::lumo::lib::Renderer> renderer) {
  d_->renderer = std::move(renderer);
  if (d_->rendererContext) return;
  // The caller's current context is the renderer's. Nothing is stored
  // without one, so a failed first call can be repeated. The backup
  // contexts and the OpenCL context are made when first asked for: a render
  // needs neither.
  if (kavo::platform::CurrentGLContext().context == nullptr) throw std::runtime_error("Unable to Share GL Contexts");
  d_->rendererContext = OFX::OpenGLContext::Current();
  std::lock_guard<std::mutex> lock(d_->openCLMutex);
  d_->openCLContext.reset();
  d_->openCLPending = true;
}

kavo::lumo::lib::Renderer* PluginManager::GetLumoRenderer(bool force) const {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer = d_->renderer.lock();
  if (!renderer) return nullptr;
  if (force) return renderer.get();
  const kavo::platform::GLContextHandles current = kavo::platform::CurrentGLContext();
  if (current.context == nullptr) return nullptr;
  if (std::shared_ptr<kavo::lumo::lib::RendererGLContext> own = renderer->OwnGLContext().lock()) {
    if (own->deviceContext == current.display && own->glContext == current.context) return renderer.get();
  }
  // Only the GL context is compared with the manager's own contexts.
  std::lock_guard<std::mutex> lock(d_->backupMutex);
  for (const std::shared_ptr<OFX::OpenGLContext>* context :
       {&d_->rendererContext, &d_->backupContexts[0], &d_->backupContexts[1]}) {
    if (*context && (*context)->Context() == current.context) return renderer.get();
  }
  return nullptr;
}

std::shared_ptr<OFX::OpenGLContext> PluginManager::GetLumoContext() { return d_->rendererContext; }

std::shared_ptr<OFX::OpenGLContext> PluginManager::GetLumoBackupContext(bool second) {
  std::lock_guard<std::mutex> lock(d_->backupMutex);
  std::shared_ptr<OFX::OpenGLContext>& backup = d_->backupContexts[second ? 1 : 0];
  // Callers run where they are without a backup, so a context that cannot be
  // made is reported and answered as none; asked again, it tries again.
  if (!backup && d_->rendererContext) {
    try {
      backup = OFX::ShareContextsWith(d_->rendererContext->Handles());
    } catch (const std::exception& e) {
      std::cerr << "Backup GL context: " << e.what() << std::endl;
    }
  }
  return backup;
}

std::shared_ptr<zytl::opencl::ZyOpenCLContext> PluginManager::GetOpenCLContext() {
  std::lock_guard<std::mutex> lock(d_->openCLMutex);
  if (!d_->openCLPending) return d_->openCLContext;
  d_->openCLPending = false;
  // The OpenCL context shares with the GL context current while it is made.
  // Any context of the renderer's share group serves; a thread without one
  // borrows the renderer's for the moment (when no other thread holds it).
  const bool borrow = kavo::platform::CurrentGLContext().context == nullptr && d_->rendererContext &&
                      kavo::platform::MakeGLContextCurrent(d_->rendererContext->Handles());
  d_->openCLContext = std::make_shared<zytl::opencl::ZyOpenCLContext>();
  if (borrow) kavo::platform::ReleaseGLContext();
  return d_->openCLContext;
}

bool PluginManager::HasOpenCLContext() const {
  std::lock_guard<std::mutex> lock(d_->openCLMutex);
  return d_->openCLContext != nullptr;
}

void PluginManager::SetOpenCLContext(std::shared_ptr<zytl::opencl::ZyOpenCLContext> context) {
  std::lock_guard<std::mutex> lock(d_->openCLMutex);
  d_->openCLPending = false;
  d_->openCLContext = std::move(context);
}

// --- change reasons and effect instances ----------------------------------------

bool PluginManager::IsRenderSide() const {
  std::shared_ptr<project::AbstractRenderManager> renderManager = d_->renderManager.lock();
  return renderManager && renderManager->IsRenderThread();
}

project::ChangeReason PluginManager::PropertyChangeReason() {
  const std::vector<project::ChangeReason>& stack = IsRenderSide() ? d_->renderChangeReasons : d_->uiChangeReasons;
  return stack.empty() ? 0 : stack.back();
}

void PluginManager::SetPropertyChangeReason(project::ChangeReason reason) {
  (IsRenderSide() ? d_->renderChangeReasons : d_->uiChangeReasons).push_back(reason);
}

void PluginManager::ResetPropertyChangeReason() {
  std::vector<project::ChangeReason>& stack = IsRenderSide() ? d_->renderChangeReasons : d_->uiChangeReasons;
  if (!stack.empty()) stack.pop_back();
}

void PluginManager::EnterEffectInstance(project::AbstractPluginInstance* instance) {
  if (!IsRenderSide()) d_->effectInstances.push_back(instance);
}

void PluginManager::ExitEffectInstance() {
  if (!IsRenderSide() && !d_->effectInstances.empty()) d_->effectInstances.pop_back();
}

project::AbstractPluginInstance* PluginManager::GetCurrentEffectInstance() const {
  if (IsRenderSide() || d_->effectInstances.empty()) return nullptr;
  return d_->effectInstances.back();
}

PluginManager::EffectInstanceGuard PluginManager::GetEffectInstanceGuard(project::AbstractPluginInstance* instance) {
  EnterEffectInstance(instance);
  return EffectInstanceGuard(this);
}

PluginManager::EffectInstanceGuard& PluginManager::EffectInstanceGuard::operator=(
    EffectInstanceGuard&& other) noexcept {
  if (this != &other) {
    if (manager_ != nullptr) manager_->ExitEffectInstance();
    manager_ = other.manager_;
    other.manager_ = nullptr;
  }
  return *this;
}

PluginManager::EffectInstanceGuard::~EffectInstanceGuard() {
  if (manager_ != nullptr) manager_->ExitEffectInstance();
}

// --- background processing ----------------------------------------------------

void PluginManager::SqueduleBackgroundProcessing(std::shared_ptr<project::EffectInstance> instance,
                                                 int value) const {
  if (!instance || d_->callbacks == nullptr) return;
  if (instance->IsRenderInstance()) return;
  if (!d_->uiProject.lock()) return;
  if (d_->inBackgroundEvent) {
    // The plug-in asks again during its own background call: answer it
    // directly, without disturbing the queue.
    d_->requestedDuringEvent = true;
    d_->callbacks->RequestBackgroundProcess(instance, value);
  } else if (d_->backgroundBusy) {
    d_->backgroundQueue.emplace_back(instance, value);
  } else {
    d_->backgroundBusy = true;
    d_->callbacks->RequestBackgroundProcess(instance, value);
  }
}

void PluginManager::EnterBackgroundProcessEvent() {
  d_->inBackgroundEvent = true;
  d_->requestedDuringEvent = false;
}

void PluginManager::ExitBackgroundProcessEvent() {
  if (!d_->requestedDuringEvent) {
    bool sent = false;
    // Entries of instances that are gone are passed over; otherwise one dead
    // entry would leave busy set and every later request would only queue.
    while (!sent && !d_->backgroundQueue.empty()) {
      std::pair<std::weak_ptr<project::EffectInstance>, int> next = d_->backgroundQueue.front();
      d_->backgroundQueue.erase(d_->backgroundQueue.begin());
      if (std::shared_ptr<project::EffectInstance> instance = next.first.lock()) {
        sent = true;
        if (d_->callbacks != nullptr) d_->callbacks->RequestBackgroundProcess(instance, next.second);
      }
    }
    if (!sent) d_->backgroundBusy = false;
  }
  d_->inBackgroundEvent = false;
  d_->requestedDuringEvent = false;
}

void PluginManager::BeginBackgroundRender() { d_->backgroundRender = true; }

void PluginManager::EndBackgroundRender() { d_->backgroundRender = false; }

bool PluginManager::IsBackgroundRender() const { return d_->backgroundRender; }

// --- identifier maps ------------------------------------------------------------
// Lazy registrations write the maps under the registry mutex: reads take it too.

int PluginManager::GetEffectAEID(const zytl::ZyID& id) const {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  return d_->aeIDs.left.at(id);
}

zytl::ZyID PluginManager::GetEffectKVID(int aeID) {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  return d_->aeIDs.right.at(aeID);
}

zytl::ZyID PluginManager::GetEffectKVID(std::string reverseDomainName) {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  return d_->reverseDomainNames.right.at(reverseDomainName);
}

std::string PluginManager::GetEffectRDN(const zytl::ZyID& id) const {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  return d_->reverseDomainNames.left.at(id);
}

// --- log ----------------------------------------------------------------------

PluginManager::LogMode PluginManager::ManagerLogMode() const { return static_cast<LogMode>(d_->logMode.load()); }

void PluginManager::SetManagerLogMode(LogMode mode) { d_->logMode = mode; }

bool PluginManager::IsPluginLoggingEnabled() const { return d_->pluginLogging; }

void* PluginManager::WindowHandle() const { return d_->ofxHost->Descriptor().HostOSHandle(); }

// A copy taken under the lock: another thread's Log() reassigns the field.
std::wstring PluginManager::Log() const {
  std::lock_guard<std::mutex> lock(d_->logMutex);
  d_->logText = d_->logStream.str();
  return d_->logText;
}

void PluginManager::WriteLog(LogMode needed, const std::wstring& text, const std::wstring* value, bool endLine) {
  if (d_->logMode.load() < needed) return;
  std::lock_guard<std::mutex> lock(d_->logMutex);
  d_->logStream << text;
  if (value != nullptr) d_->logStream << *value;
  if (endLine) d_->logStream << L'\n';
  d_->logStream.flush();
}

void PluginManager::LogInfo(const std::wstring& text, bool endLine) { WriteLog(LogAll, text, nullptr, endLine); }

void PluginManager::LogInfoValue(const std::wstring& text, const std::wstring& value, bool endLine) {
  WriteLog(LogAll, text, &value, endLine);
}

void PluginManager::LogError(const std::wstring& text, bool endLine) { WriteLog(LogErrors, text, nullptr, endLine); }

void PluginManager::LogErrorValue(const std::wstring& text, const std::wstring& value, bool endLine) {
  WriteLog(LogErrors, text, &value, endLine);
}

// --- small accessors --------------------------------------------------------------

const std::wstring& PluginManager::PluginPresetsPath() const { return d_->presetsPath; }

const std::wstring& PluginManager::HostName() const { return d_->hostName; }

const std::u16string& PluginManager::HostNameUtf16() const { return d_->hostNameUtf16; }

KavoHostEdition PluginManager::HostEdition() const { return d_->edition; }

void PluginManager::ClearOFXCacheOnClose(bool clear) { d_->clearOFXCacheOnClose = clear; }

// In place: plug-ins may be reading the host's window handle meanwhile.
void PluginManager::SetWindowHandle(void* handle) { d_->ofxHost->SetHostOSHandle(handle); }

OFX::OFXGlobalHost& PluginManager::GetOFXHost() { return *d_->ofxHost; }

bool PluginManager::IsInOFXPluginEntryPoint() const {
  std::lock_guard<std::mutex> lock(d_->entryPointMutex);
  const auto found = d_->entryPointDepth.find(std::this_thread::get_id());
  return found != d_->entryPointDepth.end() && found->second > 0;
}

// Nested calls count: the flag clears when the outermost call returns.
void PluginManager::SetInOFXPluginEntryPoint(bool inside) {
  std::lock_guard<std::mutex> lock(d_->entryPointMutex);
  const std::thread::id thread = std::this_thread::get_id();
  if (inside) {
    ++d_->entryPointDepth[thread];
    return;
  }
  const auto found = d_->entryPointDepth.find(thread);
  if (found == d_->entryPointDepth.end() || --found->second > 0) return;
  // A thread's entry stays at 0 for its next call (an insertion allocates);
  // only a map grown by many threads is swept.
  found->second = 0;
  constexpr size_t kSweepAbove = 64;
  if (d_->entryPointDepth.size() > kSweepAbove) {
    for (auto it = d_->entryPointDepth.begin(); it != d_->entryPointDepth.end();)
      it = it->second <= 0 ? d_->entryPointDepth.erase(it) : std::next(it);
  }
}

AEPluginFile* PluginManager::AEFileOf(const project::AbstractPlugin& plugin) {
  const auto* effect = dynamic_cast<const PluginAE2DEffect*>(&plugin);
  return effect != nullptr ? effect->GetPluginFile().get() : nullptr;
}

}  // namespace kavo::pendrel
