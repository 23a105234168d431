#pragma once
// The application's render manager: draws project objects into textures,
// synchronously, in a GL context that shares objects with the caller's.
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/ExternalTypes.h"

namespace kavo::project {

class AbstractRenderManager {
 public:
  virtual ~AbstractRenderManager();
  virtual bool IsRenderThread() const = 0;
  // `layerPicture`: the layer with its effects (true) or its source (false);
  // `stopEffect`: effects from this one on are left out (null: none).
  // `rectangle`: four floats of the asking effect (null: none);
  // `includeInvisible`: invisible layers inside the picture are drawn.
  virtual void RenderLayerToTexture(const std::shared_ptr<CompositionAsset>& composition,
                                    const std::shared_ptr<AbstractLayer>& layer, int frame,
                                    const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                                    const zytl::ZyID& stopEffect, bool layerPicture, const float* rectangle = nullptr,
                                    bool includeInvisible = false) = 0;
  virtual void RenderAssetToTexture(const std::shared_ptr<AbstractAsset>& asset, int frame,
                                    const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution) = 0;
  virtual void RenderSequenceObjectToTexture(const std::shared_ptr<VisualObject>& object, int frame,
                                             const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                                             const zytl::ZyID& stopEffect, bool layerPicture,
                                             const float* rectangle = nullptr, bool includeInvisible = false) = 0;
};

}  // namespace kavo::project
