/*
 * A scripted 3D effect that logs every Generate and GenerateSpan call and answers each with the
 * particles preset for that frame through SetRecords. One mutex guards the frame-to-records map
 * and the call log. Copies read the source under its lock, so they see one consistent state.
 */
#include "siblings/project/plugins/Scripted3DEffect.h"

namespace kavo::project {

Scripted3DEffect::Scripted3DEffect(const Scripted3DEffect& other) : Abstract3DEffect(other) {
  // Only the source is locked, because the new object cannot be seen by other threads yet.
  std::lock_guard<std::mutex> guard(other.lock_);
  guid_ = other.guid_;
  records_ = other.records_;
  calls_ = other.calls_;
}

Scripted3DEffect& Scripted3DEffect::operator=(const Scripted3DEffect& other) {
  if (this == &other) return *this;
  // Both mutexes are taken together without deadlock, in either order. Self-assignment returns
  // early because locking one mutex twice would block.
  std::scoped_lock guard(lock_, other.lock_);
  guid_ = other.guid_;
  records_ = other.records_;
  calls_ = other.calls_;
  return *this;
}

void Scripted3DEffect::Generate(kavo::lumo::lib::Renderer*, const std::shared_ptr<Project>&,
                                const std::shared_ptr<CompositionAsset>&, const std::shared_ptr<AbstractLayer>&,
                                int frame, ParticleList& out) {
  {
    // The lock is released before Yield, which takes the same mutex itself.
    std::lock_guard<std::mutex> guard(lock_);
    // A plain call is logged with false and zero span bounds; GenerateSpan logs true and its real
    // bounds.
    calls_.push_back(Call{false, 0, 0, frame});
  }
  Yield(frame, out);
}

void Scripted3DEffect::GenerateSpan(kavo::lumo::lib::Renderer*, const std::shared_ptr<Project>&,
                                    const std::shared_ptr<CompositionAsset>&, const std::shared_ptr<AbstractLayer>&,
                                    int spanStart, int spanEnd, int frame, ParticleList& out) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(Call{true, spanStart, spanEnd, frame});
  }
  Yield(frame, out);
}

void Scripted3DEffect::SetRecords(int frame, std::vector<ParticleData> records) {
  std::lock_guard<std::mutex> guard(lock_);
  // Replaces any records set earlier for the same frame.
  records_[frame] = std::move(records);
}

std::vector<Scripted3DEffect::Call> Scripted3DEffect::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void Scripted3DEffect::Yield(int frame, ParticleList& out) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = records_.find(frame);
  // A frame with no records leaves `out` untouched.
  if (found == records_.end()) return;
  // New particles are appended after the ones already in `out`, and each record is copied into its
  // own shared object.
  out.reserve(out.size() + found->second.size());
  for (const ParticleData& record : found->second) out.push_back(std::make_shared<ParticleData>(record));
}

}  // namespace kavo::project
