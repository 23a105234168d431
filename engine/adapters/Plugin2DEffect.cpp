#include "engine/adapters/Plugin2DEffect.h"

#include "engine/adapters/FrameClamp.h"
#include "engine/adapters/RescalePositions.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoAPI.h"
#include "sdk/kavo/KavoConstants.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

void Plugin2DEffect::ShutdownInstance(Instance* instance) { ShutdownInstanceInBackupContext(instance); }

std::string Plugin2DEffect::GetControlLayerAttachement() const { return File()->GetControlLayerAttachement(); }

project::AbstractPlugin::OverlayMode Plugin2DEffect::ViewerOverlayMode(Instance*) {
  return File()->RequiredFeatures() & KAVO_FEATURE_VIEWER_OVERLAY ? project::AbstractPlugin::OverlayCustom
                                                                  : project::AbstractPlugin::OverlayNone;
}

namespace {

// The parts of a 2D record every call fills alike; the texts live in
// `parentID` and `instanceID`, which must outlive the call.
void FillCommon(tagKavoRenderContext2D& rc, project::EffectInstance* instance, kavo::lumo::lib::Renderer*& renderer,
                std::string& parentID, std::string& instanceID, const PluginFile& file) {
  std::memset(&rc, 0, sizeof rc);
  rc.renderer = &renderer;
  if (instance) {
    parentID = instance->ParentID().ToString();
    instanceID = instance->ID().ToString();
  }
  rc.parentID = parentID.c_str();
  rc.instanceID = instanceID.c_str();
  rc.linearColor = renderer && renderer->Settings().linearColor ? 1 : 0;
  PluginManager* manager = file.GetPluginManager();
  rc.backgroundRender = manager && manager->IsBackgroundRender() ? 1 : 0;
}

// What the growth query and the render both say about the picture.
void FillView(tagKavoRenderContext2D& rc, tagKavoTexture& source, float pixelAspectRatio, bool compositionSized,
              float renderScale, float* transform, int width, int height) {
  rc.source = &source;
  rc.pixelAspectRatio = pixelAspectRatio;
  rc.compositionSized = compositionSized ? 1 : 0;
  rc.renderScaleX = renderScale;
  rc.renderScaleY = renderScale;
  rc.transform = transform;
  rc.width = width;
  rc.height = height;
}

// The frame fields, clamped to the layer; `compositionFrame` comes back
// clamped for the call that carries the record.
void FillFrame(tagKavoRenderContext2D& rc, int compositionTime, int time, int& compositionFrame, int frame,
               int length) {
  ClampFrame(compositionTime, time, compositionFrame, frame, length);
  rc.compositionTime = compositionTime;
  rc.time = time;
  rc.compositionFrame = compositionFrame;
  rc.frame = frame;
  rc.length = length;
}

}  // namespace

int Plugin2DEffect::GetRenderGrowth(project::EffectInstance* instance, LayerChain& layers,
                                    kavo::lumo::lib::Renderer* renderer, tagKavoTexture& source, int width, int height,
                                    float renderScale, float pixelAspectRatio, bool compositionSized, float* transform,
                                    int compositionTime, int time, int compositionFrame, int frame, int length,
                                    int* growthLeft, int* growthRight, int* growthTop, int* growthBottom) {
  // The plug-in writes through all four: a result the caller does not want
  // goes into a local.
  int unwanted[4] = {0, 0, 0, 0};
  if (!growthLeft) growthLeft = &unwanted[0];
  if (!growthRight) growthRight = &unwanted[1];
  if (!growthTop) growthTop = &unwanted[2];
  if (!growthBottom) growthBottom = &unwanted[3];
  for (int* growth : {growthLeft, growthRight, growthTop, growthBottom}) *growth = 0;
  // A plug-in that keeps its output size is not asked.
  if (!(File()->RequiredFeatures() & KAVO_FEATURE_RENDER_GROWTH)) return KavoSuccess;

  tagKavoRenderContext2D rc;
  std::string parentID;
  std::string instanceID;
  FillCommon(rc, instance, renderer, parentID, instanceID, *File());
  FillView(rc, source, pixelAspectRatio, compositionSized, renderScale, transform, width, height);
  FillFrame(rc, compositionTime, time, compositionFrame, frame, length);
  rc.growthLeft = growthLeft;
  rc.growthRight = growthRight;
  rc.growthTop = growthTop;
  rc.growthBottom = growthBottom;
  return File()->GetRenderGrowth(instance, RenderContext2D, &rc, compositionFrame, renderer, layers);
}

int Plugin2DEffect::Render(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                           unsigned int hostValue, tagKavoTexture& source, tagKavoTexture& output, int width,
                           int height, float renderScale, int resolutionMode, float pixelAspectRatio,
                           bool compositionSized, float* transform, float* clipMatrix, float* eyeMatrix,
                           float* cameraProjection, float* cameraView, int compositionTime, int time,
                           int compositionFrame, int frame, int length, int growthLeft, int growthRight, int growthTop,
                           int growthBottom) {
  if (renderer && renderer->IsRenderAborted()) return KavoSuccess;

  tagKavoRenderContext2D rc;
  std::string parentID;
  std::string instanceID;
  FillCommon(rc, instance, renderer, parentID, instanceID, *File());
  FillView(rc, source, pixelAspectRatio, compositionSized, renderScale, transform, width, height);
  FillFrame(rc, compositionTime, time, compositionFrame, frame, length);
  rc.output = &output;
  rc.hostValue = hostValue;
  rc.clipMatrix = clipMatrix;
  rc.eyeMatrix = eyeMatrix;
  rc.cameraProjection = cameraProjection;
  rc.cameraView = cameraView;
  rc.resolutionMode = resolutionMode;
  rc.growthLeft = &growthLeft;
  rc.growthRight = &growthRight;
  rc.growthTop = &growthTop;
  rc.growthBottom = &growthBottom;
  // The centre of the ungrown frame relative to the centre of the output, y up.
  rc.centreOffsetX = static_cast<float>(width - growthLeft - growthRight) * 0.5f + static_cast<float>(growthLeft) -
                     static_cast<float>(width) * 0.5f;
  rc.centreOffsetY = static_cast<float>(height - growthTop - growthBottom) * 0.5f + static_cast<float>(growthBottom) -
                     static_cast<float>(height) * 0.5f;

  // Renderer textures lent to the plug-in during the call and kept by it go
  // back when the call's host record goes: only this call's, never those a
  // concurrent render on the same renderer reserved meanwhile.
  const int result = File()->Render(instance, RenderContext2D, &rc, compositionFrame, true, renderer, layers);
  return result;
}

bool Plugin2DEffect::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  return pendrel::RescalePositionControls(*File(), instance, oldSize, newSize, defaultsOnly, "OFX property changed error: ");
}

}  // namespace kavo::pendrel
