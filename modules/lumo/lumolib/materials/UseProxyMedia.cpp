/*
 * Returns false unless a renderer and an asset are given, the renderer's settings enable proxies,
 * and the asset has a proxy with video.
 */
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetProxy.h"

namespace kavo::lumo::lib {

bool UseProxyMedia(const std::shared_ptr<kavo::project::AbstractAsset>& asset, const Renderer* renderer) {
  if (!renderer || !asset || !renderer->Settings().useProxies) return false;
  const auto proxy = asset->Proxy();
  return proxy && proxy->HasVideo();
}

}  // namespace kavo::lumo::lib
