#include "engine/adapters/PluginVideoTransition.h"

#include <cstring>

#include "engine/adapters/RescalePositions.h"
#include "engine/host/KavoErrors.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/Transition.h"

namespace kavo::pendrel {

// An aborted render sends nothing. Without a renderer there is nothing to
// ask, and the plug-in is still called. Renderer textures the plug-in keeps
// reserved go back when the call's host record goes (only this call's).
int PluginVideoTransition::Render(project::Transition* transition, kavo::lumo::lib::Renderer* renderer,
                                  unsigned int hostValue, int i1, int i2, tagKavoTexture& input1,
                                  tagKavoTexture& input2, tagKavoTexture& output, int width, int height,
                                  float renderScale, int resolutionMode, float pixelAspectRatio, float* clipMatrix,
                                  float* matrix2, int time, int startTime, int i3, int endTime) {
  if (renderer && renderer->IsRenderAborted()) return KavoSuccess;

  tagKavoRenderContextVideoTransition rc;
  std::memset(&rc, 0, sizeof rc);
  kavo::lumo::lib::Renderer* rendererSlot = renderer;
  rc.renderer = &rendererSlot;
  rc.value1 = i1;
  rc.value2 = i2;
  rc.input1 = &input1;
  rc.input2 = &input2;
  rc.output = &output;
  rc.hostValue = hostValue;
  rc.pixelAspectRatio = pixelAspectRatio;
  rc.renderScaleX = renderScale;
  rc.renderScaleY = renderScale;
  rc.clipMatrix = clipMatrix;
  rc.matrix2 = matrix2;
  rc.width = width;
  rc.height = height;
  rc.resolutionMode = resolutionMode;
  rc.time = time;
  rc.startTime = startTime;
  rc.value3 = i3;
  rc.endTime = endTime;
  kavo::pendrel::PluginManager* manager = File()->GetPluginManager();
  rc.backgroundRender = manager && manager->IsBackgroundRender() ? 1 : 0;
  // The plug-in file takes the renderer from the record.
  return File()->Render(transition, RenderContextVideoTransition, &rc, -1, true, nullptr, PluginFile::LayerChain());
}

bool PluginVideoTransition::RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                                    const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  return pendrel::RescalePositionControls(*File(), instance, oldSize, newSize, defaultsOnly, "OFX property changed error: ");
}

}  // namespace kavo::pendrel
