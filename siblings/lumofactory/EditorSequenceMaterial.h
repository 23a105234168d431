#pragma once
// The application's material of its editor sequence: the sequence's objects
// as a list of triangle lists, of the sequence's size. The renderer looks
// plug-in requests up in it while the sequence is being drawn; the drawing
// itself is the application's.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"

namespace kavo::lumo {

class EditorSequenceMaterial : public lib::AbstractMaterial, public lib::HeldTriangleListSource {
 public:
  // Kind 4 of width x height, pixel aspect 1, no masks or effects.
  EditorSequenceMaterial(int32_t width, int32_t height, std::vector<std::shared_ptr<lib::TriangleList>> lists);

  const std::vector<std::shared_ptr<lib::TriangleList>>& HeldTriangleLists() const override { return lists_; }

  // Not drawn through this library: 1 (no picture).
  int32_t RenderContent(const std::shared_ptr<lib::Canvas>& destination,
                        const std::shared_ptr<lib::TriangleList>& firstList, const std::shared_ptr<lib::Camera>& camera,
                        lib::Renderer& renderer, int32_t quality, float pixelAspect,
                        const lib::LightDataMap& groupRecord, lib::RenderLookupTables& lookup) override;
  // No depth: 0.
  int32_t RenderDepth(const std::shared_ptr<lib::RenderLookupTables>& lookup,
                      const std::shared_ptr<lib::TriangleList>& ownList,
                      const std::shared_ptr<lib::TriangleList>& parentList, const std::shared_ptr<lib::Camera>& camera,
                      lib::Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;

 private:
  std::vector<std::shared_ptr<lib::TriangleList>> lists_;
};

}  // namespace kavo::lumo
