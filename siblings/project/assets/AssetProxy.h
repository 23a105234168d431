#pragma once
// Smaller stand-in media of an asset, drawn instead of it when the renderer
// is told to use proxies.
#include <memory>

namespace kavo::project {

class AbstractAsset;

class AssetProxy {
 public:
  explicit AssetProxy(std::shared_ptr<AbstractAsset> videoAsset = nullptr) : videoAsset_(std::move(videoAsset)) {}
  // The proxy's own media; empty when it has none.
  const std::shared_ptr<AbstractAsset>& VideoAsset() const { return videoAsset_; }
  bool HasVideo() const;

 private:
  std::shared_ptr<AbstractAsset> videoAsset_;
};

}  // namespace kavo::project
