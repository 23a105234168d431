#include "siblings/project/assets/Model3DFileImporter.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cmath>

#include "siblings/project/assets/PlyHeaderCheck.h"

namespace kavo::project {

namespace {

unsigned int ImportFlags(const Model3DImportOptions& options) {
  unsigned int flags = aiProcess_Triangulate | aiProcess_CalcTangentSpace | aiProcess_ValidateDataStructure |
                       aiProcess_SortByPType;
  switch (options.NormalGenerationMode()) {
    case NormalGeneration_Flat:
      flags |= aiProcess_RemoveComponent | aiProcess_GenNormals;
      break;
    case NormalGeneration_SmoothAlways:
      flags |= aiProcess_RemoveComponent | aiProcess_GenSmoothNormals;
      break;
    default:
      flags |= aiProcess_GenSmoothNormals;  // only where the file has none
      break;
  }
  return flags;
}

void Configure(Assimp::Importer& importer, const Model3DImportOptions& options) {
  float angle = options.AutoSmoothingAngle();
  if (!std::isfinite(angle)) angle = 45.0f;
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, std::clamp(angle, 0.0f, 175.0f));
  const int mode = options.NormalGenerationMode();
  if (mode == NormalGeneration_Flat || mode == NormalGeneration_SmoothAlways)
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
  // Points and lines are no surfaces.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

std::shared_ptr<GeometryBatch> MakeBatch(const aiMesh& mesh, unsigned int materialCount, bool flip) {
  std::vector<float> data;
  data.reserve(static_cast<size_t>(mesh.mNumFaces) * 3 * GeometryBatch::kFloatsPerVertex);
  for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices != 3) continue;
    bool inRange = true;
    for (unsigned int k = 0; k < 3; ++k) inRange = inRange && face.mIndices[k] < mesh.mNumVertices;
    if (!inRange) continue;
    for (unsigned int k = 0; k < 3; ++k) {
      const unsigned int i = face.mIndices[k];
      const aiVector3D& p = mesh.mVertices[i];
      const aiVector3D uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][i] : aiVector3D(0, 0, 0);
      const aiVector3D t = mesh.HasTangentsAndBitangents() ? mesh.mTangents[i] : aiVector3D(1, 0, 0);
      aiVector3D n = mesh.HasNormals() ? mesh.mNormals[i] : aiVector3D(0, 0, 0);
      if (flip) n = -n;
      data.insert(data.end(), {Finite(p.x), Finite(p.y), Finite(p.z), Finite(uv.x), Finite(uv.y), Finite(t.x),
                               Finite(t.y), Finite(t.z), Finite(n.x), Finite(n.y), Finite(n.z)});
    }
  }
  const int material = mesh.mMaterialIndex < materialCount ? static_cast<int>(mesh.mMaterialIndex) : 0;
  auto batch = std::make_shared<GeometryBatch>(std::move(data), material);
  // Without texture coordinates Assimp makes no tangents: any direction in
  // the face keeps the lighting's frame valid.
  if (!mesh.HasTangentsAndBitangents()) batch->GenerateAllFaceTangents();
  return batch;
}

KavoColor Colour(const aiMaterial& material, const char* key, unsigned int type, unsigned int index,
                 const KavoColor& fallback) {
  aiColor4D c;
  if (material.Get(key, type, index, c) != AI_SUCCESS) return fallback;
  return KavoColor(Finite(c.r), Finite(c.g), Finite(c.b), 1.0f);
}

std::wstring MapPath(const aiMaterial& material, aiTextureType type, const QString& folder) {
  if (material.GetTextureCount(type) == 0) return std::wstring();
  aiString path;
  if (material.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0) return std::wstring();
  const QString text = QString::fromUtf8(path.C_Str(), static_cast<int>(path.length));
  if (text.startsWith('*')) return std::wstring();  // embedded: no file
  QString normalised = text;
  normalised.replace('\\', '/');
  if (folder.isEmpty() || QFileInfo(normalised).isAbsolute()) return QDir::cleanPath(normalised).toStdWString();
  return QDir::cleanPath(QDir(folder).filePath(normalised)).toStdWString();
}

std::shared_ptr<Model3DMaterial> MakeMaterial(const aiMaterial& source, const QString& folder) {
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
  material->SetTextureMapFilename(Model3DMaterial::DiffuseMap, MapPath(source, aiTextureType_DIFFUSE, folder));
  material->SetTextureMapFilename(Model3DMaterial::SpecularMap, MapPath(source, aiTextureType_SPECULAR, folder));
  material->SetTextureMapFilename(Model3DMaterial::NormalMap, MapPath(source, aiTextureType_NORMALS, folder));
  // OBJ's bump maps arrive as height maps.
  std::wstring bump = MapPath(source, aiTextureType_HEIGHT, folder);
  if (bump.empty()) bump = MapPath(source, aiTextureType_DISPLACEMENT, folder);
  material->SetTextureMapFilename(Model3DMaterial::BumpMap, bump);
  return material;
}

Model3DTransformNode::Matrix ToMatrix(const aiMatrix4x4& m) {
  Model3DTransformNode::Matrix out;
  const float* rows = &m.a1;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out(r, c) = Finite(rows[r * 4 + c]);
  return out;
}

void AddNode(const aiNode& node, size_t batchCount, int depth, Model3DGroup& group, Model3DTransformNode& placement) {
  for (unsigned int i = 0; i < node.mNumMeshes; ++i)
    if (node.mMeshes[i] < batchCount) group.AddGeometryBatch(node.mMeshes[i]);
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

std::shared_ptr<Model3DAsset> MakeAsset(const aiScene* scene, const std::wstring& name, const QString& folder,
                                        const Model3DImportOptions& options) {
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  for (unsigned int m = 0; m < scene->mNumMaterials; ++m)
    if (scene->mMaterials[m]) materials.push_back(MakeMaterial(*scene->mMaterials[m], folder));
  if (materials.empty()) materials.push_back(std::make_shared<Model3DMaterial>());
  std::vector<std::shared_ptr<GeometryBatch>> batches;
  for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    batches.push_back(mesh ? MakeBatch(*mesh, static_cast<unsigned int>(materials.size()), options.FlipNormals())
                           : std::make_shared<GeometryBatch>());
  }
  for (auto& batch : batches) batch->RecomputeBoundingBox();
  const aiNode* root = scene->mRootNode;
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

bool Usable(const aiScene* scene) {
  return scene && !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) && scene->mRootNode;
}

}  // namespace

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportFile(const std::wstring& path,
                                                              const Model3DImportOptions& options,
                                                              std::string* error) {
  const QString file = QString::fromStdWString(path);
  {
    QFile probe(file);
    if (probe.open(QIODevice::ReadOnly)) {
      const QByteArray head = probe.read(static_cast<qint64>(kPlyHeaderLimit));
      const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
      const bool plySuffix = QFileInfo(file).suffix().compare(QLatin1String("ply"), Qt::CaseInsensitive) == 0;
      if ((plySuffix || LooksLikePly(bytes, static_cast<size_t>(head.size()))) &&
          !PlyHeaderPlausible(bytes, static_cast<size_t>(head.size()), static_cast<uint64_t>(probe.size()), error))
        return nullptr;
    }
  }
  Assimp::Importer importer;
  Configure(importer, options);
  const aiScene* scene = importer.ReadFile(file.toUtf8().constData(), ImportFlags(options));
  if (!Usable(scene)) {
    if (error) *error = importer.GetErrorString();
    return nullptr;
  }
  const QFileInfo info(file);
  auto asset = MakeAsset(scene, info.completeBaseName().toStdWString(), info.absolutePath(), options);
  asset->SetFilename(path);
  return asset;
}

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportMemory(const uint8_t* data, size_t size,
                                                                const std::string& formatHint,
                                                                const Model3DImportOptions& options,
                                                                std::string* error) {
  if (!data || size == 0) {
    if (error) *error = "No data";
    return nullptr;
  }
  if ((formatHint == "ply" || LooksLikePly(data, size)) && !PlyHeaderPlausible(data, size, size, error))
    return nullptr;
  Assimp::Importer importer;
  Configure(importer, options);
  const aiScene* scene = importer.ReadFileFromMemory(data, size, ImportFlags(options), formatHint.c_str());
  if (!Usable(scene)) {
    if (error) *error = importer.GetErrorString();
    return nullptr;
  }
  return MakeAsset(scene, L"Model", QString(), options);
}

}  // namespace kavo::project
