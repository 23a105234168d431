// The import process's answer read back from any bytes: an asset it gives
// must be whole (vertices in threes, finite, material and group indexes
// inside their lists, maps with pixels within the picture limit).
#include <cmath>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/Model3DWire.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

void CheckGroup(const Model3DGroup& group, size_t batches, int depth) {
  FUZZ_CHECK(depth <= Model3DFileImporter::kMaxNodeDepth + 2);
  for (uint64_t index : group.GeometryBatches()) FUZZ_CHECK(index < batches);
  for (const auto& child : group.ChildGroups()) CheckGroup(*child, batches, depth + 1);
}

}  // namespace

PENDREL_FUZZ_TARGET(model_wire) {
  std::string error;
  const auto asset = ReadModel3DWire(data, size, Model3DImportOptions(), &error);
  if (!asset) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(!asset->Materials().empty());
  for (const auto& batch : asset->GeometryBatches()) {
    FUZZ_CHECK(batch && batch->VertexCount() % 3 == 0);
    FUZZ_CHECK(batch->MaterialIndex() >= 0 && static_cast<size_t>(batch->MaterialIndex()) < asset->Materials().size());
    for (float v : batch->FloatData()) FUZZ_CHECK(std::isfinite(v));
  }
  for (const auto& material : asset->Materials())
    for (int kind = 0; kind < Model3DMaterial::kTextureMapCount; ++kind)
      if (const auto& map = material->EmbeddedMap(kind)) {
        const auto pixels = map->GetPixels(map->PixelChannelDataType(), 0, 0, false);
        FUZZ_CHECK(pixels.status == ImagePixels_Read && pixels.width > 0 && pixels.height > 0);
        FUZZ_CHECK(int64_t{pixels.rowBytes} * pixels.height <= pixels.byteSize);
      }
  FUZZ_CHECK(asset->RootGroup());
  CheckGroup(*asset->RootGroup(), asset->GeometryBatches().size(), 0);
  // What it reads it writes again, and reads the same.
  std::string bytes;
  FUZZ_CHECK(WriteModel3DWire(*asset, [&](const void* b, size_t n) {
    bytes.append(static_cast<const char*>(b), n);
    return true;
  }));
  const auto again = ReadModel3DWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     Model3DImportOptions(), &error);
  FUZZ_CHECK(again && again->GeometryBatches().size() == asset->GeometryBatches().size());
  return 0;
}
