#pragma once
// The project's editor sequence: picture clips and sound clips on one
// timeline with its own settings. It is no asset: its identifier names no
// entry of the asset list.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/sequence/AudioObject.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/SequenceRenderSettings.h"

namespace kavo::project {

class EditorSequence : public std::enable_shared_from_this<EditorSequence> {
 public:
  explicit EditorSequence(const AudioVideoSettings& settings, std::wstring name = L"Sequence");
  // Copies settings and shares the clips.
  EditorSequence(const EditorSequence& other);
  EditorSequence& operator=(const EditorSequence&) = delete;

  static std::shared_ptr<EditorSequence> Create(const AudioVideoSettings& settings, std::wstring name = L"Sequence");

  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }
  const AudioVideoSettings& Settings() const { return settings_; }
  AudioVideoSettings& Settings() { return settings_; }
  const SequenceRenderSettings& RenderSettings() const { return renderSettings_; }
  SequenceRenderSettings& RenderSettings() { return renderSettings_; }

  int CurrentTimeIndicator() const { return currentTimeIndicator_; }
  void SetCurrentTimeIndicator(int frame) { currentTimeIndicator_ = frame; }

  // Snapshots in the order the clips were added.
  std::vector<std::shared_ptr<VisualObject>> VisualObjects() const;
  std::vector<std::shared_ptr<AudioObject>> AudioObjects() const;
  // Empty for the null identifier or a clip that is not here.
  std::shared_ptr<VisualObject> FindVisualObjectByID(const zytl::ZyID& id) const;
  std::shared_ptr<AudioObject> FindAudioObjectByID(const zytl::ZyID& id) const;

  // Refuse a null clip, one already here and one of another sequence.
  bool AddVisualObject(const std::shared_ptr<VisualObject>& clip);
  bool AddAudioObject(const std::shared_ptr<AudioObject>& clip);
  bool RemoveObject(const zytl::ZyID& id);

 private:
  bool Adopt(AbstractSequenceObject& clip);

  zytl::ZyID id_;
  std::wstring name_;
  SequenceRenderSettings renderSettings_;
  AudioVideoSettings settings_;
  int currentTimeIndicator_ = 0;
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<VisualObject>> visual_;
  std::vector<std::shared_ptr<AudioObject>> audio_;
};

}  // namespace kavo::project
