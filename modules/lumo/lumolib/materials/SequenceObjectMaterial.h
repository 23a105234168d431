#pragma once
// The material of an object of the editor sequence (a clip on the
// application's timeline), for a plug-in's request of that object: asset
// clips by their asset's kind, text objects by their text box.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class EditorSequence;
class Project;
class VisualObject;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class MaterialFactoryContext;

// The object's material on a flat quad placed by its world transform (asset
// clips centred in the sequence), faded by its opacity and its enabled
// behaviour effects, with one placement per motion-blur sample when the
// object, the settings and the sequence all blur. The missing-media
// material stands in for media that is unavailable (reason 0) or does not
// cover `frame` (reason 1, transparent). `frame` counts in the sequence;
// `counter` numbers the lists in draw order and grows by one.
std::shared_ptr<TriangleList> CreateMaterialForSequenceObject(
    const std::shared_ptr<kavo::project::VisualObject>& object,
    const std::shared_ptr<kavo::project::EditorSequence>& sequence,
    const std::shared_ptr<kavo::project::Project>& project, int32_t frame, Renderer* renderer,
    MaterialFactoryContext* context, int32_t& counter, bool materialOption);

// The material alone, its masks built for the sample times first..last
// (ms relative to the object); none for unavailable media without a proxy,
// for text objects while there is no text-box material, and other kinds.
std::shared_ptr<AbstractMaterial> CreateSequenceObjectMaterial(
    const std::shared_ptr<kavo::project::VisualObject>& object,
    const std::shared_ptr<kavo::project::EditorSequence>& sequence,
    const std::shared_ptr<kavo::project::Project>& project, double frameRate, int32_t frame, int32_t first,
    int32_t last, Renderer* renderer, MaterialFactoryContext* context, const NestingChain& nesting);

// 0 media unavailable, 1 `frame` outside the media, 3 inside (text objects
// by their maximum length; -1 lengths are always inside).
int32_t SequenceObjectMediaFrameStatus(Renderer* renderer, const kavo::project::VisualObject& object,
                                       const kavo::project::EditorSequence& sequence,
                                       const kavo::project::Project& project, int32_t frame, bool materialOption);

// Appends one world matrix per motion-blur sample time of the object at
// `frame`; nothing without a renderer.
void BuildSequenceObjectTransforms(Renderer* renderer, const kavo::project::VisualObject& object,
                                   const kavo::project::EditorSequence& sequence,
                                   const kavo::project::Project& project, int32_t frame, std::vector<Matrix4>& out);

// The sample window of the renderer's motion blur around relative time `t`
// (ms): first and last sample time and the step between samples.
struct SequenceSampleWindow {
  int32_t first = 0;
  int32_t last = 0;
  int32_t step = 1;
};
SequenceSampleWindow SequenceObjectSampleWindow(int32_t shutterAngle, int32_t shutterPhase, int32_t samples,
                                                int32_t t);

}  // namespace kavo::lumo::lib
