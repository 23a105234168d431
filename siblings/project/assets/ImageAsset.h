#pragma once
// A still picture read from a file.
#include <memory>
#include <string>

#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::project {

class ImageAsset : public AbstractAsset {
 public:
  ImageAsset(const zytl::ZyID& id, std::wstring name, int width, int height, std::wstring path = std::wstring())
      : AbstractAsset(id, std::move(name)),
        width_(width < 0 ? 0 : width),
        height_(height < 0 ? 0 : height),
        path_(std::move(path)) {}
  ImageAsset(const ImageAsset& other) = default;

  static std::shared_ptr<ImageAsset> Create(std::wstring name, int width, int height,
                                            std::wstring path = std::wstring()) {
    return std::make_shared<ImageAsset>(zytl::ZyID(), std::move(name), width, height, std::move(path));
  }

  int Kind() const override { return AssetKindImage; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool HasVideo() const override { return true; }
  const std::wstring& FilePath() const { return path_; }

 private:
  int width_;
  int height_;
  std::wstring path_;
};

}  // namespace kavo::project
