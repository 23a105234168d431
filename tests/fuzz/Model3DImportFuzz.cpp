// The model import over any bytes, read as OBJ, PLY, glTF, STL, OFF, GLB or
// FBX (the first byte picks the reader, the rest is the file). What runs in
// our process is fuzzed with its coverage: the checks of the bytes before
// the reader gets them. Assimp's readers run in the import process, whose
// crash, loop or hunger for memory is a refusal here: a model it accepts,
// read back from its answer, must be well formed, with whole vertices,
// material indexes inside the material list, group batch indexes inside the
// batch list and finite boxes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/ModelFileChecks.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

void CheckGroup(const Model3DGroup& group, size_t batches, int depth) {
  FUZZ_CHECK(depth <= Model3DFileImporter::kMaxNodeDepth + 1);
  for (uint64_t index : group.GeometryBatches()) FUZZ_CHECK(index < batches);
  for (const auto& child : group.ChildGroups()) CheckGroup(*child, batches, depth + 1);
}

}  // namespace

PENDREL_FUZZ_TARGET(model3d_import) {
  if (size < 1) return 0;
  static const char* const kHints[] = {"obj", "ply", "gltf", "stl"};
  const std::string hint = (data[0] & 0x1E) == 0x1E ? "fbx"
                           : (data[0] & 0x10)        ? ((data[0] & 1) ? "glb" : "off")
                                                     : kHints[data[0] % 4];
  Model3DImportOptions options;
  options.SetNormalGenerationMode(data[0] / 4 % 4);
  const ModelFileReader read = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
    if (offset >= size - 1) return 0;
    const size_t n = std::min<uint64_t>(count, size - 1 - offset);
    std::memcpy(out, data + 1 + offset, n);
    return n;
  };
  std::string checked;
  if (!ModelFileChecksPass(data + 1, size - 1, size - 1, hint, read, &checked)) FUZZ_CHECK(!checked.empty());
  const auto asset = Model3DFileImporter::ImportMemory(data + 1, size - 1, hint, options);
  if (!asset) return 0;
  FUZZ_CHECK(!asset->Materials().empty());
  for (const auto& batch : asset->GeometryBatches()) {
    FUZZ_CHECK(batch);
    FUZZ_CHECK(batch->FloatData().size() % GeometryBatch::kFloatsPerVertex == 0);
    FUZZ_CHECK(batch->VertexCount() % 3 == 0);
    FUZZ_CHECK(batch->MaterialIndex() >= 0 && static_cast<size_t>(batch->MaterialIndex()) < asset->Materials().size());
    for (float v : batch->FloatData()) FUZZ_CHECK(std::isfinite(v));
  }
  // Embedded maps arrive decoded, within the picture size limit.
  for (const auto& material : asset->Materials())
    for (int kind = 0; kind < Model3DMaterial::kTextureMapCount; ++kind)
      if (const auto& map = material->EmbeddedMap(kind)) {
        FUZZ_CHECK(map->Width() > 0 && map->Height() > 0);
        FUZZ_CHECK(int64_t{map->Width()} * map->Height() <= ImageAsset::kMaxPixelCount);
      }
  FUZZ_CHECK(asset->RootGroup());
  CheckGroup(*asset->RootGroup(), asset->GeometryBatches().size(), 0);
  return 0;
}
