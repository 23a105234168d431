#pragma once
// A media file: a picture track, a sound track or both.
#include <memory>
#include <string>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/MediaAudioStream.h"
#include "siblings/project/assets/MediaVideoStream.h"

namespace kavo::project {

class MediaAsset : public AbstractAsset {
 public:
  // Either stream may be absent.
  MediaAsset(const zytl::ZyID& id, std::wstring name, std::shared_ptr<MediaVideoStream> video,
             std::shared_ptr<MediaAudioStream> audio);
  MediaAsset(const MediaAsset& other) = default;

  static std::shared_ptr<MediaAsset> Create(std::wstring name, std::shared_ptr<MediaVideoStream> video,
                                            std::shared_ptr<MediaAudioStream> audio = nullptr);

  int Kind() const override { return AssetKindMedia; }
  int Width() const override { return video_ ? video_->Width() : 0; }
  int Height() const override { return video_ ? video_->Height() : 0; }
  bool HasVideo() const override { return video_ != nullptr; }
  bool HasAudio() const override { return audio_ != nullptr; }

  // Empty when the file has no such track.
  std::shared_ptr<MediaVideoStream> VideoStream() const { return video_; }
  std::shared_ptr<MediaAudioStream> AudioStream() const { return audio_; }

  const std::wstring& FilePath() const { return path_; }
  void SetFilePath(std::wstring path) { path_ = std::move(path); }

 private:
  std::shared_ptr<MediaVideoStream> video_;
  std::shared_ptr<MediaAudioStream> audio_;
  std::wstring path_;
};

}  // namespace kavo::project
