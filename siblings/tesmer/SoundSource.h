#pragma once
// Where the audio engine gets a media asset's own sound.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace kavo::project {
class MediaAsset;
struct MediaSound;
}  // namespace kavo::project

namespace tesmer {

class SoundSource {
 public:
  virtual ~SoundSource() = default;

  // Adds frames [from, from + count) of the asset's sound at `sampleRate`
  // to `acc` (left, right for each frame); frames outside the sound add
  // nothing. Called from any thread.
  virtual void AddSound(const kavo::project::MediaAsset& asset, int sampleRate, int64_t from, int count,
                        int32_t* acc) = 0;
};

// Adds frames [from, from + count) of `frames` stereo frames (left, right,
// ...) to `acc`; those outside [0, frames) add nothing.
void AddStereoFrames(const int16_t* stereo, int64_t frames, int64_t from, int count, int32_t* acc);

// The media file's own sound (its merged sound file when it has one),
// decoded whole through FFmpeg with its first use at a rate, as 16-bit
// stereo (see MediaSound.h), and kept for the next calls. A file that
// cannot be read plays silence. The decoded sounds kept are limited in size:
// the ones used longest ago are let go first.
class FileSound : public SoundSource {
 public:
  explicit FileSound(size_t keptBytes = size_t{1} << 30) : keptBytes_(keptBytes) {}

  void AddSound(const kavo::project::MediaAsset& asset, int sampleRate, int64_t from, int count,
                int32_t* acc) override;

  // The decoded sound of the file at `path` (UTF-8) at `sampleRate`.
  std::shared_ptr<const kavo::project::MediaSound> Sound(const std::string& path, int sampleRate);

 private:
  struct Entry;
  std::mutex mutex_;
  std::list<std::shared_ptr<Entry>> entries_;  // the latest used first
  size_t keptBytes_;
};

}  // namespace tesmer
