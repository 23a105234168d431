/*
 * Finds the plug-in call in progress and the project plug-in manager behind it. CallPluginManager
 * prefers the manager reached through the call's own manager object and falls back to the effect
 * instance's. It answers null when neither gives one.
 */
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"

namespace kavo::pendrel {

PFProg* CurrentCallProg() {
  const PF_InData* in = AEPluginFile::GetCurrentInData();
  return in != nullptr ? PFProg::From(in->effect_ref) : nullptr;
}

project::AbstractPluginManager* CallPluginManager(const PFProg* prog) {
  if (prog == nullptr) return nullptr;
  project::AbstractPluginManager* manager = prog->manager != nullptr ? prog->manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr && prog->instance != nullptr) manager = prog->instance->PluginManager();
  return manager;
}

}  // namespace kavo::pendrel
