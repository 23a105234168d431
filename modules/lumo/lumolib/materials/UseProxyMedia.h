#pragma once
// Whether an asset's media is drawn from its proxy.
#include <memory>

namespace kavo::project {
class AbstractAsset;
}

namespace kavo::lumo::lib {

class Renderer;

// True when the renderer is told to use proxies and the asset has a proxy
// with video; false without a renderer or asset.
bool UseProxyMedia(const std::shared_ptr<kavo::project::AbstractAsset>& asset, const Renderer* renderer);

}  // namespace kavo::lumo::lib
