#include "ofx/wrappers/OFXWrapperSlots.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::pendrel::OFX::wrapperslots {

std::shared_ptr<Plugin> Lock(const OFXWrapperRecord& record) {
  std::shared_ptr<Plugin> plugin = record.plugin.lock();
  if (!plugin) throw std::runtime_error("The OpenFX plug-in is gone");
  return plugin;
}

const std::string& ReverseDomainName(const OFXWrapperRecord& record) { return Lock(record)->Identifier(); }
const std::wstring& Path(const OFXWrapperRecord& record) { return Lock(record)->BundlePath(); }
std::wstring Name(const OFXWrapperRecord& record) { return Lock(record)->DisplayName(); }
std::wstring Keywords(const OFXWrapperRecord& record) { return Lock(record)->Keywords(); }
std::wstring CategoryPath(const OFXWrapperRecord& record) { return Lock(record)->CategoryPath(); }

const project::AbstractPlugin::VersionInfo& Version(const OFXWrapperRecord& record) {
  const std::array<int, 4> numbers = Lock(record)->VersionNumbers();
  record.version = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return record.version;
}

void GlobalProperties() { throw std::runtime_error("not implemented"); }

bool InitializePlugin(const OFXWrapperRecord& record) { return Lock(record)->LoadAndDescribe(); }

void PrepareForCustomUI(const OFXWrapperRecord& record, const char* errorPrefix) {
  try {
    InitializePlugin(record);
  } catch (const std::exception& e) {
    std::printf("%s%s\n", errorPrefix, e.what());
  }
}

project::AbstractPluginManager* PluginManager(const OFXWrapperRecord& record) {
  const std::shared_ptr<Plugin> plugin = record.plugin.lock();
  if (!plugin || plugin->Package() == nullptr) return nullptr;
  return dynamic_cast<project::AbstractPluginManager*>(plugin->Package()->Manager());
}

std::shared_ptr<PluginContextInstance> InstanceOf(const project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return {};
  return std::dynamic_pointer_cast<PluginContextInstance>(instance->PluginData());
}

std::shared_ptr<PluginContextInstance> SetupInstance(const OFXWrapperRecord& record,
                                                     project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return {};
  return Lock(record)->NewInstance(instance);
}

void ShutdownInstance(project::AbstractPluginInstance* instance) {
  if (instance != nullptr) instance->SetPluginData(nullptr);
}

}  // namespace kavo::pendrel::OFX::wrapperslots
