#pragma once
// A media file: a picture track, a sound track or both.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/MediaAudioStream.h"
#include "siblings/project/assets/MediaVideoStream.h"

namespace kavo::project {

class MediaAssetReader;

enum MediaFileStatusCode : int32_t {
  MediaFile_Online = 0,
  MediaFile_Offline = 2,
};

class MediaAsset : public AbstractAsset {
 public:
  // Either stream may be absent.
  MediaAsset(const zytl::ZyID& id, std::wstring name, std::shared_ptr<MediaVideoStream> video,
             std::shared_ptr<MediaAudioStream> audio);
  // Shares the other asset's reader.
  MediaAsset(const MediaAsset& other);

  static std::shared_ptr<MediaAsset> Create(std::wstring name, std::shared_ptr<MediaVideoStream> video,
                                            std::shared_ptr<MediaAudioStream> audio = nullptr);
  // An asset with a new ID, named after the file, whose video stream is
  // what the file's reader reports (none when it cannot be read). The
  // reader is kept for GetReader.
  static std::shared_ptr<MediaAsset> CreateFromFile(const std::wstring& path);

  int Kind() const override { return AssetKindMedia; }
  int Width() const override { return video_ ? video_->Width() : 0; }
  int Height() const override { return video_ ? video_->Height() : 0; }
  bool HasVideo() const override { return video_ != nullptr; }
  bool HasAudio() const override { return audio_ != nullptr; }
  // Set by the application when the file goes offline or comes back; any
  // thread.
  bool IsMediaAvailable() const override { return mediaAvailable_.load(); }
  void SetMediaAvailable(bool available) { mediaAvailable_.store(available); }

  // Empty when the file has no such track.
  std::shared_ptr<MediaVideoStream> VideoStream() const { return video_; }
  std::shared_ptr<MediaAudioStream> AudioStream() const { return audio_; }

  const std::wstring& FilePath() const { return path_; }
  void SetFilePath(std::wstring path) { path_ = std::move(path); }
  // MediaFileStatus of the asset's file: offline while the media is not
  // available.
  int32_t MediaFileStatus() const { return IsMediaAvailable() ? MediaFile_Online : MediaFile_Offline; }

  // A picture file merged with a separate sound file: the sound file's path
  // and status. Any thread.
  bool IsMerged() const;
  std::wstring MergedAudioFilename() const;
  int32_t MergedAudioMediaFileStatus() const;
  // An empty path unmerges.
  void SetMergedAudio(std::wstring path, int32_t status);
  // The file or the merged sound file is offline.
  bool IsOffline() const override;

  // The reader of the asset's file, opened on first use; empty when the
  // asset has no file and none was installed. Any thread.
  std::shared_ptr<MediaAssetReader> GetReader() const;
  // Replaces the reader (tests install scripted ones).
  void SetReader(std::shared_ptr<MediaAssetReader> reader);
  // After a failed hardware decode: for good, also for a reader opened
  // later.
  void DisableAssetHardwareDecoding();
  bool HardwareDecodingDisabled() const;
  // Key of a decoded frame in the renderer's named resource cache.
  std::wstring VideoFrameCacheKey(int32_t frame) const;

 private:
  std::shared_ptr<MediaVideoStream> video_;
  std::shared_ptr<MediaAudioStream> audio_;
  std::wstring path_;
  std::wstring mergedAudioPath_;
  int32_t mergedAudioStatus_ = MediaFile_Online;
  mutable std::mutex readerLock_;
  mutable std::shared_ptr<MediaAssetReader> reader_;
  bool hardwareDisabled_ = false;
  std::atomic<bool> mediaAvailable_{true};
};

}  // namespace kavo::project
