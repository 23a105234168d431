#pragma once
// Base of everything a project's asset list holds.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/TrackedFeatures.h"

namespace kavo::project {

class AssetProxy;

class AbstractAsset : public std::enable_shared_from_this<AbstractAsset> {
 public:
  virtual ~AbstractAsset() = default;

  const zytl::ZyID& ID() const { return id_; }
  // A project file gives an asset made from its file the ID it was saved
  // with; only before the asset joins a list, which finds assets by ID.
  void RestoreSavedID(const zytl::ZyID& id) { id_ = id; }
  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }

  // One of AssetKind.
  virtual int Kind() const = 0;
  // Picture size in pixels; 0 x 0 for assets without a picture.
  virtual int Width() const { return 0; }
  virtual int Height() const { return 0; }
  // False while the asset's content is still being loaded.
  virtual bool IsReady() const { return true; }
  virtual bool HasVideo() const { return false; }
  virtual bool HasAudio() const { return false; }
  // Whether the asset's own media can be read now (a file that went offline
  // cannot); assets without a file of their own always can.
  virtual bool IsMediaAvailable() const { return true; }
  // Whether a file the asset reads is offline (missing or unreadable).
  virtual bool IsOffline() const { return false; }
  // Width of a pixel over its height: 1 unless set.
  double PixelAspectRatioValue() const { return pixelAspectRatio_; }
  void SetPixelAspectRatio(double ratio) { pixelAspectRatio_ = ratio; }

  // Size of the picture shown for media that is offline.
  static int OfflineWidth() { return 320; }
  static int OfflineHeight() { return 180; }

  // The proxy media; empty when the asset has none. Guarded like the
  // tracking (set while renders read it).
  std::shared_ptr<AssetProxy> Proxy() const;
  void SetProxy(std::shared_ptr<AssetProxy> proxy);

  // The features of `frame`; an empty record (identity matrix) for a frame
  // that has none. Tracking is written by plug-ins while renders read it.
  TrackedFeatures GetTrackedFeatures(int frame) const;
  void SetTrackedFeatures(int64_t frame, const TrackedFeatures& features);
  size_t TrackedFrameCount() const;

  // Whether the asset's pixels changed since the application last cleared
  // the changes (after a frame).
  virtual bool HasPixelDataChanged() const { return pixelsChanged_.load(); }
  void MarkPixelDataChanged() { pixelsChanged_.store(true); }
  virtual void ClearPixelDataChanges() { pixelsChanged_.store(false); }

 protected:
  explicit AbstractAsset(const zytl::ZyID& id, std::wstring name = std::wstring());
  AbstractAsset(const AbstractAsset& other);
  AbstractAsset& operator=(const AbstractAsset&) = delete;

 private:
  zytl::ZyID id_;
  std::wstring name_;
  double pixelAspectRatio_ = 1.0;
  mutable std::mutex trackingLock_;
  std::map<int64_t, TrackedFeatures> tracking_;
  std::shared_ptr<AssetProxy> proxy_;
  std::atomic<bool> pixelsChanged_{false};
};

}  // namespace kavo::project
