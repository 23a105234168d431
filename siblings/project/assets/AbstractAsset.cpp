/*
 * Holds an asset's identity, name, pixel aspect ratio, proxy and per-frame tracking records. The
 * proxy and the tracking map share one mutex, so plug-ins can write tracking while renders read
 * it. AssetProxy's video check is defined here as well.
 */
#include "siblings/project/assets/AbstractAsset.h"

#include "siblings/project/assets/AssetProxy.h"

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

AbstractAsset::AbstractAsset(const zytl::ZyID& id, std::wstring name)
    : id_(id.IsNull() ? NewObjectID() : id), name_(std::move(name)) {}

AbstractAsset::AbstractAsset(const AbstractAsset& other)
    : std::enable_shared_from_this<AbstractAsset>(), id_(other.id_), name_(other.name_), pixelAspectRatio_(other.pixelAspectRatio_) {
  // Only the source is locked: the new object's own mutex is still default-constructed and
  // unshared. The copy's pixel-change flag starts false.
  std::lock_guard<std::mutex> guard(other.trackingLock_);
  tracking_ = other.tracking_;
  proxy_ = other.proxy_;
}

std::shared_ptr<AssetProxy> AbstractAsset::Proxy() const {
  std::lock_guard<std::mutex> guard(trackingLock_);
  return proxy_;
}

void AbstractAsset::SetProxy(std::shared_ptr<AssetProxy> proxy) {
  std::lock_guard<std::mutex> guard(trackingLock_);
  proxy_ = std::move(proxy);
}

// False both when the proxy has no media and when its media has no video.
bool AssetProxy::HasVideo() const { return videoAsset_ && videoAsset_->HasVideo(); }

TrackedFeatures AbstractAsset::GetTrackedFeatures(int frame) const {
  std::lock_guard<std::mutex> guard(trackingLock_);
  const auto it = tracking_.find(frame);
  // Returns a copy, so the caller holds nothing inside the map once the lock is released.
  return it == tracking_.end() ? TrackedFeatures() : it->second;
}

void AbstractAsset::SetTrackedFeatures(int64_t frame, const TrackedFeatures& features) {
  std::lock_guard<std::mutex> guard(trackingLock_);
  tracking_[frame] = features;
}

size_t AbstractAsset::TrackedFrameCount() const {
  std::lock_guard<std::mutex> guard(trackingLock_);
  return tracking_.size();
}

}  // namespace kavo::project
