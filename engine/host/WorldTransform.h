#pragma once
// Where a layer or a sequence clip stands in the world, as the host callbacks
// report it to plug-ins: the project's own transformation of the object, the
// rules that keep a behaviour effect from asking for a transformation that
// depends on itself, the layers that embed the effect's composition (the
// host record's layer chain) and camera-facing layers.
//
// Times are milliseconds of the calling effect's composition (or of the
// editor sequence for clips). Project-library errors (a parenting-chain
// picker whose value is no identifier) are thrown; callbacks catch them.
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"

struct KavoHost;

namespace kavo::project {
class AbstractLayer;
class AbstractPluginInstance;
class CompositionAsset;
class EditorSequence;
class Project;
class VisualObject;
}  // namespace kavo::project

namespace kavo::pendrel::hostapi {

// The transformation of `layer` of `composition` at `time`, with the
// layer's `width` x `height` for a camera-facing turn. `includeOrigin` and
// `parentBehaviors` are the project's world-transformation options;
// `stopEffect` leaves out the layer's behaviour effects from that one on
// (a behaviour effect asking for its own layer outside a custom
// user-interface call sets it to itself). Writes 16 floats and answers
// true; answers false with the identity when the transformation depends on
// the calling behaviour effect's layer or cannot be computed here.
bool LayerWorldTransform(KavoHost* h, const project::Project& project,
                         const std::shared_ptr<project::CompositionAsset>& composition,
                         const std::shared_ptr<project::AbstractLayer>& layer, project::AbstractPluginInstance* effect,
                         int time, float* out, int width, int height, bool includeOrigin, zytl::ZyID& stopEffect,
                         bool parentBehaviors);

// The same for a visual clip of the editor sequence.
bool SequenceObjectWorldTransform(KavoHost* h, const project::Project& project,
                                  const std::shared_ptr<project::VisualObject>& clip,
                                  project::AbstractPluginInstance* effect, int time, float* out, bool includeOrigin,
                                  zytl::ZyID& stopEffect);

// True when `queried`'s transformation depends on `effectLayer`: through
// layer parenting, or through the parenting-chain layer pickers (read at
// time 0) of the behaviour effects along the way. `visited` collects the
// layers followed, so each is followed once.
bool TransformDependsOnEffectLayer(std::vector<zytl::ZyID>& visited, const project::Project& project,
                                   const std::shared_ptr<project::CompositionAsset>& composition,
                                   const zytl::ZyID& effectLayer, const zytl::ZyID& queried);

// The same for clips of the editor sequence.
bool SequenceTransformDependsOnEffectObject(std::vector<zytl::ZyID>& visited, const project::Project& project,
                                            const std::shared_ptr<project::EditorSequence>& sequence,
                                            const zytl::ZyID& effectClip, const zytl::ZyID& queried);

// True when `layer` belongs to `composition`.
bool LayerInComposition(const project::AbstractLayer& layer, const project::CompositionAsset& composition);

}  // namespace kavo::pendrel::hostapi
