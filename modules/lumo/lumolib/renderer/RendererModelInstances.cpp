// Where the batches of a model layer are drawn, for plug-ins that draw the
// model's geometry themselves.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {

void AppendBatchInstances(Model3DBatchInstanceList& list, const std::shared_ptr<Model3DRenderGroupNode>& node) {
  if (!node) return;
  // A node keeps one matrix even without batches; a short matrix list would
  // be the preparation's fault, so such batches are left out, not guessed.
  const size_t count = std::min(node->batchIndices.size(), node->batchMatrices.size());
  for (size_t k = 0; k < count; ++k) list.push_back(Model3DBatchInstance{node->batchIndices[k], node->batchMatrices[k]});
  for (const auto& child : node->children) AppendBatchInstances(list, child);
}

bool Renderer::CollectModel3DBatchInstances(const zytl::ZyID& layer, int32_t frame,
                                            const std::shared_ptr<kavo::project::AbstractLayer>& knownLayer,
                                            const std::shared_ptr<kavo::project::CompositionAsset>& knownComposition,
                                            std::vector<Model3DBatchInstanceList>& out) {
  std::shared_ptr<TriangleList> list;
  if (modelLayerListHook_) {
    list = modelLayerListHook_(layer, frame);
  } else {
    RenderedLayer rendered;
    if (!RenderLayer(layer, frame, rendered, false, knownLayer, knownComposition)) return false;
    list = rendered.list;
  }
  const std::shared_ptr<AbstractMaterial> material = list ? list->Material() : nullptr;
  if (!material || material->Kind() != MaterialKind_Model3D) return false;
  const auto* model = dynamic_cast<const Model3DLayerMaterial*>(material.get());
  if (!model) return false;

  // Built aside so that a throw leaves `out` as it was.
  std::vector<Model3DBatchInstanceList> found;
  found.reserve(model->OwnGroups().size());
  for (const auto& group : model->OwnGroups()) {
    Model3DBatchInstanceList instances;
    if (group) AppendBatchInstances(instances, group->root);
    found.push_back(std::move(instances));
  }
  for (auto& instances : found) out.push_back(std::move(instances));
  return true;
}

}  // namespace kavo::lumo::lib
