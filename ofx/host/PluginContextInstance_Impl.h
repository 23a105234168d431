#pragma once
// The private record of a PluginContextInstance, shared by the files that
// implement its actions. Not for use outside ofx/host.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/context/ContextPair.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/OutputPreferences.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "ofx/propertysets/PropertyMap.h"
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ViewerInteractInstance;

// The instance's property set, with the values a new instance starts from;
// the action code refreshes the project values before each action.
struct PluginContextInstance_Impl : PropertyMap {
  PluginContextInstance_Impl() {
    type.SetDirect(Properties::ObjectTypeImageEffectInstance);
    projectSize.SetDirect({1920, 1080});
    projectExtent.SetDirect({1920, 1080});
    pixelAspectRatio.SetDirect(0, 1.0);
    effectDuration.SetDirect(0, 1000.0);
    frameRate.SetDirect(0, 25.0);
    AddStringProperty(&type, true);
    AddStringProperty(&context, true);
    AddPointerProperty(&instanceData, false);
    AddDoubleProperty(&projectSize, true);
    AddDoubleProperty(&projectOffset, true);
    AddDoubleProperty(&projectExtent, true);
    AddDoubleProperty(&pixelAspectRatio, true);
    AddDoubleProperty(&effectDuration, true);
    AddIntProperty(&sequentialRender, false);
    AddDoubleProperty(&frameRate, true);
    AddIntProperty(&isInteractive, true);
    AddPointerProperty(&pluginHandle, true);
  }

  Properties::Type type;
  Properties::ImageEffectContext context;
  Properties::InstanceData instanceData;
  Properties::ImageEffectProjectSize projectSize;
  Properties::ImageEffectProjectOffset projectOffset;
  Properties::ImageEffectProjectExtent projectExtent;
  Properties::ImageEffectProjectPAR pixelAspectRatio;
  Properties::ImageEffectInstanceEffectDuration effectDuration;
  Properties::ImageEffectInstanceSequentialRender sequentialRender;
  Properties::ImageEffectFrameRate frameRate;
  Properties::IsInteractive isInteractive;
  Properties::ImageEffectPluginHandle pluginHandle;

  std::atomic<bool> unconnectedWarningGiven{false};
  project::AbstractPluginInstance* projectInstance = nullptr;
  project::AbstractPluginManager* manager = nullptr;
  PluginChangeReasonSource* reasons = nullptr;
  // The plug-in owns its contexts; an instance outliving its plug-in has none.
  std::weak_ptr<PluginContext> contextObject;
  std::atomic<bool> created{false};
  ParamSet parameters;
  bool setUp = false;
  std::vector<std::shared_ptr<ClipInstance>> clips;
  std::vector<std::shared_ptr<CameraInstance>> cameras;
  std::vector<std::shared_ptr<LightsInstance>> lights;
  std::atomic<double> startFrame{0.0};

  mutable std::mutex actionsMutex;
  std::vector<std::weak_ptr<PluginActionHelper>> actions;

  mutable std::mutex editCountMutex;
  int interfaceEdits = 0;
  int renderEdits = 0;
  // Changes the host makes itself (a project's layers built or loaded);
  // guarded by editCountMutex.
  int hostChanges = 0;
  // The names a project stored values under, until the instance is placed
  // (see KeepStoredValues); empty otherwise.
  std::optional<std::vector<std::string>> storedNames;
  // Those values as placed, until the plug-in has heard of its source (see
  // RestoreStoredValues); null otherwise.
  std::shared_ptr<project::PropertyManager> placedValues;
  std::vector<std::string> placedNames;

  // --- actions ---
  OutputPreferences outputPreferences;
  // The last region of definition answered; guarded by regionMutex.
  mutable std::mutex regionMutex;
  OfxRectD regionOfDefinition{0, 0, 0, 0};
  // Guarded by regionMutex too.
  PluginContextInstance::OutputPlacement outputPlacement;
  // Set while a plug-in's progress dialog holds its actions back.
  std::atomic<bool> actionsSuspended{false};
  // The GL context pair the plug-in was last told about.
  std::mutex attachedMutex;
  std::shared_ptr<AbstractContextPair> attachedPair;

  // The viewer overlay, when the plug-in declares one.
  std::shared_ptr<ViewerInteractInstance> overlay;
  void MakeOverlay(PluginContextInstance* self, PluginContext& context);
};

}  // namespace kavo::pendrel::OFX
