/*
 * Shared implementation of the OpenFX wrapper calls, run by each wrapper with its
 * OFXWrapperRecord, whose plug-in link is weak. Lock turns that link into an owning pointer or
 * throws, and most entry points catch std::exception, print it through PrintError and return a
 * neutral value such as false, null or OverlayNone. The OpenFX instance for a project instance is
 * its plug-in data, made by SetupInstance and looked up by InstanceOf. Overlay calls go through
 * OverlayTarget, which first loads and describes the plug-in, and OverlayFrame, which turns
 * millisecond times into frames with EffectFrameRate.
 */
#include "ofx/wrappers/OFXWrapperSlots.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/wrappers/PluginGLState.h"
#include "ofxInteract.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "ofx/host/PluginChangeReasonSource.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX::wrapperslots {

// The metadata getters below depend on this: while the plug-in lives it returns an owning pointer,
// otherwise it throws std::runtime_error, so callers that must not throw wrap it in try.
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
  // The four numbers are copied into the record's own version field, which must be mutable to be
  // written through the const record; the returned reference lives as long as the record, and each
  // call overwrites it.
  record.version = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return record.version;
}

const std::shared_ptr<project::PropertyManager>& GlobalProperties() {
  // Built once on the first call and shared by every caller of GlobalProperties.
  static const std::shared_ptr<project::PropertyManager> empty = std::make_shared<project::PropertyManager>();
  return empty;
}

bool RescalePositionControls(project::AbstractPluginInstance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance);
    // False without an OpenFX instance or on an error; true once the parameter set has rescaled.
    if (!ofx) return false;
    ofx->GetParamSet().RescalePositionControls(instance, oldSize, newSize, defaultsOnly);
    return true;
  } catch (const std::exception& e) {
    PrintError("OFX property changed error: ", e);
    return false;
  }
}

// Throws through Lock when the plug-in is gone.
bool InitializePlugin(const OFXWrapperRecord& record) { return Lock(record)->LoadAndDescribe(); }

namespace {

// What every custom user-interface call starts with: the plug-in ready and
// the instance's OpenFX instance, when it has one with its context.
std::shared_ptr<PluginContextInstance> OverlayTarget(const OFXWrapperRecord& record,
                                                     project::AbstractPluginInstance* instance) {
  // The result is ignored, so a plug-in that fails to load still reaches the instance lookup; a
  // missing plug-in throws to the caller's handler.
  InitializePlugin(record);
  std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance);
  // An instance whose OpenFX data has no context counts as having none.
  return ofx && ofx->Context() ? ofx : nullptr;
}

// The frame of `timeMs` on the effect's timeline; false without a project
// effect instance or its project.
bool OverlayFrame(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance, int timeMs,
                  double* frame) {
  const auto* effect = dynamic_cast<const project::EffectInstance*>(instance);
  project::AbstractPluginManager* manager = PluginManager(record);
  if (effect == nullptr || manager == nullptr) return false;
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(instance);
  if (!project) return false;
  *frame = std::floor(timeMs * 0.001 * EffectFrameRate(*project, *effect) + 0.5);
  return true;
}

}  // namespace

void CustomUISetup(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                   const char* controlName) {
  try {
    if (const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance)) {
      // Focus is given right after creation, and CustomUIShutdown takes it away before destroying,
      // in the reverse order.
      ofx->OverlayCreateInstance(instance, controlName);
      ofx->OverlayGainFocus(instance, controlName);
    }
  } catch (const std::exception& e) {
    PrintError("OFX custom ui setup error: ", e);
  }
}

void CustomUIShutdown(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                      const char* controlName) {
  try {
    if (const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance)) {
      ofx->OverlayLoseFocus(instance, controlName);
      ofx->OverlayDestroyInstance(instance, controlName);
    }
  } catch (const std::exception& e) {
    PrintError("OFX custom ui shutdown error: ", e);
  }
}

void CustomUIRender(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                    const char* controlName, int timeMs, int viewportWidth, int viewportHeight, double pixelScaleX,
                    double pixelScaleY, double red, double green, double blue) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance);
    double frame = 0.0;
    // Without an OpenFX instance or a frame nothing is drawn.
    if (!ofx || !OverlayFrame(record, instance, timeMs, &frame)) return;
    // The application's own context: bindings, program, units and viewport
    // through the guard, the rest of the fixed-function state through the
    // attribute stacks, and the two matrices the overlay draws with.
    PluginGLState state(kOfxInteractActionDraw);
    // Everything pushed here is popped by restore in reverse stack order; popping the server
    // attributes last also brings back the matrix mode the loops changed.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
      glMatrixMode(mode);
      glPushMatrix();
    }
    const auto restore = [] {
      for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPopMatrix();
      }
      glPopClientAttrib();
      glPopAttrib();
    };
    // On any exception the stacks are restored first so they are balanced before the state guard
    // ends, then the exception is rethrown to the handler below.
    try {
      ofx->OverlayDraw(instance, controlName, frame, viewportWidth, viewportHeight, pixelScaleX, pixelScaleY, red,
                       green, blue);
    } catch (...) {
      restore();
      throw;
    }
    restore();
  } catch (const std::exception& e) {
    PrintError("OFX custom ui render error: ", e);
  }
}

bool CustomUIMouseEvent(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                        const char* controlName, int timeMs, int type, int viewportWidth, int viewportHeight,
                        double pixelScaleX, double pixelScaleY, int penX, int penY, double pressure) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance);
    double frame = 0.0;
    if (!ofx || !OverlayFrame(record, instance, timeMs, &frame)) return false;
    // Type 0 is pen motion, 1 pen down, 2 pen up; any other type returns false.
    switch (type) {
      case 0:
        return ofx->OverlayPenMotion(instance, controlName, frame, viewportWidth, viewportHeight, pixelScaleX,
                                     pixelScaleY, penX, penY, pressure);
      case 1:
        return ofx->OverlayPenDown(instance, controlName, frame, viewportWidth, viewportHeight, pixelScaleX,
                                   pixelScaleY, penX, penY, pressure);
      case 2:
        return ofx->OverlayPenUp(instance, controlName, frame, viewportWidth, viewportHeight, pixelScaleX,
                                 pixelScaleY, penX, penY, pressure);
      default:
        return false;
    }
  } catch (const std::exception& e) {
    PrintError("", e);
    return false;
  }
}

bool CustomUIKeyEvent(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                      const char* controlName, int timeMs, int type, int key, const std::string& text) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance);
    double frame = 0.0;
    if (!ofx || !OverlayFrame(record, instance, timeMs, &frame)) return false;
    // Type 0 is key down, 1 key up, 2 key repeat; any other type returns false.
    switch (type) {
      case 0:
        return ofx->OverlayKeyDown(instance, controlName, frame, key, text.c_str());
      case 1:
        return ofx->OverlayKeyUp(instance, controlName, frame, key, text.c_str());
      case 2:
        return ofx->OverlayKeyRepeat(instance, controlName, frame, key, text.c_str());
      default:
        return false;
    }
  } catch (const std::exception& e) {
    PrintError("", e);
    return false;
  }
}

bool CustomUIGainFocus(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                       const char* controlName) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance);
    // False without a target, otherwise the plug-in's answer.
    return ofx && ofx->OverlayGainFocus(instance, controlName);
  } catch (const std::exception& e) {
    PrintError("OFX custom ui gain focus error: ", e);
    return false;
  }
}

bool CustomUILoseFocus(const OFXWrapperRecord& record, project::AbstractPluginInstance* instance,
                       const char* controlName) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = OverlayTarget(record, instance);
    return ofx && ofx->OverlayLoseFocus(instance, controlName);
  } catch (const std::exception& e) {
    PrintError("", e);
    return false;
  }
}

project::AbstractPlugin::OverlayMode ViewerOverlayMode(project::AbstractPluginInstance* instance) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance);
    const std::shared_ptr<PluginContext> context = ofx ? ofx->Context() : nullptr;
    // Custom only when the instance has a context whose descriptor names an overlay interact
    // entry; anything else, errors included, is OverlayNone.
    return context && context->Descriptor().OverlayInteractEntry() != nullptr
               ? project::AbstractPlugin::OverlayCustom
               : project::AbstractPlugin::OverlayNone;
  } catch (const std::exception& e) {
    PrintError("OFX has custom viewer overlay error: ", e);
    return project::AbstractPlugin::OverlayNone;
  }
}

// A composition whose ID is the effect's parent timeline is looked for first: its frame rate
// counts only when the parent layer is found there and is visual, otherwise 25 with no sequence
// check. Without that composition the sequence's rate is used when it holds the parent visual
// object, else 25.
double EffectFrameRate(const project::Project& project, const project::EffectInstance& effect) {
  const auto composition =
      project::GetAssetByIDAs<project::CompositionAsset>(project.Assets(), effect.ParentTimelineID());
  if (composition) {
    const auto layer = composition->FindLayerByID(effect.ParentID());
    return layer && layer->IsVisual() ? composition->Settings().FrameRate() : 25.0;
  }
  const std::shared_ptr<project::EditorSequence> sequence = project.Sequence();
  if (sequence && sequence->FindVisualObjectByID(effect.ParentID())) return sequence->Settings().FrameRate();
  return 25.0;
}

project::AbstractPluginManager* PluginManager(const OFXWrapperRecord& record) {
  const std::shared_ptr<Plugin> plugin = record.plugin.lock();
  // Unlike Lock this never throws: a gone plug-in or one without a package gives null, as does a
  // manager that is not an AbstractPluginManager.
  if (!plugin || plugin->Package() == nullptr) return nullptr;
  return dynamic_cast<project::AbstractPluginManager*>(plugin->Package()->Manager());
}

std::shared_ptr<PluginContextInstance> InstanceOf(const project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return {};
  // Null for a null instance or for plug-in data of another type.
  return std::dynamic_pointer_cast<PluginContextInstance>(instance->PluginData());
}

std::shared_ptr<PluginContextInstance> SetupInstance(const OFXWrapperRecord& record,
                                                     project::AbstractPluginInstance* instance) {
  // A null instance returns null before the plug-in is locked, so only a real instance can throw
  // here.
  if (instance == nullptr) return {};
  return Lock(record)->NewInstance(instance);
}

void ShutdownInstance(project::AbstractPluginInstance* instance) {
  // Afterwards InstanceOf reports no OpenFX instance for it.
  if (instance != nullptr) instance->SetPluginData(nullptr);
}

void SyncData(project::AbstractPluginInstance* instance) {
  if (const std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance)) ofx->SyncPrivateData(instance);
}

ChangeReasonScope::ChangeReasonScope(PluginContextInstance& ofx, project::ChangeReason reason, bool push)
    : ofx_(ofx), pushed_(push && ofx.GetChangeReasonSource() != nullptr) {
  if (pushed_) ofx_.GetChangeReasonSource()->SetPropertyChangeReason(reason);
}

ChangeReasonScope::~ChangeReasonScope() {
  if (pushed_) ofx_.GetChangeReasonSource()->ResetPropertyChangeReason();
}

void SendInstanceChange(PluginContextInstance& ofx, project::AbstractPluginInstance* instance, const char* name,
                        project::ChangeReason reason, bool renderSide, double time) {
  // When the begin action declines, neither the change nor the end action runs; a null name is
  // sent as an empty string.
  if (!ofx.BeginInstanceChanged(instance, reason, renderSide)) return;
  ofx.InstanceChanged(instance, reason, name != nullptr ? name : "", time, renderSide);
  ofx.EndInstanceChanged(instance, reason, renderSide);
}

// Time relative to the start of the effect's parent: in the project's sequence it is the time
// indicator minus the object's start frame, e.g. 120 - 100 = 20, otherwise the same against the
// composition and layer. A missing object or layer counts as starting at 0, and any other missing
// piece gives 0.
double ChangeTime(project::AbstractPluginInstance* instance) {
  const auto* effect = dynamic_cast<const project::EffectInstance*>(instance);
  project::AbstractPluginManager* manager = instance != nullptr ? instance->PluginManager() : nullptr;
  if (effect == nullptr || manager == nullptr) return 0;
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(instance);
  if (!project) return 0;
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (sequence && sequence->ID() == effect->ParentTimelineID()) {
    const auto object = sequence->FindVisualObjectByID(effect->ParentID());
    return sequence->CurrentTimeIndicator() - (object ? object->StartFrame() : 0);
  }
  const auto composition =
      project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
  if (!composition) return 0;
  const auto layer = composition->FindLayerByID(effect->ParentID());
  return composition->CurrentTimeIndicator() - (layer ? layer->StartFrame() : 0);
}

void PrintError(const char* prefix, const std::exception& error) {
  // Flushed right away so the line is not held in the stdout buffer.
  std::fprintf(stdout, "%s%s\n", prefix, error.what());
  std::fflush(stdout);
}

}  // namespace kavo::pendrel::OFX::wrapperslots
