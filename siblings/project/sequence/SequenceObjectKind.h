#pragma once
// What a clip of the editor sequence is and what it carries.
namespace kavo::project {

enum SequenceObjectKind : int {
  SequenceObjectAsset = 0,  // plays a source asset
  SequenceObjectText = 1,   // shows a text box
};

enum SequenceMediaType : int {
  SequenceMediaVideo = 0,
  SequenceMediaAudio = 1,
};

}  // namespace kavo::project
