/*
 * Builds a renderer whose surface is size by size pixels at the given bits per channel, then
 * creates its GL members from the same options before returning it.
 */
#include "tests/lumolib/support/RendererFixture.h"

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace pendrel::test {

std::shared_ptr<kavo::lumo::lib::Renderer> MakeRendererWithGL(int32_t bitsPerChannel, int32_t size) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = size;
  options.surfaceHeight = size;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

}  // namespace pendrel::test
