/*
 * Keeps one sequence's picture clips and sound clips in two lists behind one mutex and hands out
 * copies of those lists. A clip joins through Adopt, which records the sequence as the clip's
 * owner through a weak pointer, and RemoveObject clears that owner again, so a clip can sit in at
 * most one sequence at a time. Lookups walk the lists in order. Adopt records weak_from_this,
 * which is empty unless the sequence is owned by a shared_ptr, as Create makes it.
 */
#include "siblings/project/timeline/EditorSequence.h"

#include <algorithm>

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

EditorSequence::EditorSequence(const AudioVideoSettings& settings, std::wstring name)
    : id_(NewObjectID()), name_(std::move(name)), settings_(settings) {}

// The copy keeps the same id_. Its lists are read through VisualObjects and AudioObjects, so they
// are taken under the other sequence's lock. The shared clips still name the original as their
// sequence. The enable_shared_from_this base starts fresh, so the copy has its own ownership.
EditorSequence::EditorSequence(const EditorSequence& other)
    : std::enable_shared_from_this<EditorSequence>(),
      id_(other.id_),
      name_(other.name_),
      renderSettings_(other.renderSettings_),
      settings_(other.settings_),
      currentTimeIndicator_(other.currentTimeIndicator_),
      visual_(other.VisualObjects()),
      audio_(other.AudioObjects()) {}

std::shared_ptr<EditorSequence> EditorSequence::Create(const AudioVideoSettings& settings, std::wstring name) {
  return std::make_shared<EditorSequence>(settings, std::move(name));
}

std::vector<std::shared_ptr<VisualObject>> EditorSequence::VisualObjects() const {
  std::lock_guard<std::mutex> guard(lock_);
  return visual_;
}

std::vector<std::shared_ptr<AudioObject>> EditorSequence::AudioObjects() const {
  std::lock_guard<std::mutex> guard(lock_);
  return audio_;
}

namespace {
// Returns the first clip with a matching ID, or null. The caller must hold lock_. Clips are
// dereferenced unchecked, which holds because the Add methods refuse null clips.
template <class T>
std::shared_ptr<T> FindIn(const std::vector<std::shared_ptr<T>>& list, const zytl::ZyID& id) {
  for (const auto& clip : list)
    if (clip->ID() == id) return clip;
  return nullptr;
}
}  // namespace

// A null ID returns before the lock is taken.
std::shared_ptr<VisualObject> EditorSequence::FindVisualObjectByID(const zytl::ZyID& id) const {
  if (id.IsNull()) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return FindIn(visual_, id);
}

std::shared_ptr<AudioObject> EditorSequence::FindAudioObjectByID(const zytl::ZyID& id) const {
  if (id.IsNull()) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  return FindIn(audio_, id);
}

// Runs under lock_, taken by the caller. An owner that has expired counts as no owner. The ID is
// checked against both lists, so one ID never appears twice in a sequence, even across picture and
// sound.
bool EditorSequence::Adopt(AbstractSequenceObject& clip) {
  const auto owner = clip.sequence_.lock();
  if (owner && owner.get() != this) return false;
  if (FindIn(visual_, clip.ID()) || FindIn(audio_, clip.ID())) return false;
  clip.sequence_ = weak_from_this();
  return true;
}

// The lock is held from Adopt through push_back, so the check and the add happen as one step.
bool EditorSequence::AddVisualObject(const std::shared_ptr<VisualObject>& clip) {
  if (!clip) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (!Adopt(*clip)) return false;
  visual_.push_back(clip);
  return true;
}

bool EditorSequence::AddAudioObject(const std::shared_ptr<AudioObject>& clip) {
  if (!clip) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (!Adopt(*clip)) return false;
  audio_.push_back(clip);
  return true;
}

// Removes only the first match. The picture list is searched first, and the sound list only when
// the picture list lacks the ID. Resetting sequence_ lets the clip be added to another sequence
// later.
bool EditorSequence::RemoveObject(const zytl::ZyID& id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto drop = [&](auto& list) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->ID() == id; });
    if (it == list.end()) return false;
    (*it)->sequence_.reset();
    list.erase(it);
    return true;
  };
  return drop(visual_) || drop(audio_);
}

}  // namespace kavo::project
