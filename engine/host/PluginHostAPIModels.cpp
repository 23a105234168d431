// 3D models for plug-ins that draw a model layer's geometry themselves: its
// geometry batches (the project's own vertex data), its materials, and where
// the renderer places every batch at a time.
//
// Each callback counts when handed a null array and fills when handed one.
// The filling call has no capacity: it writes exactly the records the
// counting call of the same plug-in call saw (kept on the host record), so a
// model changed in between never overruns the plug-in's array. A filling
// call without a matching counting call writes what it finds, as plug-ins
// that size their array some other way expect.
//
// Every failure answers 0 and writes nothing; nothing is thrown past here.
#include "engine/host/PluginHostAPI.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/pluginfile/RenderContextType.h"
#include "engine/util/ShiftedTime.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "sdk/kavo/KavoSceneRecords.h"
#include "siblings/project/assets/GeometryBatch.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

namespace {

using Snapshot = ModelQuerySnapshot;

// The model layer a callback names in the effect's composition; empty for
// anything else (no effect instance, no composition, no layer, another kind).
struct ModelLayerOfCall {
  std::shared_ptr<project::Project> project;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::Model3DLayer> layer;
};

ModelLayerOfCall FindModelLayer(KavoHost* h, const char* reference) {
  ModelLayerOfCall found;
  if (!h || !dynamic_cast<project::EffectInstance*>(h->instance)) return found;
  const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
  if (timeline.status != 0 || !timeline.composition || !timeline.project) return found;
  const auto layer = timeline.composition->FindLayerByID(ParseLayerReference(reference).id);
  if (!layer || layer->Kind() != project::LayerKindModel3D) return found;
  found.layer = std::dynamic_pointer_cast<project::Model3DLayer>(layer);
  if (!found.layer) return found;
  found.project = timeline.project;
  found.composition = timeline.composition;
  return found;
}

// The models the layer shows, in the layer's order (a snapshot of its list).
std::vector<std::shared_ptr<project::Model3DAsset>> ModelsOf(const project::Model3DLayer& layer) {
  std::vector<std::shared_ptr<project::Model3DAsset>> models;
  for (const auto& instance : layer.Model3DAssetInstances())
    if (instance && instance->Model()) models.push_back(instance->Model());
  return models;
}

void FillBatches(const project::Model3DLayer& layer, Snapshot& snapshot) {
  for (const auto& model : ModelsOf(layer)) {
    for (const auto& batch : model->GeometryBatches()) {
      tag3DModelGeometry record{};
      if (batch) {
        record.data = batch->Data();
        record.vertexCount = batch->VertexCount();
        record.stride = batch->Stride();
        record.positionOffset = batch->OffsetToPositionData();
        record.textureCoordOffset = batch->OffsetToTextureCoordData();
        record.tangentOffset = batch->OffsetToTangentData();
        record.normalOffset = batch->OffsetToNormalData();
        record.faceCount = batch->FaceCount();
        record.materialIndex = batch->MaterialIndex();
        snapshot.keepAlive.push_back(batch);
      }
      snapshot.batches.push_back(record);
    }
  }
}

void FillMaterials(const project::Model3DLayer& layer, bool linear, Snapshot& snapshot) {
  auto colour = [linear](const project::KavoColor& c, float (&out)[4]) {
    out[0] = c.R(linear);
    out[1] = c.G(linear);
    out[2] = c.B(linear);
    out[3] = c.A();
  };
  for (const auto& model : ModelsOf(layer)) {
    for (const auto& material : model->Materials()) {
      tag3DModelMateiral record{};
      if (material) {
        colour(material->DiffuseColor(), record.diffuse);
        colour(material->SpecularColor(), record.specular);
        colour(material->AmbientColor(), record.ambient);
        colour(material->EmissiveColor(), record.emissive);
        record.shininess = material->Shininess();
        record.diffuseReflectivity = material->DiffuseReflectivity();
        record.specularReflectivity = material->SpecularReflectivity();
        record.opacity = material->Opacity();
        record.semiTransparent = material->IsSemiTransparent() ? 1 : 0;
        // The host record keeps the UTF-16 copies alive for the whole call.
        const auto map0 = material->TextureMapFilenameUtf16(project::Model3DMaterial::DiffuseMap);
        const auto map1 = material->TextureMapFilenameUtf16(project::Model3DMaterial::SpecularMap);
        record.textureMap0 = map0->c_str();
        record.textureMap1 = map1->c_str();
        snapshot.keepAlive.push_back(map0);
        snapshot.keepAlive.push_back(map1);
      }
      snapshot.materials.push_back(record);
    }
  }
}

// The renderer the plug-in hands back in its render context; only the four
// render variants carry one, in their first field.
lumo::lib::Renderer* RendererOfContext(const KavoHost* h, const void* rc) {
  const int32_t type = h->renderContextType;
  if (!rc || type < RenderContext2D || type > RenderContextAudioTransition) return nullptr;
  void* slot = *static_cast<void* const*>(rc);
  return slot ? *static_cast<lumo::lib::Renderer* const*>(slot) : nullptr;
}

// False when nothing is drawn: then nothing is written either.
bool FillInstances(KavoHost* h, void* rc, const ModelLayerOfCall& found, int time, Snapshot& snapshot) {
  lumo::lib::Renderer* renderer = RendererOfContext(h, rc);
  if (!renderer) return false;
  // A composition without frames has no frame to ask for.
  const double msPerFrame = found.composition->Settings().MsPerFrame();
  if (!(msPerFrame > 0.0)) return false;
  const double rounded = static_cast<double>(time) / msPerFrame + 0.5;
  if (!(std::fabs(rounded) < 2147483647.0)) return false;
  const int64_t frames = static_cast<int64_t>(static_cast<int32_t>(rounded)) - found.layer->StartFrame();
  if (frames < std::numeric_limits<int32_t>::min() || frames > std::numeric_limits<int32_t>::max()) return false;

  std::vector<lumo::lib::Model3DBatchInstanceList> groups;
  if (!renderer->CollectModel3DBatchInstances(found.layer->ID(), static_cast<int32_t>(frames), found.layer,
                                              found.composition, groups))
    return false;

  // The compositions that embed the effect's one, innermost first; each
  // entry placed at its own time.
  lumo::lib::Matrix4 embedding;
  int t = time;
  for (auto entry = h->layerChain.rbegin(); entry != h->layerChain.rend(); ++entry) {
    const auto embedder = entry->lock();
    if (!embedder) break;
    embedding = embedder->OwnTransformationAtTime(t, *found.project, true, true) * embedding;
    t = ShiftedTime(t, embedder->StartTime(found.project->Assets()));
  }

  int64_t before = 0;
  for (const auto& group : groups) {
    for (const auto& instance : group) {
      tag3DModelGeometryInstance record{};
      record.index = static_cast<int32_t>(static_cast<int64_t>(instance.batchIndex) + before);
      const lumo::lib::Matrix4 world = embedding * instance.matrix;
      std::memcpy(record.matrix, world.Data(), sizeof record.matrix);
      snapshot.instances.push_back(record);
    }
    before += static_cast<int64_t>(group.size());
  }
  return true;
}

template <class Record>
int WriteRecords(const std::vector<Record>& records, Record* out) {
  if (records.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  if (out && !records.empty()) std::memcpy(out, records.data(), records.size() * sizeof(Record));
  return static_cast<int>(records.size());
}

const std::vector<tag3DModelGeometry>& RecordsOf(const Snapshot& s, const tag3DModelGeometry*) { return s.batches; }
const std::vector<tag3DModelMateiral>& RecordsOf(const Snapshot& s, const tag3DModelMateiral*) { return s.materials; }
const std::vector<tag3DModelGeometryInstance>& RecordsOf(const Snapshot& s, const tag3DModelGeometryInstance*) {
  return s.instances;
}

// The counting call takes a snapshot and keeps it; the filling call writes
// the kept one of the same key, or takes (and keeps) its own when there is
// none.
// `take` fills a snapshot and answers false when the call fails.
template <class Record, class Take>
int AnswerModelQuery(KavoHost* h, Snapshot::Callback callback, const char* layer, int time, Record* out,
                     Take&& take) {
  if (!h) return 0;
  const std::string reference = layer ? layer : "";
  const std::thread::id thread = std::this_thread::get_id();
  auto matches = [&](const Snapshot& s) {
    return s.callback == callback && s.thread == thread && s.layer == reference && s.time == time;
  };
  if (out) {
    std::lock_guard<std::mutex> lock(h->modelQueriesLock);
    for (const Snapshot& kept : h->modelQueries)
      if (matches(kept)) return WriteRecords(RecordsOf(kept, out), out);
  }
  Snapshot fresh;
  fresh.callback = callback;
  fresh.thread = thread;
  fresh.layer = reference;
  fresh.time = time;
  if (!take(fresh)) return 0;
  const int count = WriteRecords(RecordsOf(fresh, out), out);
  // Kept also after a filling call: what the records point into stays alive
  // until the plug-in call ends.
  if (count > 0) {
    std::lock_guard<std::mutex> lock(h->modelQueriesLock);
    bool replaced = false;
    for (Snapshot& kept : h->modelQueries)
      if (matches(kept)) {
        kept = std::move(fresh);
        replaced = true;
        break;
      }
    if (!replaced) h->modelQueries.push_back(std::move(fresh));
  }
  return count;
}

}  // namespace

int PluginHostAPI::Get3DModelGeometryBatches(KavoHost* h, const char* layer, int, tag3DModelGeometry* batches) {
  return hostapi::Guarded(0, [&] {
    return AnswerModelQuery(h, Snapshot::GeometryBatches, layer, 0, batches, [&](Snapshot& snapshot) {
      const ModelLayerOfCall found = FindModelLayer(h, layer);
      if (!found.layer) return false;
      FillBatches(*found.layer, snapshot);
      return true;
    });
  });
}

int PluginHostAPI::Get3DModelMaterials(KavoHost* h, const char* layer, int, tag3DModelMateiral* materials) {
  return hostapi::Guarded(0, [&] {
    return AnswerModelQuery(h, Snapshot::Materials, layer, 0, materials, [&](Snapshot& snapshot) {
      const ModelLayerOfCall found = FindModelLayer(h, layer);
      if (!found.layer) return false;
      FillMaterials(*found.layer, found.project->Settings().UseLinearColor(), snapshot);
      return true;
    });
  });
}

int PluginHostAPI::Get3DModelBatchesInstances(KavoHost* h, void* rc, const char* layer, int time,
                                              tag3DModelGeometryInstance* instances) {
  return hostapi::Guarded(0, [&] {
    return AnswerModelQuery(h, Snapshot::BatchesInstances, layer, time, instances, [&](Snapshot& snapshot) {
      const ModelLayerOfCall found = FindModelLayer(h, layer);
      return found.layer && FillInstances(h, rc, found, time, snapshot);
    });
  });
}

}  // namespace kavo::pendrel
