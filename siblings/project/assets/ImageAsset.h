#pragma once
// A still picture: read from a file (PNG, JPEG, TGA and what else Qt's
// image readers know), or held in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/MediaCodes.h"

namespace kavo::project {

enum ImageAssetStatus : int32_t {
  ImageAssetStatus_Online = 0,
  ImageAssetStatus_Offline = 1,  // the file is missing or unreadable
};

// How a picture's alpha is delivered.
enum ImageAlphaMode : int32_t {
  ImageAlphaMode_None = 0,
  ImageAlphaMode_Straight = 1,
  ImageAlphaMode_Premultiplied = 2,
};

// GetPixels's answer.
enum ImagePixelsStatus : int32_t {
  ImagePixels_Read = 0,
  ImagePixels_Unreadable = 1,
};

class ImageAsset : public AbstractAsset {
 public:
  // Rows top row first, `rowBytes` apart (rows may carry padding).
  struct PixelBuffer {
    int32_t status = ImagePixels_Unreadable;
    int32_t width = 0;
    int32_t height = 0;
    ZyChannelOrder channelOrder = ZyChannelOrder_RGBA;
    ZyChannelDataType dataType = ZyChannelDataType_UInt8;
    std::shared_ptr<uint8_t[]> pixels;
    int64_t byteSize = 0;
    int32_t rowBytes = 0;
    bool linear = false;
  };

  // Larger pictures are not read (their pixels alone would pass 1 GiB).
  static constexpr int64_t kMaxPixelCount = int64_t{1} << 28;

  // A picture held in memory: online, 8-bit RGBA with straight alpha, and
  // without pixels until SetPixels gives it some.
  ImageAsset(const zytl::ZyID& id, std::wstring name, int width, int height, std::wstring path = std::wstring());
  ImageAsset(const ImageAsset& other) = default;

  static std::shared_ptr<ImageAsset> Create(std::wstring name, int width, int height,
                                            std::wstring path = std::wstring()) {
    return std::make_shared<ImageAsset>(zytl::ZyID(), std::move(name), width, height, std::move(path));
  }
  // The picture of the file at `path`, named after the file. Reads only
  // its header now; a missing or unreadable file gives an offline asset of
  // size 0 x 0 (never null).
  static std::shared_ptr<ImageAsset> Create(const std::wstring& path);
  // The picture of a file's bytes in memory (a map a model file carries),
  // decoded now and held as a picture in memory; `formatHint` is the kind
  // the bytes are said to be ("png", "tga"...; may be empty). Null, with
  // `problem` set, when the bytes are no picture that can be read.
  static std::shared_ptr<ImageAsset> FromBytes(const uint8_t* data, size_t size, const std::string& formatHint,
                                               std::wstring name, std::string* problem = nullptr);

  int Kind() const override { return AssetKindImage; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool HasVideo() const override { return true; }
  const std::wstring& FilePath() const { return path_; }
  const std::wstring& Filename() const { return path_; }
  double PixelAspectRatio() const { return PixelAspectRatioValue(); }

  virtual bool IsAvailable() const { return status_ == ImageAssetStatus_Online; }
  virtual int32_t Status() const { return status_; }
  // Why a file's picture is offline ("missing or no regular file", a
  // malformed TGA's fault...); empty while it is online.
  const std::string& Problem() const { return problem_; }
  bool IsMediaAvailable() const override { return IsAvailable(); }
  bool IsOffline() const override { return Status() == ImageAssetStatus_Offline; }
  // 10 for 8-bit pictures, 50 where the file holds 16 bits per channel.
  virtual ZyChannelDataType PixelChannelDataType() const { return dataType_; }
  // The order GetPixels gives: BGRA for files with alpha, RGB without.
  virtual ZyChannelOrder PixelChannelOrder() const { return channelOrder_; }
  // Bits of one pixel at the picture's own data type (32 for 8-bit RGBA).
  virtual int32_t PixelBitCount() const;
  virtual int32_t Alpha() const { return alpha_; }
  // The pixels as `dataType` (10, 50 or 60; half and float values are the
  // stored ones over their maximum) in PixelChannelOrder, scaled down to fit
  // maxWidth x maxHeight with the aspect kept; a limit of 0 or less is no
  // limit. A picture in memory hands back what SetPixels gave, unscaled.
  // The last argument is unused.
  virtual PixelBuffer GetPixels(int32_t dataType, int32_t maxWidth, int32_t maxHeight, bool unused) const;

  // The pixels of a picture in memory; its size, channel order, data type
  // and alpha (straight with four channels) follow the buffer.
  void SetPixels(PixelBuffer pixels);

 private:
  int width_;
  int height_;
  std::wstring path_;
  bool fromFile_ = false;
  bool tga_ = false;  // read by our own TGA decoder
  std::string problem_;
  int32_t status_ = ImageAssetStatus_Online;
  ZyChannelOrder channelOrder_ = ZyChannelOrder_RGBA;
  ZyChannelDataType dataType_ = ZyChannelDataType_UInt8;
  int32_t alpha_ = ImageAlphaMode_Straight;
  std::shared_ptr<const PixelBuffer> memoryPixels_;
};

}  // namespace kavo::project
