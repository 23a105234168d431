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
#include "siblings/project/assets/AssimpFileAccess.h"
#include "siblings/project/assets/AssimpSceneAsset.h"
#include "siblings/project/assets/ModelFileChecks.h"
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
      head = probe.read(static_cast<qint64>(kModelHeaderLimit));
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
    if (!ModelFileChecksPass(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()),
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
    if (!ModelFileChecksPass(data, size, size, formatHint, readMemory, &reason)) return;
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
