#pragma once
// Where the effect of a host call lives: a composition of the instance's
// current project, or that project's editor sequence.
#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/zytl/ZyID.h"

struct KavoHost;
struct tagKavoTimelineInfo;

namespace kavo::project {
class AudioVideoSettings;
class Project;
class CompositionAsset;
class EditorSequence;
}  // namespace kavo::project

namespace kavo::pendrel::hostapi {

struct EffectTimeline {
  // 0 when found; -5 without an instance or project; -10 when the effect is
  // neither in a composition nor on the editor sequence.
  int status = 0;
  zytl::ZyID timelineID;
  std::shared_ptr<project::Project> project;
  // Exactly one of these is set when status is 0.
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::EditorSequence> sequence;
};

// Most callbacks: by the effect's parent timeline identifier.
EffectTimeline FindEffectTimeline(KavoHost* h);
// Texture and asset callbacks: by instance kind; a transition (and any kind
// above 3) uses the editor sequence's identifier.
EffectTimeline FindTextureTimeline(KavoHost* h);

// Writes a timeline's picture and sound format into `info` (all fields; the
// sound is always described as 2 channels of 16 bits).
void FillTimelineInfo(const project::AudioVideoSettings& settings, tagKavoTimelineInfo& info);

// Times offset by start times can pass an int's range; plug-ins get the nearest.
inline int ClampToInt(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace kavo::pendrel::hostapi
