#pragma once
// A clip of the editor sequence that plays sound. Property: "volume" (dB).
#include "siblings/project/sequence/AbstractSequenceObject.h"

namespace kavo::project {

class AudioObject : public AbstractSequenceObject {
 public:
  int MediaType() const override { return SequenceMediaAudio; }

 protected:
  AudioObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
      : AbstractSequenceObject(id, std::move(name), startFrame, endFrame) {
    Properties()->CreateProperty("volume", 0.0f, PropertyValueRange(-96.0f, 24.0f));
  }
  AudioObject(const AudioObject& other) = default;
};

}  // namespace kavo::project
