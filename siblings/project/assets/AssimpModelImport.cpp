#include "siblings/project/assets/Model3DFileImporter.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/texture.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/LargeStackThread.h"
#include "siblings/project/assets/PlyHeaderCheck.h"
#include "siblings/project/project/ObjectID.h"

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

// Texture coordinates, tangents, normals and colours that are no finite
// number are drawn as 0; a position that is none refuses the file
// (PositionsFinite) before any of this runs.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Whether every position a drawn triangle uses is a finite float: a reader
// turns "1e39", "inf" or "nan" into one that is not, and a model drawn
// with it zeroed would show nothing where the file placed something.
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

// Assimp's OBJ and PLY readers copy each line into a buffer exactly as long
// as the file, end it with a line break and no zero, and hand it to strtol:
// a line that fills that buffer (text whose only line break is its first or
// last byte) is read past its end. Two more line breaks after such text keep
// the buffer's last byte zero; readers of text take them as blank lines.
constexpr size_t kLineBreakPadding = 2;

bool IsLineBreak(uint8_t c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }

size_t CountLineBreaks(const uint8_t* data, size_t size, size_t enough) {
  size_t count = 0;
  for (size_t i = 0; i < size && count < enough; ++i) count += IsLineBreak(data[i]) ? 1 : 0;
  return count;
}

// A file read through Assimp's stream with the padding after its bytes.
class LineBreakPaddedStream : public Assimp::IOStream {
 public:
  explicit LineBreakPaddedStream(Assimp::IOStream* file)
      : file_(file), fileSize_(file->FileSize()), size_(fileSize_ + kLineBreakPadding) {}
  ~LineBreakPaddedStream() override { delete file_; }

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (!buffer || size == 0 || pos_ >= size_) return 0;
    const size_t items = std::min(count, (size_ - pos_) / size);
    const size_t bytes = items * size;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    if (pos_ < fileSize_) {
      const size_t want = std::min(bytes, fileSize_ - pos_);
      if (file_->Seek(pos_, aiOrigin_SET) != aiReturn_SUCCESS) return 0;
      done = file_->Read(out, 1, want);
      if (done < want) {  // the file shrank: serve what it gave
        pos_ += done;
        return done / size;
      }
    }
    std::memset(out + done, '\n', bytes - done);
    pos_ += bytes;
    return items;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    size_t to = 0;
    if (origin == aiOrigin_SET) {
      to = offset;
    } else if (origin == aiOrigin_CUR) {
      if (offset > size_ - pos_) return aiReturn_FAILURE;
      to = pos_ + offset;
    } else {
      if (offset > size_) return aiReturn_FAILURE;
      to = size_ - offset;
    }
    if (to > size_) return aiReturn_FAILURE;
    pos_ = to;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return pos_; }
  size_t FileSize() const override { return size_; }
  void Flush() override {}

 private:
  Assimp::IOStream* file_;
  size_t fileSize_;
  size_t size_;
  size_t pos_ = 0;
};

// Whether a file holds fewer than two line breaks; reads only until it
// meets them (at once in binary files), then rewinds.
bool NeedsLineBreakPadding(Assimp::IOStream& file) {
  uint8_t chunk[1 << 16];
  size_t breaks = 0;
  for (size_t got; breaks < 2 && (got = file.Read(chunk, 1, sizeof chunk)) > 0;)
    breaks += CountLineBreaks(chunk, got, 2 - breaks);
  file.Seek(0, aiOrigin_SET);
  return breaks < 2;
}

// Files the importer opens, the model and those beside it (an OBJ's MTL,
// a glTF's buffers): only regular files, since a FIFO or a device blocks or
// never ends.
// Those opened are noted in `opened`, when given.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
 public:
  explicit RegularFilesOnly(std::vector<std::wstring>* opened = nullptr) : opened_(opened) {}
  bool Exists(const char* path) const override { return Regular(path) && Assimp::DefaultIOSystem::Exists(path); }
  Assimp::IOStream* Open(const char* path, const char* mode) override {
    if (!Regular(path)) return nullptr;
    Assimp::IOStream* file = Assimp::DefaultIOSystem::Open(path, mode);
    if (file && opened_) opened_->push_back(QString::fromUtf8(path).toStdWString());
    if (file && mode && std::strchr(mode, 'r') && NeedsLineBreakPadding(*file)) return new LineBreakPaddedStream(file);
    return file;
  }

 private:
  static bool Regular(const char* path) {
    struct stat info {};
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
  }
  std::vector<std::wstring>* opened_;
};

// Bytes in memory refer to no files.
class NoFiles : public Assimp::DefaultIOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
};

// A map the scene carries: compressed ones decoded as a file of their kind
// would be, raw ones taken as texels. Null when it cannot be read.
std::shared_ptr<ImageAsset> DecodeEmbedded(const aiTexture& texture, const std::wstring& name) {
  if (texture.mHeight == 0) {
    if (!texture.pcData || texture.mWidth == 0) return nullptr;
    char hint[HINTMAXTEXTURELEN + 1] = {};
    std::memcpy(hint, texture.achFormatHint, HINTMAXTEXTURELEN);
    // TGA has no signature: the hint names it.
    return ImageAsset::FromBytes(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth, hint, name);
  }
  const int64_t count = int64_t{texture.mWidth} * texture.mHeight;
  if (!texture.pcData || count > ImageAsset::kMaxPixelCount || texture.mWidth > INT32_MAX / 4) return nullptr;
  ImageAsset::PixelBuffer pixels;
  pixels.channelOrder = ZyChannelOrder_BGRA;  // Assimp's texels
  pixels.dataType = ZyChannelDataType_UInt8;
  pixels.width = static_cast<int32_t>(texture.mWidth);
  pixels.height = static_cast<int32_t>(texture.mHeight);
  pixels.rowBytes = pixels.width * 4;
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
  const aiScene* scene = nullptr;
  QString folder;
  std::wstring modelKey;
  std::vector<std::shared_ptr<ImageAsset>> embedded;
  std::vector<bool> tried;
};

void SetMap(Model3DMaterial& material, int kind, const aiMaterial& source, aiTextureType type, MapContext& context) {
  if (source.GetTextureCount(type) == 0) return;
  aiString path;
  if (source.GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0) return;
  const auto [texture, index] = context.scene->GetEmbeddedTextureAndIndex(path.C_Str());
  if (texture && index >= 0) {
    const std::wstring key = context.modelKey + L"*" + std::to_wstring(index);
    const size_t i = static_cast<size_t>(index);
    if (i >= context.embedded.size()) {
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
    material.SetTextureMapFilename(kind, context.modelKey + text.toStdWString());
    return;
  }
  QString normalised = text;
  normalised.replace('\\', '/');
  if (context.folder.isEmpty() || QFileInfo(normalised).isAbsolute())
    material.SetTextureMapFilename(kind, QDir::cleanPath(normalised).toStdWString());
  else
    material.SetTextureMapFilename(kind, QDir::cleanPath(QDir(context.folder).filePath(normalised)).toStdWString());
}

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
  if (material->TextureMapFilename(Model3DMaterial::BumpMap)[0] == L'\0')
    SetMap(*material, Model3DMaterial::BumpMap, source, aiTextureType_DISPLACEMENT, context);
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
                                        const std::wstring& modelKey, const Model3DImportOptions& options) {
  MapContext context;
  context.scene = scene;
  context.folder = folder;
  context.modelKey = modelKey;
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  for (unsigned int m = 0; m < scene->mNumMaterials; ++m)
    if (scene->mMaterials[m]) materials.push_back(MakeMaterial(*scene->mMaterials[m], context));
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

bool RefuseImport(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The reader's reason for refusing a file, said so that it tells what is
// wrong: an allocation failed on a count the file gave, or no words at all.
std::string ReaderReason(const Assimp::Importer& importer, const std::string& format) {
  const std::string why = importer.GetErrorString();
  if (why == "std::bad_alloc")
    return "Damaged model: a count in the file asks for more memory than there is (std::bad_alloc)";
  if (why.empty()) {
    // At least the format whose reader said nothing (FBX's, of a polygon
    // index past the vertices in a binary file).
    std::string kind = format;
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
    return "Damaged " + (kind.empty() ? std::string("model") : kind + " file") +
           ": its reader refused it without saying why (an index or count that does not fit the data, say)";
  }
  return why;
}

// Bytes that none of the readers of their format (a GLB's two) knows:
// Assimp then offers them to every other reader, and the one that takes
// them refuses them in its own terms ("Invalid .ply file" for a damaged
// GLB). The format's own reader is asked instead, so that the reason is its.
// True, with `reason` set, when it refused the bytes.
bool RefusedByOwnReader(Assimp::Importer& importer, const std::string& path, const std::string& suffix,
                        Assimp::IOSystem* io, std::string* reason) {
  std::vector<Assimp::BaseImporter*> own;
  for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
    Assimp::BaseImporter* reader = importer.GetImporter(i);
    std::set<std::string> extensions;
    if (reader) reader->GetExtensionList(extensions);
    if (extensions.count(suffix)) own.push_back(reader);
  }
  if (own.size() < 2) return false;  // one reader of the format: Assimp goes to it alone
  for (Assimp::BaseImporter* reader : own)
    if (reader->CanRead(path, io, true)) return false;
  Assimp::BaseImporter* reader = own.back();
  std::unique_ptr<aiScene> scene(reader->ReadFile(&importer, path, io));
  if (scene) return false;
  *reason = reader->GetErrorText();
  if (reason->empty()) *reason = "Damaged model: its reader refused it without a reason";
  return true;
}

// A face without corners (a PLY face list of count 0) marks its mesh as
// polygons, and triangulation then stops the process on an assertion: the
// file is read without post-processing, judged, and only then processed.
const aiScene* ProcessedScene(Assimp::Importer& importer, const aiScene* scene, unsigned int flags,
                              const std::string& format, std::string* error) {
  if (!Usable(scene)) {
    RefuseImport(error, ReaderReason(importer, format));
    return nullptr;
  }
  for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (!mesh || !mesh->mFaces) continue;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
      if (mesh->mFaces[f].mNumIndices == 0) {
        RefuseImport(error, "Damaged model: face " + std::to_string(f) + " of mesh " + std::to_string(m) +
                                " has no corners");
        return nullptr;
      }
  }
  scene = importer.ApplyPostProcessing(flags);
  if (!Usable(scene)) {
    RefuseImport(error, ReaderReason(importer, format));
    return nullptr;
  }
  return scene;
}

// The JSON of a glTF file, or of a GLB container's first chunk; empty for
// other bytes.
QByteArray GltfJson(const uint8_t* data, size_t size) {
  // glTF 1's container says JSON with the number 0.
  if (size >= 20 && std::memcmp(data, "glTF", 4) == 0 &&
      (std::memcmp(data + 16, "JSON", 4) == 0 || std::memcmp(data + 16, "\0\0\0\0", 4) == 0)) {
    uint32_t length = 0;
    std::memcpy(&length, data + 12, 4);
    if (length > size - 20) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data + 20), static_cast<int>(length));
  }
  size_t i = 0;
  while (i < size && std::isspace(data[i])) ++i;
  if (i == size || data[i] != '{' || size > INT32_MAX) return QByteArray();
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// What the node-tree check reads of a glTF's JSON: each entry of the
// top-level "nodes" with the numbers of its "children" (a key's first
// occurrence, as the reader takes it). Read in one pass without building a
// document: Qt 5's JSON parser loses memory on a key repeated in one object.
struct GltfNodeTree {
  bool complete = false;  // the top-level value was read to its end
  bool tooDeep = false;   // containers nested past kGltfJsonDepth
  std::vector<std::vector<int>> children;  // per node, as written (-1: no whole number)
};

constexpr size_t kGltfJsonDepth = 1024;

GltfNodeTree ScanGltfNodeTree(const char* text, size_t size) {
  enum Role { kOther, kTop, kNodes, kNode, kChildren, kChild };
  struct Frame {
    bool object;
    Role role;
    int node;          // the node this container belongs to, or -1
    bool keySeen = false;  // "nodes" in the top object, "children" in a node
  };
  GltfNodeTree tree;
  std::vector<Frame> stack;
  size_t i = 0;
  auto space = [&] {
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  // A string from its opening quote; escapes resolved, code points past
  // ASCII as 0x01 (no key looked for holds one). False when it never closes.
  auto readString = [&](std::string* out) {
    ++i;
    while (i < size) {
      char c = text[i++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i >= size) return false;
        const char e = text[i++];
        switch (e) {
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'u': {
            if (size - i < 4) return false;
            unsigned value = 0;
            for (int k = 0; k < 4; ++k) {
              const char h = text[i++];
              const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
              if (digit < 0) return false;
              value = value * 16 + static_cast<unsigned>(digit);
            }
            c = value < 0x80 ? static_cast<char>(value) : '\x01';
            break;
          }
          default: c = e; break;
        }
      }
      if (out) out->push_back(c);
    }
    return false;
  };
  Role next = kTop;
  for (;;) {
    // A value.
    space();
    if (i >= size) return tree;
    int node = stack.empty() ? -1 : stack.back().node;
    if (next == kNode) {
      node = static_cast<int>(tree.children.size());
      tree.children.emplace_back();
    }
    const char c = text[i];
    bool opened = false;
    if (c == '{' || c == '[') {
      if (stack.size() >= kGltfJsonDepth) {
        tree.tooDeep = true;
        return tree;
      }
      ++i;
      stack.push_back(Frame{c == '{', next, node});
      opened = true;
    } else if (c == '"') {
      if (!readString(nullptr)) return tree;
    } else {
      const size_t start = i;
      while (i < size && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
                          text[i] == '.'))
        ++i;
      if (i == start) return tree;
      if (next == kChild && node >= 0) {
        const std::string word(text + start, i - start);
        char* used = nullptr;
        const double value = std::strtod(word.c_str(), &used);
        const bool whole = used == word.c_str() + word.size() && std::isfinite(value) && value >= 0 &&
                           value <= INT32_MAX && value == std::floor(value);
        tree.children[static_cast<size_t>(node)].push_back(whole ? static_cast<int>(value) : -1);
      }
    }
    // After the value (or inside the container just opened): a key, the
    // next element, or the end of containers.
    bool wantKey = false, wantValue = false;
    if (opened) {
      space();
      if (i < size && text[i] == (stack.back().object ? '}' : ']')) {
        ++i;
        stack.pop_back();
      } else if (stack.back().object) {
        wantKey = true;
      } else {
        wantValue = true;
      }
    }
    while (!wantKey && !wantValue) {
      if (stack.empty()) {
        tree.complete = true;
        return tree;
      }
      space();
      if (i >= size) return tree;
      if (text[i] == ',') {
        ++i;
        (stack.back().object ? wantKey : wantValue) = true;
      } else if (text[i] == (stack.back().object ? '}' : ']')) {
        ++i;
        stack.pop_back();
      } else {
        return tree;
      }
    }
    Frame& frame = stack.back();
    if (wantValue) {
      next = frame.role == kNodes ? kNode : frame.role == kChildren ? kChild : kOther;
      continue;
    }
    space();
    if (i >= size || text[i] != '"') return tree;
    std::string key;
    if (!readString(&key)) return tree;
    space();
    if (i >= size || text[i] != ':') return tree;
    ++i;
    next = kOther;
    if (frame.role == kTop && key == "nodes" && !frame.keySeen) {
      frame.keySeen = true;
      next = kNodes;
    } else if (frame.role == kNode && key == "children" && !frame.keySeen) {
      frame.keySeen = true;
      next = kChildren;
    }
  }
}

// Assimp's glTF reader follows the node tree by recursion: a chain of
// thousands of nodes overflows the stack before our own depth limit could
// cut it, so such trees are refused on their JSON. Cycles are left to the
// reader, which refuses them.
bool GltfNestingPlausible(const uint8_t* data, size_t size, std::string* error) {
  const QByteArray json = GltfJson(data, size);
  if (json.isEmpty()) return true;
  const GltfNodeTree tree = ScanGltfNodeTree(json.constData(), static_cast<size_t>(json.size()));
  if (tree.tooDeep) return RefuseImport(error, "glTF JSON nested too deeply");
  if (!tree.complete) return true;  // no JSON: the reader refuses it
  const int count = static_cast<int>(tree.children.size());
  std::vector<std::vector<int>> children(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    for (const int c : tree.children[static_cast<size_t>(n)])
      if (c >= 0 && c < count) children[static_cast<size_t>(n)].push_back(c);
  // Levels below each node, without recursion; a node met again on its own
  // path counts nothing.
  std::vector<int> levels(static_cast<size_t>(count), -1);  // -1 unseen, -2 on the path
  std::vector<std::pair<int, size_t>> path;
  for (int root = 0; root < count; ++root) {
    if (levels[static_cast<size_t>(root)] != -1) continue;
    path.emplace_back(root, 0);
    levels[static_cast<size_t>(root)] = -2;
    while (!path.empty()) {
      auto& [node, next] = path.back();
      const auto& list = children[static_cast<size_t>(node)];
      if (next < list.size()) {
        const int child = list[next++];
        if (levels[static_cast<size_t>(child)] == -1) {
          levels[static_cast<size_t>(child)] = -2;
          path.emplace_back(child, 0);
        }
        continue;
      }
      int deepest = 0;
      for (int child : list) deepest = std::max(deepest, levels[static_cast<size_t>(child)] + 1);
      levels[static_cast<size_t>(node)] = deepest;
      if (deepest + 1 > Model3DFileImporter::kMaxNodeDepth)
        return RefuseImport(error, "nodes nested deeper than " + std::to_string(Model3DFileImporter::kMaxNodeDepth) +
                                 " levels");
      path.pop_back();
    }
  }
  return true;
}

// What the primitive check reads of a glTF's JSON: the meshes' primitives
// and the accessors' counts, everything else stepped over unkept. Objects
// keep a key's first occurrence, as the reader takes it.
struct GltfValue {
  enum Kind { kNone, kNumber, kString, kArray, kObject } kind = kNone;
  double number = 0;
  std::string text;               // a string (an id in glTF 1), or empty
  std::vector<std::string> keys;  // of an object's kept members
  std::vector<GltfValue> items;   // an array's elements or an object's members

  const GltfValue* Member(const char* key) const {
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == key) return &items[k];
    return nullptr;
  }
  // An element by number (glTF 2) or by id (glTF 1).
  const GltfValue* Entry(const GltfValue& ref) const {
    if (kind == kArray && ref.kind == kNumber && ref.number >= 0 && ref.number < static_cast<double>(items.size()) &&
        ref.number == std::floor(ref.number))
      return &items[static_cast<size_t>(ref.number)];
    if (kind == kObject && ref.kind == kString) return Member(ref.text.c_str());
    return nullptr;
  }
};

class GltfPrimitiveScan {
 public:
  enum Role { kSkip, kTop, kMeshes, kMesh, kPrimitives, kPrimitive, kAttributes, kAccessors, kAccessor, kLeaf };
  GltfPrimitiveScan(const char* text, size_t size) : text_(text), size_(size) {}

  // False when the text is no complete JSON value (the reader refuses it).
  bool Read(GltfValue* top) {
    if (!Value(kTop, 0, top)) return false;
    Space();
    return i_ == size_;
  }

 private:
  static Role Child(Role parent, const std::string& key) {
    switch (parent) {
      case kTop: return key == "meshes" ? kMeshes : key == "accessors" ? kAccessors : kSkip;
      case kMeshes: return kMesh;
      case kMesh: return key == "primitives" ? kPrimitives : kSkip;
      case kPrimitives: return kPrimitive;
      case kPrimitive: return key == "mode" || key == "indices" ? kLeaf : key == "attributes" ? kAttributes : kSkip;
      case kAttributes: return key == "POSITION" ? kLeaf : kSkip;
      case kAccessors: return kAccessor;
      case kAccessor: return key == "count" ? kLeaf : kSkip;
      default: return kSkip;
    }
  }

  void Space() {
    while (i_ < size_ && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) ++i_;
  }

  // A string from its opening quote; kept strings with escapes resolved
  // (code points past ASCII as 0x01: ids are compared, not shown).
  bool String(std::string* out) {
    ++i_;
    while (i_ < size_) {
      char c = text_[i_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i_ >= size_) return false;
        const char e = text_[i_++];
        if (e == 'u') {
          if (size_ - i_ < 4) return false;
          unsigned value = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = text_[i_++];
            const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
          }
          c = value < 0x80 ? static_cast<char>(value) : '\x01';
        } else {
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
        }
      }
      if (out) out->push_back(c);
    }
    return false;
  }

  bool Value(Role role, size_t depth, GltfValue* out) {
    Space();
    if (i_ >= size_ || depth >= kGltfJsonDepth) return false;
    const bool keep = role != kSkip;
    const char c = text_[i_];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      if (keep) out->kind = object ? GltfValue::kObject : GltfValue::kArray;
      ++i_;
      Space();
      if (i_ < size_ && text_[i_] == (object ? '}' : ']')) {
        ++i_;
        return true;
      }
      for (;;) {
        std::string key;
        Role child = role == kMeshes || role == kPrimitives || role == kAccessors ? Child(role, key) : kSkip;
        if (object) {
          Space();
          if (i_ >= size_ || text_[i_] != '"' || !String(&key)) return false;
          Space();
          if (i_ >= size_ || text_[i_] != ':') return false;
          ++i_;
          child = keep ? Child(role, key) : kSkip;
          // A repeated key: the first one counts.
          if (child != kSkip && std::find(out->keys.begin(), out->keys.end(), key) != out->keys.end()) child = kSkip;
        }
        GltfValue value;
        if (!Value(child, depth + 1, &value)) return false;
        if (child != kSkip) {
          out->keys.push_back(key);
          out->items.push_back(std::move(value));
        }
        Space();
        if (i_ < size_ && text_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < size_ && text_[i_] == (object ? '}' : ']')) {
          ++i_;
          return true;
        }
        return false;
      }
    }
    if (c == '"') {
      if (!keep) return String(nullptr);
      out->kind = GltfValue::kString;
      return String(&out->text);
    }
    const size_t start = i_;
    while (i_ < size_ && (std::isalnum(static_cast<unsigned char>(text_[i_])) || text_[i_] == '+' ||
                          text_[i_] == '-' || text_[i_] == '.'))
      ++i_;
    if (i_ == start) return false;
    if (keep && i_ - start < 64) {
      const std::string word(text_ + start, i_ - start);
      char* used = nullptr;
      const double value = std::strtod(word.c_str(), &used);
      if (used == word.c_str() + word.size() && std::isfinite(value)) {
        out->kind = GltfValue::kNumber;
        out->number = value;
      }
    }
    return true;
  }

  const char* text_;
  size_t size_;
  size_t i_ = 0;
};

// The reader builds each primitive's faces from its index count (or its
// vertex count, without indices) by its mode, and writes past the faces it
// made room for, or makes room for a wrapped count, when a strip, loop or
// fan has fewer indices than one face takes: such primitives are refused.
bool GltfPrimitivesPlausible(const uint8_t* data, size_t size, std::string* error) {
  const QByteArray json = GltfJson(data, size);
  if (json.isEmpty()) return true;
  GltfValue top;
  GltfPrimitiveScan scan(json.constData(), static_cast<size_t>(json.size()));
  if (!scan.Read(&top)) return true;  // left to the reader
  const GltfValue* meshes = top.Member("meshes");
  const GltfValue* accessors = top.Member("accessors");
  if (!meshes) return true;
  static const struct {
    const char* name;
    unsigned least;
  } kModes[] = {{"points", 1},         {"lines", 2},          {"line loop", 2},      {"line strip", 2},
                {"triangles", 3},      {"triangle strip", 3}, {"triangle fan", 3}};
  for (size_t m = 0; m < meshes->items.size(); ++m) {
    const GltfValue* primitives = meshes->items[m].Member("primitives");
    if (!primitives) continue;
    for (size_t p = 0; p < primitives->items.size(); ++p) {
      const GltfValue& primitive = primitives->items[p];
      const GltfValue* mode = primitive.Member("mode");
      double modeNumber = 4;  // triangles when unsaid
      if (mode && mode->kind == GltfValue::kNumber) modeNumber = mode->number;
      if (!(modeNumber >= 0 && modeNumber < 7 && modeNumber == std::floor(modeNumber))) continue;  // the reader's
      const GltfValue* ref = primitive.Member("indices");
      const bool indexed = ref != nullptr;
      if (!ref) {
        const GltfValue* attributes = primitive.Member("attributes");
        ref = attributes ? attributes->Member("POSITION") : nullptr;
      }
      const GltfValue* accessor = ref && accessors ? accessors->Entry(*ref) : nullptr;
      const GltfValue* count = accessor ? accessor->Member("count") : nullptr;
      if (!count || count->kind != GltfValue::kNumber) continue;
      const auto& kind = kModes[static_cast<size_t>(modeNumber)];
      if (count->number < kind.least) {
        const int64_t n = count->number < 0 ? -1 : static_cast<int64_t>(count->number);
        const char* unit = indexed ? (n == 1 ? " index" : " indices") : (n == 1 ? " vertex" : " vertices");
        return RefuseImport(error, "Damaged glTF: primitive " + std::to_string(p) + " of mesh " + std::to_string(m) +
                                       " is a " + kind.name + " of " + std::to_string(n) + unit + ", fewer than " +
                                       std::to_string(kind.least));
      }
    }
  }
  return true;
}

// A GLB container's lengths against the bytes there are: its reader makes
// room for what a chunk claims before it reads it.
bool GlbLengthsPlausible(const uint8_t* data, size_t size, uint64_t fileSize, std::string* error) {
  if (size < 12 || std::memcmp(data, "glTF", 4) != 0) return true;
  auto word = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, data + at, 4);
    return value;
  };
  const uint32_t total = word(8);
  if (total > fileSize)
    return RefuseImport(error, "Damaged GLB: it declares " + std::to_string(total) + " bytes, the file holds " +
                                   std::to_string(fileSize));
  if (size < 20) return true;
  const uint32_t json = word(12);
  if (uint64_t{json} + 20 > total)
    return RefuseImport(error, "Damaged GLB: its first chunk of " + std::to_string(json) +
                                   " bytes runs past its end at " + std::to_string(total) + " bytes");
  if (word(4) != 2) return true;
  const uint64_t next = 20 + ((uint64_t{json} + 3) & ~uint64_t{3});
  if (next + 8 > total || next + 8 > size) return true;
  const uint32_t binary = word(static_cast<size_t>(next));
  if (next + 8 + binary > total)
    return RefuseImport(error, "Damaged GLB: its second chunk of " + std::to_string(binary) +
                                   " bytes runs past its end at " + std::to_string(total) + " bytes");
  return true;
}

// Checks of the bytes before the reader gets them: formats whose readers
// spend minutes or overflow the stack on a damaged header or tree.
// `data` holds the file's first bytes (all of a glTF's JSON); `read` reads
// further, for checks that walk the whole file.
bool HeaderPlausible(const uint8_t* data, size_t size, uint64_t fileSize, const std::string& suffix,
                     const ModelFileReader& read, std::string* error) {
  if ((suffix == "ply" || LooksLikePly(data, size)) &&
      !(PlyHeaderPlausible(data, size, fileSize, error) && PlyListCountsPlausible(data, size, fileSize, read, error)))
    return false;
  if ((suffix == "dae" || LooksLikeCollada(data, size)) && !ColladaCountsPlausible(fileSize, read, error)) return false;
  static const char kFbxHeader[] = "FBXHeaderExtension:";
  const uint8_t* const sniffEnd = data + std::min<size_t>(size, 4096);
  if ((suffix == "fbx" || (data && std::search(data, sniffEnd, kFbxHeader, kFbxHeader + sizeof kFbxHeader - 1) != sniffEnd)) &&
      !(FbxTextIndicesPlausible(fileSize, read, error) && FbxTextConnectionsPlausible(fileSize, read, error)))
    return false;
  if ((suffix == "off" || LooksLikeOff(data, size)) &&
      !(OffCountsPlausible(data, size, fileSize, error) && OffFaceLinesPlausible(data, size, fileSize, read, error)))
    return false;
  return GlbLengthsPlausible(data, size, fileSize, error) && GltfNestingPlausible(data, size, error) &&
         GltfPrimitivesPlausible(data, size, error);
}

const char kNonFinitePositions[] = "coordinates beyond single precision (infinite or not a number)";

// The renderer draws in single precision: a model whose extent does not
// fit there cannot be framed or lit.
bool ExtentFits(const Model3DAsset& asset, std::string* error) {
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const auto& batch : asset.GeometryBatches()) {
    const auto& data = batch->FloatData();
    for (size_t v = 0; v + GeometryBatch::kFloatsPerVertex <= data.size(); v += GeometryBatch::kFloatsPerVertex)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], static_cast<double>(data[v + k]));
        hi[k] = std::max(hi[k], static_cast<double>(data[v + k]));
      }
  }
  if (lo[0] > hi[0]) return true;
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= FLT_MAX))
    return RefuseImport(error, "coordinates span more than single precision holds");
  return true;
}

// The import on the calling thread, whose stack must be large (see
// LargeStackThread.h). `opened` gets the files the reader opened.
std::shared_ptr<Model3DAsset> ImportFileHere(const std::wstring& path, const Model3DImportOptions& options,
                                             std::vector<std::wstring>* opened, std::string* error) {
  const QString file = QString::fromStdWString(path);
  const QFileInfo info(file);
  if (!info.isFile()) {
    RefuseImport(error, info.exists() ? "not a regular file" : "no such file");
    return nullptr;
  }
  std::shared_ptr<Model3DAsset> asset;
  std::string reason;
  [&] {
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
      reason = "cannot open the file";
      return;
    }
    const QString suffix = info.suffix().toLower();
    // glTF's JSON is read whole for its node tree (a GLB's first chunk);
    // other formats need only their header.
    QByteArray head;
    if (suffix == QLatin1String("gltf")) {
      head = probe.readAll();
    } else {
      head = probe.read(static_cast<qint64>(kPlyHeaderLimit));
      if (head.size() >= 20 && head.startsWith("glTF")) {
        uint32_t length = 0;
        std::memcpy(&length, head.constData() + 12, 4);
        // With the next chunk's header, whose length is checked too.
        const int64_t want = ((int64_t{length} + 3) & ~int64_t{3}) + 28;
        if (length <= static_cast<uint64_t>(probe.size()) - 20 && want > head.size())
          head += probe.read(want - head.size());
      }
    }
    const ModelFileReader readFile = [&](uint64_t offset, uint8_t* out, size_t size) -> size_t {
      if (!probe.seek(static_cast<qint64>(offset))) return 0;
      const qint64 got = probe.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
      return got > 0 ? static_cast<size_t>(got) : 0;
    };
    if (!HeaderPlausible(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()),
                         static_cast<uint64_t>(probe.size()), suffix.toStdString(), readFile, &reason))
      return;
    probe.close();
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFilesOnly(opened));
    Configure(importer, options);
    const std::string path8 = file.toUtf8().toStdString();
    if (RefusedByOwnReader(importer, path8, suffix.toStdString(), importer.GetIOHandler(), &reason)) return;
    const aiScene* scene = ProcessedScene(importer, importer.ReadFile(path8.c_str(), 0), ImportFlags(options),
                                          suffix.toStdString(), &reason);
    if (!scene) return;
    if (!PositionsFinite(*scene)) {
      reason = kNonFinitePositions;
      return;
    }
    auto made = MakeAsset(scene, info.completeBaseName().toStdWString(), info.absolutePath(), path, options);
    if (!ExtentFits(*made, &reason)) return;
    made->SetFilename(path);
    asset = std::move(made);
  }();
  if (!asset && error) *error = reason;
  return asset;
}

std::shared_ptr<Model3DAsset> ImportFileWithAssimp(const std::wstring& path, const Model3DImportOptions& options,
                                                   std::string* error) {
  std::shared_ptr<Model3DAsset> asset;
  RunWithLargeStack([&] { asset = ImportFileHere(path, options, nullptr, error); });
  return asset;
}

// As ImportFileHere; embedded maps are keyed by `key` (there is no file).
std::shared_ptr<Model3DAsset> ImportMemoryHere(const uint8_t* data, size_t size, const std::string& formatHint,
                                               const Model3DImportOptions& options, const std::wstring& key,
                                               std::string* error) {
  if (!data || size == 0) {
    if (error) *error = "No data";
    return nullptr;
  }
  std::shared_ptr<Model3DAsset> asset;
  std::string reason;
  [&] {
    const ModelFileReader readMemory = [&](uint64_t offset, uint8_t* out, size_t count) -> size_t {
      if (offset >= size) return 0;
      const size_t n = std::min<uint64_t>(count, size - offset);
      std::memcpy(out, data + offset, n);
      return n;
    };
    if (!HeaderPlausible(data, size, size, formatHint, readMemory, &reason)) return;
    Assimp::Importer importer;
    importer.SetIOHandler(new NoFiles);
    Configure(importer, options);
    std::vector<uint8_t> padded;
    const uint8_t* bytes = data;
    size_t length = size;
    if (CountLineBreaks(data, size, 2) < 2) {
      padded.assign(data, data + size);
      padded.insert(padded.end(), kLineBreakPadding, '\n');
      bytes = padded.data();
      length = padded.size();
    }
    {
      Assimp::MemoryIOSystem memory(bytes, length, importer.GetIOHandler());
      std::string hint = formatHint;
      std::transform(hint.begin(), hint.end(), hint.begin(), [](unsigned char c) { return std::tolower(c); });
      if (RefusedByOwnReader(importer, std::string(AI_MEMORYIO_MAGIC_FILENAME ".") + hint, hint, &memory, &reason))
        return;
    }
    const aiScene* scene = ProcessedScene(importer, importer.ReadFileFromMemory(bytes, length, 0, formatHint.c_str()),
                                          ImportFlags(options), formatHint, &reason);
    if (!scene) return;
    if (!PositionsFinite(*scene)) {
      reason = kNonFinitePositions;
      return;
    }
    auto made = MakeAsset(scene, L"Model", QString(), key, options);
    if (!ExtentFits(*made, &reason)) return;
    asset = std::move(made);
  }();
  if (!asset && error) *error = reason;
  return asset;
}

std::shared_ptr<Model3DAsset> ImportMemoryWithAssimp(const uint8_t* data, size_t size, const std::string& formatHint,
                                                     const Model3DImportOptions& options, std::string* error) {
  std::shared_ptr<Model3DAsset> asset;
  RunWithLargeStack([&] {
    asset = ImportMemoryHere(data, size, formatHint, options, L"memory-" + NewObjectID().ToWString(), error);
  });
  return asset;
}

}  // namespace

}  // namespace kavo::project

extern "C" const kavo::project::Model3DImportEntryPoints* KavoModelImportEntryPoints() {
  static const kavo::project::Model3DImportEntryPoints points{
      &kavo::project::ImportFileWithAssimp, &kavo::project::ImportMemoryWithAssimp, &kavo::project::ImportFileHere,
      &kavo::project::ImportMemoryHere};
  return &points;
}
