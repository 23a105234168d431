/*
 * A material that draws nothing itself: it holds a list of triangle lists for the renderer to look
 * up, and both render entry points return fixed codes without reading any of their arguments.
 */
#include "siblings/lumofactory/EditorSequenceMaterial.h"

#include "modules/lumo/lumolib/materials/MaterialKind.h"

namespace kavo::lumo {

// Only width and height reach the base as real values; the scale is 1.0 and every other base
// parameter is zero, null or empty. The lists are moved in, and HeldTriangleLists returns them
// unchanged.
EditorSequenceMaterial::EditorSequenceMaterial(int32_t width, int32_t height,
                                               std::vector<std::shared_ptr<lib::TriangleList>> lists)
    : AbstractMaterial(lib::MaterialKind_EditorSequence, width, height, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, nullptr,
                       {}, nullptr, 0, false, {}),
      lists_(std::move(lists)) {}

int32_t EditorSequenceMaterial::RenderContent(const std::shared_ptr<lib::Canvas>&,
                                              const std::shared_ptr<lib::TriangleList>&,
                                              const std::shared_ptr<lib::Camera>&, lib::Renderer&, int32_t, float,
                                              const lib::LightDataMap&, lib::RenderLookupTables&) {
  // Returns 1 and writes nothing to the canvas, which the header gives as the no-picture result.
  return 1;
}

int32_t EditorSequenceMaterial::RenderDepth(const std::shared_ptr<lib::RenderLookupTables>&,
                                            const std::shared_ptr<lib::TriangleList>&,
                                            const std::shared_ptr<lib::TriangleList>&,
                                            const std::shared_ptr<lib::Camera>&, lib::Renderer&, int32_t, float,
                                            std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) {
  // Returns 0 and leaves depthTexture and depthRenderBuffer as they were passed in.
  return 0;
}

}  // namespace kavo::lumo
