/*
 * Wraps a loaded native plug-in file in the adapter for the kind the file reports, so the registry
 * can hold it as a project::AbstractPlugin. The file's shared pointer goes to the adapter's
 * constructor.
 */
#include "engine/manager/WrapPluginFile.h"

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginAudioEffect.h"
#include "engine/adapters/PluginAudioTransition.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/adapters/PluginGeometryEffect.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "engine/pluginfile/PluginFile.h"

namespace kavo::pendrel {

std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file) {
  // A null file gives an empty pointer, not an adapter, so callers must check the result.
  if (!file) return nullptr;
  using project::AbstractPlugin;
  switch (file->Type()) {
    case AbstractPlugin::Type2D:
      return std::shared_ptr<AbstractPlugin>(new Plugin2DEffect(file));
    case AbstractPlugin::TypeAudio:
      return std::shared_ptr<AbstractPlugin>(new PluginAudioEffect(file));
    case AbstractPlugin::TypeVideoTransition:
      return std::shared_ptr<AbstractPlugin>(new PluginVideoTransition(file));
    case AbstractPlugin::TypeAudioTransition:
      return std::shared_ptr<AbstractPlugin>(new PluginAudioTransition(file));
    case AbstractPlugin::TypeGeometry:
      return std::shared_ptr<AbstractPlugin>(new PluginGeometryEffect(file));
    case AbstractPlugin::TypeBehavior:
      return std::shared_ptr<AbstractPlugin>(new PluginBehaviorEffect(file));
  }
  // Reached only for a kind that has no case above. The caller gets an empty pointer and has to
  // test it before registering anything.
  return nullptr;
}

}  // namespace kavo::pendrel
