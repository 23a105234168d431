/*
 * Computes the 4x4 world matrix of a composition layer or an editor-sequence clip for a plug-in
 * callback and writes it as 16 floats. Both entry points move the caller's time into the object's
 * local time and read the project's own world transformation. When the caller is a behaviour
 * effect asking about another object, that object is first rejected if its transformation leads
 * back to the effect's carrier, and the result is made relative to the object's origin. A
 * behaviour effect asking about its own carrier leaves itself out through stopEffect instead. For
 * layers, the embedding layers of the host's layer chain are prepended, and a camera-facing 3D
 * layer is turned toward its composition's active camera.
 */
#include "engine/host/WorldTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/host/KavoHost.h"
#include "engine/util/ShiftedTime.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/Rotations.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/TransformationHelper.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::hostapi {

namespace {

using project::Matrix4;

void Write(const Matrix4& m, float* out) {
  // A null buffer is allowed, so a caller can ask only for the true/false answer.
  if (out) std::memcpy(out, m.Data(), 16 * sizeof(float));
}

bool Fail(float* out) {
  // On failure a default-constructed matrix is written, so the caller's buffer never keeps data
  // from an earlier call.
  Write(Matrix4(), out);
  return false;
}

bool IsBehaviorEffect(const project::AbstractPluginInstance* effect) {
  if (!effect) return false;
  const auto plugin = effect->Plugin();
  // A null effect, or one without a plugin, counts as no behaviour, so such callers skip both the
  // dependency check and the stop effect.
  return plugin && plugin->Type() == project::AbstractPlugin::TypeBehavior;
}

// The layer or clip that carries the effect; null when it names none.
zytl::ZyID CarrierOf(const project::AbstractPluginInstance* effect) {
  const auto* placed = dynamic_cast<const project::EffectInstance*>(effect);
  // Only an EffectInstance names a parent; for any other instance the null ID differs from a
  // non-null object ID, so the effect is treated as asking about another object.
  return placed ? placed->ParentID() : zytl::ZyID();
}

// A behaviour effect that is asked about its own object reports it without
// itself (and the effects after it), except during custom user-interface
// calls, where the caller's stop effect stands.
void StopBeforeOwnEffect(const KavoHost* h, const project::AbstractPluginInstance* effect, zytl::ZyID& stopEffect) {
  // A stop effect the caller already set is kept; `effect` is non-null here because
  // IsBehaviorEffect returned true.
  if (stopEffect.IsNull() && !(h && h->inCustomUI)) stopEffect = effect->ID();
}

double Determinant(const Matrix4& m) {
  // Laplace expansion over the 2x2 minors of the first two and last two rows.
  auto a = [&](int r, int c) { return static_cast<double>(m(r, c)); };
  // Each 2x2 minor is computed in double precision. For the identity, s0 = 1 and c5 = 1 while
  // every other term is 0, so the result is 1.
  const double s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
  const double s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
  const double s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
  const double s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
  const double s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
  const double s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
  const double c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
  const double c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
  const double c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
  const double c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
  const double c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
  const double c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// The inverse, or nothing for a matrix that has none (the plain inverse
// would fill the result with infinities and NaNs).
std::optional<Matrix4> Inverse(const Matrix4& m) {
  const double det = Determinant(m);
  // The cut-off is absolute. A uniform scale of 1e-4 gives det = 1e-12 and passes; a scale of 1e-5
  // gives 1e-15 and yields nothing, as does a zero scale.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  Matrix4 inverse = m;
  inverse.Invert();
  // Invert can still overflow to non-finite entries when the determinant passes, so each entry is
  // checked as well.
  for (int k = 0; k < 16; ++k)
    if (!std::isfinite(inverse[k])) return std::nullopt;
  return inverse;
}

// The turn that makes a camera-facing layer face `camera`: its normal along
// the camera's view direction, its up toward the camera's up, about the
// centre of its w x h picture. The camera is evaluated at its own time.
Matrix4 CameraFacingTurn(const project::Project& project, const project::CompositionAsset& composition,
                         const project::CameraLayer& camera, int time, const Matrix4& world, int width, int height) {
  using lumo::lib::Point3;
  using lumo::lib::Vector3;
  // The camera may start at a different time than the layer, so it is evaluated at the composition
  // time shifted by its own start.
  const int own = ShiftedTime(time, -static_cast<int64_t>(camera.StartTime(project.Assets())));
  // Negative composition sizes are clamped to 0 before the unsigned cast, so they cannot wrap to
  // huge values.
  const auto view = lumo::lib::Camera::ConstructFromCameraLayer(
      static_cast<uint32_t>(std::max(0, composition.Width())), static_cast<uint32_t>(std::max(0, composition.Height())),
      1.0f, camera, project, own);
  const Matrix4& eye = view->FrustumRef().EyeMatrix();
  // The turn pivots about the picture's centre in world space; for a 200 x 100 layer that is the
  // local point (100, 50, 0).
  const Point3 centre =
      world.TransformPoint(Point3{0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height), 0.0f});
  // The layer's normal (local +z) and up (local y) are aligned with the camera's forward (eye -z)
  // and up (eye +y).
  const Vector3 zAxis = lumo::lib::TransformDirection(world, Vector3{0.0f, 0.0f, 1.0f});
  const Vector3 yAxis = lumo::lib::TransformDirection(world, Vector3{0.0f, 1.0f, 0.0f});
  const Vector3 up = lumo::lib::TransformDirection(eye, Vector3{0.0f, 1.0f, 0.0f});
  const Vector3 right = lumo::lib::TransformDirection(eye, Vector3{1.0f, 0.0f, 0.0f});
  const Vector3 forward = lumo::lib::TransformDirection(eye, Vector3{0.0f, 0.0f, -1.0f});
  return lumo::lib::MakeOrientationMatrix(centre, zAxis, yAxis, view->FrustumRef().Position(), forward, right, up, 0,
                                          1);
}

// Calls `follow` with each object that the parenting-chain layer pickers of
// `effects` name, read at time 0 (the picks are part of the setup, not of
// the animation), until it answers true.
template <class Follow>
bool AnyPick(const project::EffectList& effects, Follow&& follow) {
  for (const auto& effect : effects) {
    // Null and disabled effects are skipped, and only behaviour plugins can list pickers.
    if (!effect || !effect->IsEnabled()) continue;
    const auto plugin = std::dynamic_pointer_cast<project::AbstractPluginBehavior>(effect->Plugin());
    if (!plugin || !effect->Properties()) continue;
    for (const char* name : plugin->ParentingChainLayerPickers()) {
      // Null picker names are skipped, and the first true answer ends the whole scan. A picker
      // value that is not an identifier throws out of here.
      if (name && follow(project::ValueAtTimeAs<zytl::ZyID>(*effect->Properties(), name, 0))) return true;
    }
  }
  return false;
}

bool Contains(const std::vector<zytl::ZyID>& list, const zytl::ZyID& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

bool LayerInComposition(const project::AbstractLayer& layer, const project::CompositionAsset& composition) {
  return layer.ParentCompositionID() == composition.ID();
}

bool LayerWorldTransform(KavoHost* h, const project::Project& project,
                         const std::shared_ptr<project::CompositionAsset>& composition,
                         const std::shared_ptr<project::AbstractLayer>& layer, project::AbstractPluginInstance* effect,
                         int time, float* out, int width, int height, bool includeOrigin, zytl::ZyID& stopEffect,
                         bool parentBehaviors) {
  if (!layer) return Fail(out);
  const project::AssetList& assets = project.Assets();
  const int start = layer->StartTime(assets);
  // All of the layer's own matrices below are read at this local time.
  const int local = ShiftedTime(time, -static_cast<int64_t>(start));

  const bool behavior = IsBehaviorEffect(effect);
  const zytl::ZyID effectLayer = behavior ? CarrierOf(effect) : zytl::ZyID();
  const bool otherLayer = behavior && layer->ID() != effectLayer;
  if (otherLayer) {
    std::vector<zytl::ZyID> visited;
    // Each query starts a fresh visited list; on a dependency the identity is reported rather than
    // a matrix that would ask the effect about itself.
    if (TransformDependsOnEffectLayer(visited, project, composition, effectLayer, layer->ID())) return Fail(out);
  } else if (behavior) {
    StopBeforeOwnEffect(h, effect, stopEffect);
  }

  Matrix4 world = layer->WorldTransformationAtTime(local, project, true, includeOrigin, stopEffect, parentBehaviors);
  if (otherLayer) {
    // Relative to the layer's origin.
    const std::optional<Matrix4> inverse = Inverse(layer->OriginTransformationAtTime(local, project));
    if (!inverse) return Fail(out);
    // The origin's inverse is applied, so the result leaves out the queried layer's own origin.
    world *= *inverse;
  }

  // The compositions that embed the effect's one, innermost (the chain's
  // last entry) first; each entry is placed at its own time.
  if (h) {
    Matrix4 embedding;
    // The embedders' transformations are applied only after the chain reaches the composition that
    // holds the layer. Until then, each entry only checks whether its parent composition is that
    // one.
    bool inComposition = composition && LayerInComposition(*layer, *composition);
    // Converted back to the time of the layer's composition, from which each outer entry's time is
    // derived.
    int entryTime = ShiftedTime(local, start);
    for (auto entry = h->layerChain.rbegin(); entry != h->layerChain.rend(); ++entry) {
      const std::shared_ptr<project::AbstractLayer> embedder = entry->lock();
      // An expired entry stops the walk; the matrices gathered so far still apply.
      if (!embedder) break;
      if (inComposition) {
        // Outer embedders end up on the left, so the innermost one is applied to the layer first.
        embedding = embedder->OwnTransformationAtTime(entryTime, project, true, true) * embedding;
      } else if (const auto outer = embedder->ParentComposition()) {
        inComposition = LayerInComposition(*layer, *outer);
      }
      // For example, with local 100 and a layer start of 50, the entry time is 150; an embedder
      // that starts at 200 passes 350 to the next entry.
      entryTime = ShiftedTime(entryTime, embedder->StartTime(assets));
    }
    world = embedding * world;
  }

  // The camera comes from the layer's own parent composition, not from `composition`, and its
  // active camera is chosen by the frame that `time` falls in.
  if (layer->Is3D() && layer->OrientationMode() == project::OrientationFacingCamera) {
    if (const auto own = layer->ParentComposition()) {
      const auto& settings = own->Settings();
      const int frame = settings.TimeToFrame(static_cast<double>(time));
      if (const auto camera = own->ActiveCameraLayer(frame)) {
        // The turn is prepended after the embedding, so it acts on the already-embedded world
        // matrix.
        world = CameraFacingTurn(project, *own, *camera, time, world, width, height) * world;
      }
    }
  }

  Write(world, out);
  return true;
}

bool SequenceObjectWorldTransform(KavoHost* h, const project::Project& project,
                                  const std::shared_ptr<project::VisualObject>& clip,
                                  project::AbstractPluginInstance* effect, int time, float* out, bool includeOrigin,
                                  zytl::ZyID& stopEffect) {
  if (!clip) return Fail(out);
  // Clip time is shifted only by the clip's own start; sequences have no embedding chain or
  // camera-facing step.
  const int local = ShiftedTime(time, -static_cast<int64_t>(clip->StartTime()));

  const bool behavior = IsBehaviorEffect(effect);
  const zytl::ZyID effectClip = behavior ? CarrierOf(effect) : zytl::ZyID();
  const bool otherClip = behavior && clip->ID() != effectClip;
  if (otherClip) {
    std::vector<zytl::ZyID> visited;
    // As for layers, a clip whose transformation leads back to the effect's clip reports the
    // identity.
    if (SequenceTransformDependsOnEffectObject(visited, project, clip->Sequence(), effectClip, clip->ID()))
      return Fail(out);
  } else if (behavior) {
    StopBeforeOwnEffect(h, effect, stopEffect);
  }

  Matrix4 world = clip->WorldTransformationAtTime(project, local, includeOrigin, stopEffect);
  if (otherClip) {
    const std::optional<Matrix4> inverse = Inverse(clip->OriginTransformationAtTime(project, local));
    if (!inverse) return Fail(out);
    // The clip's origin is left out when another clip is queried.
    world *= *inverse;
  }
  Write(world, out);
  return true;
}

bool TransformDependsOnEffectLayer(std::vector<zytl::ZyID>& visited, const project::Project& project,
                                   const std::shared_ptr<project::CompositionAsset>& composition,
                                   const zytl::ZyID& effectLayer, const zytl::ZyID& queried) {
  // A pick of the effect's layer itself is the shortest chain back to it:
  // following it would ask the effect for its own layer again, without end.
  if (!queried.IsNull() && queried == effectLayer) return true;
  // TargetLayerIsAncestor fills `chain` with the layers it walks; those layers' picks are then
  // followed too.
  std::vector<zytl::ZyID> chain;
  if (project::TransformationHelper::TargetLayerIsAncestor(project, composition, chain, effectLayer, queried, {}, {},
                                                           false))
    return true;
  // The walked layers are recorded so that later picks pointing at them are not followed again.
  visited.insert(visited.end(), chain.begin(), chain.end());
  // Without a composition no layer can be looked up, so only the parenting check above applies.
  if (!composition) return false;
  for (const zytl::ZyID& id : chain) {
    if (id.IsNull()) continue;
    const auto layer = composition->FindLayerByID(id);
    if (!layer) continue;
    // Each pick not yet visited is followed depth-first; a pick found to depend on the effect's
    // layer ends the search with true.
    if (AnyPick(layer->BehaviorEffects(), [&](const zytl::ZyID& picked) {
          return !Contains(visited, picked) &&
                 TransformDependsOnEffectLayer(visited, project, composition, effectLayer, picked);
        }))
      return true;
  }
  return false;
}

bool SequenceTransformDependsOnEffectObject(std::vector<zytl::ZyID>& visited, const project::Project& project,
                                            const std::shared_ptr<project::EditorSequence>& sequence,
                                            const zytl::ZyID& effectClip, const zytl::ZyID& queried) {
  if (queried == effectClip) return true;
  // The clip is recorded before its picks are read, so a pick chain that loops back to it stops
  // here.
  visited.push_back(queried);
  if (queried.IsNull() || !sequence) return false;
  const auto clip = sequence->FindVisualObjectByID(queried);
  if (!clip) return false;
  // Only picks of the clip's enabled behaviour effects are followed, each at most once per query.
  return AnyPick(clip->BehaviorEffects(), [&](const zytl::ZyID& picked) {
    return !Contains(visited, picked) &&
           SequenceTransformDependsOnEffectObject(visited, project, sequence, effectClip, picked);
  });
}

}  // namespace kavo::pendrel::hostapi
