/*
 * Decodes each media file's sound once per path and rate, keeps the decoded sounds in a list
 * ordered by last use, and adds windows of them to a 32-bit stereo accumulator. AddSound picks the
 * merged sound file or the asset's own path, gets its decoded sound from Sound, then hands the
 * requested frames to AddStereoFrames. Sound moves or adds the entry at the front under the mutex,
 * decodes outside it, then drops older entries past the byte limit.
 */
#include "siblings/tesmer/SoundSource.h"

#include <algorithm>

#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaSound.h"

namespace tesmer {

// The once_flag lets exactly one caller decode a given path and rate; until that finishes, sound
// stays null.
struct FileSound::Entry {
  std::string path;
  int sampleRate = 0;
  std::once_flag decoded;
  std::shared_ptr<const kavo::project::MediaSound> sound;
};

std::shared_ptr<const kavo::project::MediaSound> FileSound::Sound(const std::string& path, int sampleRate) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
      return e->sampleRate == sampleRate && e->path == path;
    });
    if (found != entries_.end()) {
      entry = *found;
      // Erased and pushed back at the front, so the list stays ordered from the latest used.
      entries_.erase(found);
    } else {
      entry = std::make_shared<Entry>();
      entry->path = path;
      entry->sampleRate = sampleRate;
    }
    entries_.push_front(entry);
  }
  // Decoded once, outside the lock: other files stay playable meanwhile.
  std::call_once(entry->decoded, [&] {
    auto sound = std::make_shared<kavo::project::MediaSound>();
    kavo::project::ReadMediaSound(path, sampleRate, *sound);
    std::lock_guard<std::mutex> lock(mutex_);  // the size count below reads it
    entry->sound = std::move(sound);
  });
  std::lock_guard<std::mutex> lock(mutex_);
  // Older sounds beyond the limit are let go (their users keep theirs).
  size_t bytes = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto& sound = (*it)->sound;
    const size_t size = sound ? sound->samples.size() * sizeof(int16_t) : 0;
    // The front entry is always kept, even alone over the limit; for example, with a limit of 100
    // and sizes 60, 50, 30, the 50 is dropped (110 > 100) and the 30 kept (90).
    if (it != entries_.begin() && bytes + size > keptBytes_) {
      it = entries_.erase(it);
    } else {
      bytes += size;
      ++it;
    }
  }
  return entry->sound;
}

void FileSound::AddSound(const kavo::project::MediaAsset& asset, int sampleRate, int64_t from, int count,
                         int32_t* acc) {
  const std::wstring file = asset.IsMerged() ? asset.MergedAudioFilename() : asset.FilePath();
  // An empty file name, a count that is not positive or a rate that is not positive adds nothing.
  if (file.empty() || count <= 0 || sampleRate <= 0) return;
  const auto sound = Sound(kavo::platform::WideToUtf8(file), sampleRate);
  if (!sound) return;
  AddStereoFrames(sound->samples.data(), sound->Frames(), from, count, acc);
}

void AddStereoFrames(const int16_t* stereo, int64_t frames, int64_t from, int count, int32_t* acc) {
  const int64_t begin = std::max<int64_t>(from, 0);
  // For example, from -3, count 5 and 10 frames give [0, 2), and frames 0 and 1 land in
  // accumulator frames 3 and 4.
  const int64_t end = std::min<int64_t>(from + std::max(count, 0), frames);
  for (int64_t index = begin; index < end; ++index) {
    const size_t n = static_cast<size_t>(index - from);
    acc[2 * n] += stereo[2 * static_cast<size_t>(index)];
    acc[2 * n + 1] += stereo[2 * static_cast<size_t>(index) + 1];
  }
}

}  // namespace tesmer
