#pragma once
// A layer showing a frame of a video asset. The asset is kept weakly: a
// video deleted from the project gives no picture (1).
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class MediaAsset;
}

namespace kavo::lumo::lib {

struct MaterialBaseArguments;

class VideoLayerMaterial : public AbstractMaterial {
 public:
  // Kind 10 at the video stream's size; when the media is not available, at
  // the size of the asset proxy's video; 0 x 0 when neither exists. The base
  // arguments' size is not read. `sourceFrame` counts at `frameRate`.
  VideoLayerMaterial(const MaterialBaseArguments& base, const zytl::ZyID& materialID,
                     const std::shared_ptr<kavo::project::MediaAsset>& asset, double frameRate, int32_t sourceFrame);

  // Decodes the source frame into `destination` (which may be replaced by
  // a larger canvas, see DecodeFrameToCanvas). 0 drawn, 1 no frame.
  int32_t DecodeFrame(Renderer& renderer, std::shared_ptr<Canvas>& destination);

  // The frame decoded into the surface's active canvas.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;
  void GetSize(const RendererSettings& settings, int32_t& width, int32_t& height) override;
  // The frame is filled in over the whole canvas texture, or uploaded onto
  // all of it.
  bool ContentOverwritesActiveCanvas(const Renderer&) const override { return true; }

  const zytl::ZyID& MaterialID() const { return materialID_; }
  double FrameRate() const { return frameRate_; }
  int32_t SourceFrame() const { return sourceFrame_; }
  int32_t DecodedWidth() const { return decodedWidth_; }
  int32_t DecodedHeight() const { return decodedHeight_; }

  // The size a video material of `asset` is made with.
  static void SizeOf(const kavo::project::MediaAsset* asset, int32_t& width, int32_t& height);

 private:
  zytl::ZyID materialID_;
  std::weak_ptr<kavo::project::MediaAsset> asset_;
  int32_t decodedWidth_;
  int32_t decodedHeight_;
  double frameRate_;
  int32_t sourceFrame_;
};

}  // namespace kavo::lumo::lib
