/*
 * Turns an Assimp scene into a Model3DAsset. MakeAsset first builds the materials, sharing one
 * MapContext so that each embedded texture is decoded at most once. It then builds one geometry
 * batch per scene mesh, at the same index, so the node tree's mesh indices refer to batches
 * directly. Finally it mirrors the node tree into parallel group and transform-node trees. Callers
 * check PositionsFinite before MakeAsset and ExtentFits after it.
 */
#include "siblings/project/assets/AssimpSceneAsset.h"

#include <assimp/material.h>
#include <assimp/texture.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"

namespace kavo::project {

namespace {

// Texture coordinates, tangents, normals and colours that are no finite
// number are drawn as 0; a position that is none refuses the file
// (PositionsFinite) before any of this runs.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Flattens the mesh into an unindexed triangle list: three vertices per kept face, each as 11
// floats (position, first texture coordinate, tangent, normal).
std::shared_ptr<GeometryBatch> MakeBatch(const aiMesh& mesh, unsigned int materialCount, bool flip) {
  std::vector<float> data;
  // Reserves for every face being a triangle; skipped faces only leave capacity unused.
  data.reserve(static_cast<size_t>(mesh.mNumFaces) * 3 * GeometryBatch::kFloatsPerVertex);
  for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    // Anything other than a triangle that remains after triangulation and the removal of points
    // and lines is dropped.
    if (face.mNumIndices != 3) continue;
    bool inRange = true;
    for (unsigned int k = 0; k < 3; ++k) inRange = inRange && face.mIndices[k] < mesh.mNumVertices;
    // A face with any index past the vertex array is dropped whole rather than read out of bounds.
    if (!inRange) continue;
    for (unsigned int k = 0; k < 3; ++k) {
      const unsigned int i = face.mIndices[k];
      const aiVector3D& p = mesh.mVertices[i];
      const aiVector3D uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][i] : aiVector3D(0, 0, 0);
      // Without texture coordinates or tangents, the defaults are uv 0,0, tangent 1,0,0 and normal
      // 0,0,0.
      const aiVector3D t = mesh.HasTangentsAndBitangents() ? mesh.mTangents[i] : aiVector3D(1, 0, 0);
      aiVector3D n = mesh.HasNormals() ? mesh.mNormals[i] : aiVector3D(0, 0, 0);
      // Flipping negates only the normal; the tangent is kept.
      if (flip) n = -n;
      data.insert(data.end(), {Finite(p.x), Finite(p.y), Finite(p.z), Finite(uv.x), Finite(uv.y), Finite(t.x),
                               Finite(t.y), Finite(t.z), Finite(n.x), Finite(n.y), Finite(n.z)});
    }
  }
  // An out-of-range material index falls back to 0, which MakeAsset guarantees exists by always
  // having at least one material.
  const int material = mesh.mMaterialIndex < materialCount ? static_cast<int>(mesh.mMaterialIndex) : 0;
  auto batch = std::make_shared<GeometryBatch>(std::move(data), material);
  // Without texture coordinates Assimp makes no tangents: any direction in
  // the face keeps the lighting's frame valid.
  if (!mesh.HasTangentsAndBitangents()) batch->GenerateAllFaceTangents();
  return batch;
}

// The fallback is returned when the material lacks the key. A found colour always gets alpha 1,
// and any non-finite channel becomes 0.
KavoColor Colour(const aiMaterial& material, const char* key, unsigned int type, unsigned int index,
                 const KavoColor& fallback) {
  aiColor4D c;
  if (material.Get(key, type, index, c) != AI_SUCCESS) return fallback;
  return KavoColor(Finite(c.r), Finite(c.g), Finite(c.b), 1.0f);
}

// A map the scene carries: compressed ones decoded as a file of their kind
// would be, raw ones taken as texels. Null when it cannot be read.
std::shared_ptr<ImageAsset> DecodeEmbedded(const aiTexture& texture, const std::wstring& name) {
  // A height of 0 marks compressed bytes, whose byte count is in mWidth.
  if (texture.mHeight == 0) {
    if (!texture.pcData || texture.mWidth == 0) return nullptr;
    // The hint array has one extra zero byte, so it stays terminated even when Assimp's hint fills
    // all HINTMAXTEXTURELEN characters.
    char hint[HINTMAXTEXTURELEN + 1] = {};
    std::memcpy(hint, texture.achFormatHint, HINTMAXTEXTURELEN);
    // TGA has no signature: the hint names it.
    return ImageAsset::FromBytes(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth, hint, name);
  }
  // The product is formed in 64 bits: 65536 x 65536 texels would wrap 32-bit unsigned arithmetic
  // to 0.
  const int64_t count = int64_t{texture.mWidth} * texture.mHeight;
  // The width limit keeps rowBytes, width times 4 in int32, from overflowing.
  if (!texture.pcData || count > ImageAsset::kMaxPixelCount || texture.mWidth > INT32_MAX / 4) return nullptr;
  ImageAsset::PixelBuffer pixels;
  pixels.channelOrder = ZyChannelOrder_BGRA;  // Assimp's texels
  pixels.dataType = ZyChannelDataType_UInt8;
  pixels.width = static_cast<int32_t>(texture.mWidth);
  pixels.height = static_cast<int32_t>(texture.mHeight);
  pixels.rowBytes = pixels.width * 4;
  // Example: a 256 x 128 texture gives rowBytes 1024 and byteSize 131072.
  pixels.byteSize = count * 4;
  pixels.pixels.reset(new uint8_t[static_cast<size_t>(pixels.byteSize)]);
  static_assert(sizeof(aiTexel) == 4, "texels are b, g, r, a bytes");
  std::memcpy(pixels.pixels.get(), texture.pcData, static_cast<size_t>(pixels.byteSize));
  pixels.status = ImagePixels_Read;
  auto asset = ImageAsset::Create(name, pixels.width, pixels.height, name);
  asset->SetPixels(std::move(pixels));
  return asset;
}

// What the materials need of the scene beyond themselves: the model file's
// folder and the key of its embedded maps, decoded once per index.
struct MapContext {
  // Used by GetEmbeddedTextureAndIndex to resolve references of the form "*N" or embedded file
  // names.
  const aiScene* scene = nullptr;
  // Empty for an import from memory; relative map paths are then kept as they are.
  QString folder;
  std::wstring modelKey;
  // Indexed by the embedded texture index and grown as needed. An entry may be null when decoding
  // failed.
  std::vector<std::shared_ptr<ImageAsset>> embedded;
  // Records whether an index was already decoded, so a failed decode, which leaves a null entry,
  // is not retried for the next material using the same map.
  std::vector<bool> tried;
};

void SetMap(Model3DMaterial& material, int kind, const aiMaterial& source, aiTextureType type, MapContext& context) {
  // Only the first texture of each type is used.
  if (source.GetTextureCount(type) == 0) return;
  aiString path;
  if (source.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0) return;
  const auto [texture, index] = context.scene->GetEmbeddedTextureAndIndex(path.C_Str());
  if (texture && index >= 0) {
    // Example: modelKey "model" and index 2 give the key "model*2", which names the map both as a
    // filename and in the embedded map.
    const std::wstring key = context.modelKey + L"*" + std::to_wstring(index);
    const size_t i = static_cast<size_t>(index);
    if (i >= context.embedded.size()) {
      // Both vectors grow together, so tried and embedded always have the same length.
      context.embedded.resize(i + 1);
      context.tried.resize(i + 1);
    }
    if (!context.tried[i]) {
      context.tried[i] = true;
      context.embedded[i] = DecodeEmbedded(*texture, key);
    }
    material.SetTextureMapFilename(kind, key);
    material.SetEmbeddedMap(kind, context.embedded[i]);
    return;
  }
  const QString text = QString::fromUtf8(path.C_Str(), static_cast<int>(path.length));
  // An embedded reference the scene does not hold names no file either.
  if (text.startsWith('*')) {
    // The map is named with the model's key prefixed, but no image is attached.
    material.SetTextureMapFilename(kind, context.modelKey + text.toStdWString());
    return;
  }
  QString normalised = text;
  // Backslash separators become slashes, so paths written with them resolve with Qt. For example,
  // "tex\wood.png" under folder "/a/b" becomes "/a/b/tex/wood.png".
  normalised.replace('\\', '/');
  if (context.folder.isEmpty() || QFileInfo(normalised).isAbsolute())
    material.SetTextureMapFilename(kind, QDir::cleanPath(normalised).toStdWString());
  else
    material.SetTextureMapFilename(kind, QDir::cleanPath(QDir(context.folder).filePath(normalised)).toStdWString());
}

// Starts from Model3DMaterial's defaults, which are kept as fallbacks for any colour or value the
// source lacks or gives as non-finite.
std::shared_ptr<Model3DMaterial> MakeMaterial(const aiMaterial& source, MapContext& context) {
  auto material = std::make_shared<Model3DMaterial>();
  material->SetDiffuseColor(Colour(source, AI_MATKEY_COLOR_DIFFUSE, material->DiffuseColor()));
  material->SetSpecularColor(Colour(source, AI_MATKEY_COLOR_SPECULAR, material->SpecularColor()));
  material->SetAmbientColor(Colour(source, AI_MATKEY_COLOR_AMBIENT, material->AmbientColor()));
  material->SetEmissiveColor(Colour(source, AI_MATKEY_COLOR_EMISSIVE, material->EmissiveColor()));
  float value = 0.0f;
  if (source.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS && std::isfinite(value))
    material->SetOpacity(std::clamp(value, 0.0f, 1.0f) * 100.0f);
  if (source.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS && std::isfinite(value))
    material->SetShininess(std::max(value, 0.0f));
  SetMap(*material, Model3DMaterial::DiffuseMap, source, aiTextureType_DIFFUSE, context);
  SetMap(*material, Model3DMaterial::SpecularMap, source, aiTextureType_SPECULAR, context);
  SetMap(*material, Model3DMaterial::NormalMap, source, aiTextureType_NORMALS, context);
  // OBJ's bump maps arrive as height maps.
  SetMap(*material, Model3DMaterial::BumpMap, source, aiTextureType_HEIGHT, context);
  // A displacement map is used for the bump slot only when the height map left that slot without a
  // filename.
  if (material->TextureMapFilename(Model3DMaterial::BumpMap)[0] == L'\0')
    SetMap(*material, Model3DMaterial::BumpMap, source, aiTextureType_DISPLACEMENT, context);
  return material;
}

Model3DTransformNode::Matrix ToMatrix(const aiMatrix4x4& m) {
  Model3DTransformNode::Matrix out;
  // aiMatrix4x4 stores its sixteen floats contiguously row by row from a1, so row r and column c
  // sit at r * 4 + c. Non-finite entries become 0.
  const float* rows = &m.a1;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out(r, c) = Finite(rows[r * 4 + c]);
  return out;
}

// Adds the node's meshes to `group` and recurses into its children. Each child gets a group and a
// transform node keyed by that group's ID, added to the two parallel trees.
void AddNode(const aiNode& node, size_t batchCount, int depth, Model3DGroup& group, Model3DTransformNode& placement) {
  for (unsigned int i = 0; i < node.mNumMeshes; ++i)
    if (node.mMeshes[i] < batchCount) group.AddGeometryBatch(node.mMeshes[i]);
  // Children below kMaxNodeDepth are dropped, which bounds recursion on deep or cyclic-looking
  // trees. The node's own meshes are still added.
  if (depth >= Model3DFileImporter::kMaxNodeDepth) return;
  for (unsigned int c = 0; c < node.mNumChildren; ++c) {
    const aiNode* child = node.mChildren[c];
    if (!child) continue;
    auto childGroup = std::make_shared<Model3DGroup>(QString::fromUtf8(child->mName.C_Str()).toStdWString());
    auto childNode = std::make_shared<Model3DTransformNode>(childGroup->ID(), ToMatrix(child->mTransformation));
    AddNode(*child, batchCount, depth + 1, *childGroup, *childNode);
    group.AddChildGroup(childGroup);
    placement.AddChildNode(childNode);
  }
}

// Returns false so that a caller can return its result directly.
bool RefuseImport(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// Checks only vertices that MakeBatch could read: corners of triangles whose index is in range.
// Those outside are skipped here as they are there.
bool PositionsFinite(const aiScene& scene) {
  for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (!mesh || !mesh->mVertices) continue;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned int k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= mesh->mNumVertices) continue;
        const aiVector3D& p = mesh->mVertices[face.mIndices[k]];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
      }
    }
  }
  return true;
}

std::shared_ptr<Model3DAsset> MakeAsset(const aiScene* scene, const std::wstring& name, const QString& folder,
                                        const std::wstring& modelKey, const Model3DImportOptions& options) {
  MapContext context;
  context.scene = scene;
  context.folder = folder;
  context.modelKey = modelKey;
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  // Null material entries are skipped.
  for (unsigned int m = 0; m < scene->mNumMaterials; ++m)
    if (scene->mMaterials[m]) materials.push_back(MakeMaterial(*scene->mMaterials[m], context));
  // A scene without materials gets one default material, so material index 0 is always valid for
  // MakeBatch.
  if (materials.empty()) materials.push_back(std::make_shared<Model3DMaterial>());
  std::vector<std::shared_ptr<GeometryBatch>> batches;
  for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    // A null mesh becomes an empty batch rather than being skipped, which keeps batch indices
    // equal to the scene's mesh indices used by the nodes.
    batches.push_back(mesh ? MakeBatch(*mesh, static_cast<unsigned int>(materials.size()), options.FlipNormals())
                           : std::make_shared<GeometryBatch>());
  }
  for (auto& batch : batches) batch->RecomputeBoundingBox();
  const aiNode* root = scene->mRootNode;
  // Without a root node, the root is named "Root", keeps a default matrix and holds no meshes.
  auto rootGroup = std::make_shared<Model3DGroup>(root ? QString::fromUtf8(root->mName.C_Str()).toStdWString()
                                                       : std::wstring(L"Root"));
  auto rootNode = std::make_shared<Model3DTransformNode>(rootGroup->ID(),
                                                         root ? ToMatrix(root->mTransformation)
                                                              : Model3DTransformNode::Matrix());
  if (root) AddNode(*root, batches.size(), 0, *rootGroup, *rootNode);
  auto asset = Model3DAsset::Create(name, std::move(batches), std::move(materials), rootGroup);
  asset->SetRootTransformNode(rootNode);
  *asset->OriginalOptions() = options;
  return asset;
}

// Set as the error by the importers when PositionsFinite fails.
const char kNonFinitePositions[] = "coordinates beyond single precision (infinite or not a number)";

bool ExtentFits(const Model3DAsset& asset, std::string* error) {
  // Bounds are kept in double, so the differences below cannot overflow as floats would.
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const auto& batch : asset.GeometryBatches()) {
    const auto& data = batch->FloatData();
    // A trailing run shorter than a whole vertex is not read; only the first three floats of each
    // vertex (the position) count.
    for (size_t v = 0; v + GeometryBatch::kFloatsPerVertex <= data.size(); v += GeometryBatch::kFloatsPerVertex)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], static_cast<double>(data[v + k]));
        hi[k] = std::max(hi[k], static_cast<double>(data[v + k]));
      }
  }
  // No vertices at all leaves lo above hi, and an empty model is accepted.
  if (lo[0] > hi[0]) return true;
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  // Example: x ranging from -3e38 to 3e38 gives a diagonal of at least 6e38, above FLT_MAX (about
  // 3.4e38), so the model is refused even though each coordinate fits a float.
  if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= FLT_MAX))
    return RefuseImport(error, "coordinates span more than single precision holds");
  return true;
}

}  // namespace kavo::project
