/*
 * A solid colour asset: its size is fixed at construction, with negative sizes clamped to 0, while
 * its colour may be changed at any time under a mutex that every read and write of the colour
 * takes.
 */
#pragma once
// A plane of one colour.
#include <memory>
#include <mutex>
#include <string>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class SolidAsset : public AbstractAsset {
 public:
  SolidAsset(const zytl::ZyID& id, std::wstring name, int width, int height, const KavoColor& color)
      : AbstractAsset(id, std::move(name)),
        width_(width < 0 ? 0 : width),
        height_(height < 0 ? 0 : height),
        color_(color) {}
  // The colour is read through Color(), under the other's lock, since the other may be recoloured
  // meanwhile and a mutex cannot be copied; the copy gets a fresh, unlocked mutex.
  SolidAsset(const SolidAsset& other) : AbstractAsset(other), width_(other.width_), height_(other.height_) {
    color_ = other.Color();
  }

  static std::shared_ptr<SolidAsset> Create(std::wstring name, int width, int height, const KavoColor& color) {
    return std::make_shared<SolidAsset>(zytl::ZyID(), std::move(name), width, height, color);
  }
  // With its pixel aspect ratio; 0 (or any ratio not above 0) keeps square
  // pixels.
  static std::shared_ptr<SolidAsset> Create(std::wstring name, const KavoColor& color, int width, int height,
                                            double pixelAspectRatio) {
    auto solid = std::make_shared<SolidAsset>(zytl::ZyID(), std::move(name), width, height, color);
    if (pixelAspectRatio > 0.0) solid->SetPixelAspectRatio(pixelAspectRatio);
    return solid;
  }

  int Kind() const override { return AssetKindSolid; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool HasVideo() const override { return true; }
  double PixelAspectRatio() const { return PixelAspectRatioValue(); }
  // The user recolours a solid while renders read it: a copy, under a lock.
  KavoColor Color() const {
    std::lock_guard<std::mutex> guard(colorLock_);
    return color_;
  }
  void SetColor(const KavoColor& color) {
    {
      std::lock_guard<std::mutex> guard(colorLock_);
      color_ = color;
    }
    // Marked only after the lock is dropped, so whatever the marking runs does not hold the colour
    // lock.
    MarkPixelDataChanged();
  }

 private:
  int width_;
  int height_;
  mutable std::mutex colorLock_;
  KavoColor color_;
};

}  // namespace kavo::project
