#pragma once
// The pieces of an OpenFX 2D render that stand on their own: the frame a
// render asks for, which input frames are fetched before the render lock,
// the layer's growth from a region of definition, and the three render
// actions of one frame with their fall-back to CPU images.
#include <functional>
#include <vector>

#include "ofx/host/ClipRenderNeeds.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofxCore.h"

struct tagKavoTexture;

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::pendrel::OFX {

class PluginGLShadow;

// Negative frames render frame 0; with a positive count, frames at or past
// it render the last one.
int ClampedRenderFrame(int frame, int frameCount);

// Whether every needed frame is fetched before the render (fewer than 10
// in all, and no plug-in of the planar tracker family) or only the render
// time. Ranges that are not finite count as too many.
bool PrefetchesEveryFrame(const std::vector<ClipRenderNeeds>& clips, const std::string& pluginIdentifier);

struct RenderGrowth {
  int left = 0, right = 0, top = 0, bottom = 0;
};
// How far `region` (canonical coordinates) reaches beyond a width x height
// layer. A failed or empty region grows nothing: it would shrink the layer
// away.
RenderGrowth GrowthOfRegion(const OfxRectD& region, int width, int height, float pixelAspectRatio);

// What a transition's render does differently around the render actions.
struct RenderActionOptions {
  // Called once the begin-sequence action succeeded, before the render.
  std::function<void()> afterBegin;
  // Asked before the render action: an abort skips it (not a failure).
  const lumo::lib::Renderer* renderer = nullptr;
  // After the render, unit 0 gets the source bound with texturing on, or
  // nothing bound with texturing off.
  bool bindSourceAfter = true;
};

// Begin-sequence, render (with OpenGL first when `useOpenGL`, again with CPU
// images when that fails and the plug-in does not need OpenGL, clearing the
// flag) and end-sequence. The GL state the host relies on is put back after
// each. True when a render succeeded or an abort skipped it. `shadow`, when
// given, is the current context's (see PluginGLShadow): known when only the
// host touched the context since the caller's last guard there. What the
// render drew is flushed but may still be drawing on return: glFinish before
// switching contexts or reading the target.
bool RenderWithFallback(PluginContextInstance* instance, project::AbstractPluginInstance* effectInstance,
                        double time, int width, int height, float pixelAspectRatio, float renderScale,
                        const PluginContextInstance::LayerList& layers, const tagKavoTexture& target,
                        bool* useOpenGL, const tagKavoTexture& source,
                        const RenderActionOptions& options = RenderActionOptions(), PluginGLShadow* shadow = nullptr);

}  // namespace kavo::pendrel::OFX
