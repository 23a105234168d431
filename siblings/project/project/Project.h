#pragma once
// A project: its assets, its editor sequence (may be absent) and settings.
#include <memory>
#include <mutex>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/project/ProjectSettings.h"

namespace kavo::project {

class EditorSequence;

class Project {
 public:
  explicit Project(std::wstring name = L"Project");
  // Shares the assets and the sequence of `other`.
  Project(const Project& other);
  Project& operator=(const Project&) = delete;

  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }

  AssetList& Assets() { return assets_; }
  const AssetList& Assets() const { return assets_; }
  // What the application does after a frame: every asset, composition,
  // layer and effect or mask list forgets its recorded changes.
  void ClearPixelDataChanges();

  // Empty when the project has no editor sequence.
  std::shared_ptr<EditorSequence> Sequence() const;
  void SetSequence(std::shared_ptr<EditorSequence> sequence);

  ProjectSettings& Settings() { return settings_; }
  const ProjectSettings& Settings() const { return settings_; }

 private:
  zytl::ZyID id_;
  std::wstring name_;
  AssetList assets_;
  mutable std::mutex sequenceLock_;
  std::shared_ptr<EditorSequence> sequence_;
  ProjectSettings settings_;
};

}  // namespace kavo::project
