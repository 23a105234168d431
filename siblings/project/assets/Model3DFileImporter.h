#pragma once
// Model files (OBJ with its MTL, glTF, PLY, FBX and what else Assimp reads)
// as model assets: triangulated meshes as non-indexed batches with normals
// (smoothed below the options' angle) and tangents, the node tree as groups
// with a transform-node tree placing them, and the materials with their
// colours, opacity, shininess and map files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DImportOptions.h"

namespace kavo::project {

// Assimp and what it brings live in a module of their own (libkavomodel.so,
// beside the project library), loaded with the first import. Its readers
// run in a child process of their own (see ImportProcess.h): a file that
// crashes one, loops or asks for gigabytes is refused with a reason, within
// bounds of memory and time.
class Model3DFileImporter {
 public:
  // Deeper node trees are cut there (their batches stay unplaced).
  static constexpr int kMaxNodeDepth = 256;

  // Null, with `error` set, when the file cannot be read as a model. Map
  // paths are made absolute against the model file's folder. `opened`, when
  // given, gets the files the reader opened (the model's and those beside
  // it: an OBJ's MTL, a glTF's buffers).
  static std::shared_ptr<Model3DAsset> ImportFile(const std::wstring& path, const Model3DImportOptions& options,
                                                  std::string* error = nullptr,
                                                  std::vector<std::wstring>* opened = nullptr);
  // The same over bytes in memory; `formatHint` is the file suffix ("obj",
  // "ply", "gltf"...). Files the bytes refer to are not read.
  static std::shared_ptr<Model3DAsset> ImportMemory(const uint8_t* data, size_t size, const std::string& formatHint,
                                                    const Model3DImportOptions& options,
                                                    std::string* error = nullptr);

  // The same in this process, unbounded: for fuzzing the readers and
  // checks, and as the yardstick of the import's cost.
  static std::shared_ptr<Model3DAsset> ImportFileInProcess(const std::wstring& path,
                                                           const Model3DImportOptions& options,
                                                           std::string* error = nullptr);
  static std::shared_ptr<Model3DAsset> ImportMemoryInProcess(const uint8_t* data, size_t size,
                                                             const std::string& formatHint,
                                                             const Model3DImportOptions& options,
                                                             std::string* error = nullptr);
};

// What the model module offers: the imports in this process, and the same
// on the calling thread (whose stack must be large) for the import process.
struct Model3DImportEntryPoints {
  std::shared_ptr<Model3DAsset> (*importFile)(const std::wstring& path, const Model3DImportOptions& options,
                                              std::string* error);
  std::shared_ptr<Model3DAsset> (*importMemory)(const uint8_t* data, size_t size, const std::string& formatHint,
                                                const Model3DImportOptions& options, std::string* error);
  std::shared_ptr<Model3DAsset> (*importFileHere)(const std::wstring& path, const Model3DImportOptions& options,
                                                  std::vector<std::wstring>* opened, std::string* error);
  std::shared_ptr<Model3DAsset> (*importMemoryHere)(const uint8_t* data, size_t size, const std::string& formatHint,
                                                    const Model3DImportOptions& options, const std::wstring& key,
                                                    std::string* error);
};

}  // namespace kavo::project

// The model module's entry point, looked up by name when it is loaded.
extern "C" const kavo::project::Model3DImportEntryPoints* KavoModelImportEntryPoints();
