#include <GL/glew.h>

#include "siblings/lumofactory/LumoFactory.h"

#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"

namespace kavo::lumo {

std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options) {
  auto pool = std::make_shared<lib::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                  options.poolMinimumSize);
  auto manager = std::make_shared<lib::ResourceManager>(options.cacheBudgetBytes, nullptr, pool);
  return std::make_shared<lib::Renderer>(manager, pool, options.settings);
}

void CreateLumoRendererGLMembers(lib::Renderer& renderer, const LumoRendererOptions& options) {
  if (renderer.Surface()) return;
  const uint32_t format = lib::InternalFormatForBitsPerChannel(options.bitsPerChannel);
  lib::ResourcePool* pool = renderer.GetResourcePool().get();
  auto makeCanvas = [&]() {
    lib::CanvasPtr canvas = lib::MakePooledCanvas(pool, options.surfaceWidth, options.surfaceHeight, format,
                                                  lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
    canvas->SetSize(static_cast<uint32_t>(options.surfaceWidth), static_cast<uint32_t>(options.surfaceHeight), 2);
    return canvas;
  };
  lib::CanvasPtr current = makeCanvas();
  lib::CanvasPtr back = makeCanvas();
  auto surface = std::make_shared<lib::CanvasSurface>(renderer.GetResourceManager(), std::move(current),
                                                      std::move(back), lib::MakeFrameBuffer(), lib::MakeFrameBuffer(),
                                                      options.bitsPerChannel);
  auto shaderState = std::make_shared<lib::ShaderState>(MakeCanvasProgramTable());
  auto quadBlendPrograms = std::make_shared<LumoBlendProgramSet>();
  auto polygonBlendPrograms = std::make_shared<LumoBlendProgramSet>();
  // Stored together once everything exists.
  renderer.SetSurface(std::move(surface));
  renderer.SetShaderState(std::move(shaderState));
  renderer.SetQuadBlendPrograms(std::move(quadBlendPrograms));
  renderer.SetPolygonBlendPrograms(std::move(polygonBlendPrograms));
}

}  // namespace kavo::lumo
