#pragma once
// What a layer shows when its media is missing or offline: one of the
// renderer's placeholder pictures, stretched over the destination.
#include <cstdint>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

enum InvalidLayerReason : int32_t {
  InvalidLayerReason_NoMaterial = 0,    // no material could be made
  InvalidLayerReason_OutsideMedia = 1,  // the frame lies outside the media
  InvalidLayerReason_Offline = 2,       // the asset's file is offline
};

class InvalidLayerMaterial : public AbstractMaterial {
 public:
  // Kind 7 at the offline picture's size; no masks, no effects, cache mode
  // 1, mipmaps. `message`: the placeholder text of reason 2.
  InvalidLayerMaterial(int32_t reason, std::wstring message);

  // Reason 0: the renderer's offline texture (made on first use); reason 1:
  // the renderer's solid placeholder (made on first use); reason 2: a new
  // text placeholder of the message. The picture becomes the surface's
  // override canvas; the back canvas takes the destination's size.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // No depth: 0.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;

  int32_t Reason() const { return reason_; }
  const std::wstring& Message() const { return message_; }

 private:
  int32_t reason_;
  std::wstring message_;
};

}  // namespace kavo::lumo::lib
