#include "siblings/project/assets/Model3DFileImporter.h"

#include <dlfcn.h>

#include <mutex>

#include "siblings/project/assets/SiblingModule.h"

namespace kavo::project {

namespace {

// The module's entry points, or null with the reason it could not be loaded.
const Model3DImportEntryPoints* ModelModule(std::string& error) {
  static std::once_flag once;
  static const Model3DImportEntryPoints* points = nullptr;
  static std::string* failure = new std::string;  // never destroyed: imports may run during exit
  std::call_once(once, [] {
    void* handle = OpenSiblingModule("libkavomodel.so", *failure);
    if (!handle) return;
    const auto entry = reinterpret_cast<decltype(&KavoModelImportEntryPoints)>(
        dlsym(handle, "KavoModelImportEntryPoints"));
    points = entry ? entry() : nullptr;
    if (!points) *failure = "libkavomodel.so lacks its entry point";
  });
  if (!points) error = "cannot load the model importer: " + *failure;
  return points;
}

}  // namespace

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportFile(const std::wstring& path,
                                                              const Model3DImportOptions& options,
                                                              std::string* error) {
  std::string reason;
  if (const Model3DImportEntryPoints* module = ModelModule(reason)) return module->importFile(path, options, error);
  if (error) *error = reason;
  return nullptr;
}

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportMemory(const uint8_t* data, size_t size,
                                                                const std::string& formatHint,
                                                                const Model3DImportOptions& options,
                                                                std::string* error) {
  std::string reason;
  if (const Model3DImportEntryPoints* module = ModelModule(reason))
    return module->importMemory(data, size, formatHint, options, error);
  if (error) *error = reason;
  return nullptr;
}

}  // namespace kavo::project
