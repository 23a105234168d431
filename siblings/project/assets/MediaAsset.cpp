/*
 * Holds a media file's optional video and audio stream descriptions, its path and a reader opened
 * lazily on first use. readerLock_ guards the reader, the hardware-decoding flag and the
 * merged-audio path and status, so those accessors may be called from any thread, while
 * availability is a separate atomic. CreateFromFile probes the sound track, opens the reader,
 * names the asset after the file and installs both path and reader. A hardware-decoding refusal is
 * applied to the current reader and to any reader installed or opened later.
 */
#include "siblings/project/assets/MediaAsset.h"

#include "platform/text/Utf.h"

#include "siblings/project/assets/MediaAssetReader.h"
#include "siblings/project/assets/MediaSound.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

MediaAsset::MediaAsset(const zytl::ZyID& id, std::wstring name, std::shared_ptr<MediaVideoStream> video,
                       std::shared_ptr<MediaAudioStream> audio)
    : AbstractAsset(id, std::move(name)), video_(std::move(video)), audio_(std::move(audio)) {}

MediaAsset::MediaAsset(const MediaAsset& other)
    : AbstractAsset(other), video_(other.video_), audio_(other.audio_), path_(other.path_) {
  // The streams and path are copied without a lock; the reader is shared, not reopened, and read
  // under the other asset's lock.
  std::lock_guard<std::mutex> lock(other.readerLock_);
  reader_ = other.reader_;
  hardwareDisabled_ = other.hardwareDisabled_;
  mediaAvailable_.store(other.mediaAvailable_.load());
  mergedAudioPath_ = other.mergedAudioPath_;
  mergedAudioStatus_ = other.mergedAudioStatus_;
}

bool MediaAsset::IsMerged() const {
  std::lock_guard<std::mutex> lock(readerLock_);
  return !mergedAudioPath_.empty();
}

std::wstring MediaAsset::MergedAudioFilename() const {
  std::lock_guard<std::mutex> lock(readerLock_);
  return mergedAudioPath_;
}

int32_t MediaAsset::MergedAudioMediaFileStatus() const {
  std::lock_guard<std::mutex> lock(readerLock_);
  return mergedAudioStatus_;
}

void MediaAsset::SetMergedAudio(std::wstring path, int32_t status) {
  std::lock_guard<std::mutex> lock(readerLock_);
  mergedAudioPath_ = std::move(path);
  // An empty path forces the status back to Online, so an unmerged asset never reports its merged
  // sound as offline: SetMergedAudio(L"", MediaFile_Offline) stores MediaFile_Online.
  mergedAudioStatus_ = mergedAudioPath_.empty() ? MediaFile_Online : status;
}

bool MediaAsset::IsOffline() const {
  return MediaFileStatus() == MediaFile_Offline || (IsMerged() && MergedAudioMediaFileStatus() == MediaFile_Offline);
}

std::shared_ptr<MediaAsset> MediaAsset::Create(std::wstring name, std::shared_ptr<MediaVideoStream> video,
                                               std::shared_ptr<MediaAudioStream> audio) {
  return std::make_shared<MediaAsset>(zytl::ZyID(), std::move(name), std::move(video), std::move(audio));
}

std::shared_ptr<MediaAsset> MediaAsset::CreateFromFile(const std::wstring& path) {
  // A file's sound track is found here and decoded when it is played; found
  // first, so that the video reader's errors are the last FFmpeg reported.
  std::shared_ptr<MediaAudioStream> audio;
  MediaSound sound;
  // An audio stream is made only when the probe succeeds and reports a rate above zero.
  if (ProbeMediaSound(kavo::platform::WideToUtf8(path), sound) && sound.sourceRate > 0)
    audio = std::make_shared<MediaAudioStream>(sound.sourceRate, sound.sourceFrames);
  auto reader = OpenMediaFileReader(kavo::platform::WideToUtf8(path));
  // A reader whose status is not 0 yields no video stream, yet it is still installed below.
  std::shared_ptr<MediaVideoStream> video = reader->Status() == 0 ? reader->VideoStreamInfo() : nullptr;
  const size_t slash = path.find_last_of(L'/');
  // The name is the text after the last '/': L"/clips/a.mp4" gives L"a.mp4"; a path without '/' is
  // kept whole.
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  auto asset = std::make_shared<MediaAsset>(NewObjectID(), std::move(name), std::move(video), std::move(audio));
  asset->SetFilePath(path);
  asset->SetReader(std::move(reader));
  return asset;
}

std::shared_ptr<MediaAssetReader> MediaAsset::GetReader() const {
  std::lock_guard<std::mutex> lock(readerLock_);
  // Opened under the lock, so concurrent first callers share one reader; an asset without a path
  // and without an installed reader returns null.
  if (!reader_ && !path_.empty()) {
    reader_ = OpenMediaFileReader(kavo::platform::WideToUtf8(path_));
    if (hardwareDisabled_) reader_->DisableHardwareDecoding();
  }
  return reader_;
}

void MediaAsset::SetReader(std::shared_ptr<MediaAssetReader> reader) {
  std::lock_guard<std::mutex> lock(readerLock_);
  reader_ = std::move(reader);
  // The flag set by DisableAssetHardwareDecoding carries over to a newly installed reader.
  if (reader_ && hardwareDisabled_) reader_->DisableHardwareDecoding();
}

void MediaAsset::DisableAssetHardwareDecoding() {
  std::lock_guard<std::mutex> lock(readerLock_);
  hardwareDisabled_ = true;
  if (reader_) reader_->DisableHardwareDecoding();
}

bool MediaAsset::HardwareDecodingDisabled() const {
  std::lock_guard<std::mutex> lock(readerLock_);
  return hardwareDisabled_;
}

std::wstring MediaAsset::VideoFrameCacheKey(int32_t frame) const {
  // Path, ID and frame together, e.g. L"/a.mp4_<id>_12" for frame 12, so two assets on the same
  // file keep separate cache entries.
  return path_ + L"_" + ID().ToWString() + L"_" + std::to_wstring(frame);
}

}  // namespace kavo::project
