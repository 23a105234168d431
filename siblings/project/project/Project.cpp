/*
 * A Project gets a fresh identifier when it is built; its sequence pointer is only read or
 * replaced while the mutex is held.
 */
#include "siblings/project/project/Project.h"

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

Project::Project(std::wstring name) : id_(NewObjectID()), name_(std::move(name)) {}

// Keeps other's identifier, and reads its sequence through Sequence() so that other's lock is held
// for that read.
Project::Project(const Project& other)
    : id_(other.id_), name_(other.name_), assets_(other.assets_), sequence_(other.Sequence()), settings_(other.settings_) {}

std::shared_ptr<EditorSequence> Project::Sequence() const {
  std::lock_guard<std::mutex> guard(sequenceLock_);
  return sequence_;
}

void Project::SetSequence(std::shared_ptr<EditorSequence> sequence) {
  std::lock_guard<std::mutex> guard(sequenceLock_);
  sequence_ = std::move(sequence);
}

void Project::ClearPixelDataChanges() {
  for (const auto& asset : assets_.Assets())
    if (asset) asset->ClearPixelDataChanges();
}

}  // namespace kavo::project
