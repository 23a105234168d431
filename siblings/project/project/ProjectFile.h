#pragma once
// Project files: a project's assets and compositions as versioned XML.
// Solids, images and media (by path relative to the file), compositions
// with their settings and layers: asset layers (span, source offset, blend
// mode by name, dimension mode, visibility, motion blur, effects by plug-in
// identifier with their parameter values), cameras and lights, and model
// layers (their plane's size and each model's file, imported as an asset),
// each with its properties as PropertyManager XML. Layers other than cameras
// and lights hold masks: their settings and static values as attributes,
// their outline as Point children, keyframes as PropertyManager XML.
//
// Reading checks everything before it hands a project out: a nesting loop,
// a missing asset or file, a size beyond kProjectFileMaxSize and a number
// that is not finite are refused with ProjectFileError naming the element.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavo::project {

class AbstractLayer;
class EffectInstance;
class Project;
class PropertyManager;

// The largest width or height of a picture a file may ask for.
constexpr int kProjectFileMaxSize = 16384;
constexpr unsigned kProjectFileVersion = 1;

class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes the effect of `plugin` (its reverse-domain identifier) on `layer`
// with `parameters` read from the file; empty when there is no such plug-in.
using ProjectEffectFactory = std::function<std::shared_ptr<EffectInstance>(
    const std::string& plugin, const std::shared_ptr<PropertyManager>& parameters,
    const std::shared_ptr<AbstractLayer>& layer)>;

// Says one name the reader does not know (an element, an attribute or a
// property name), where it stands: "AssetLayer 'Back': unknown attribute
// ThreeDee". The file is read as if the name were not there, so that files
// written by newer versions still open.
using ProjectFileWarning = std::function<void(const std::string& line)>;

struct ProjectFileOptions {
  // Paths in the file are relative to this folder.
  std::filesystem::path folder;
  // Without one, a file with effects is refused.
  ProjectEffectFactory effects;
  // Tests read files whose pictures exist only in memory: no file checks.
  bool checkFiles = true;
  // Without one, unknown names pass unsaid.
  ProjectFileWarning warn;
};

// Parses `utf8` (the whole file). Throws ProjectFileError; nothing half-read
// is returned.
std::shared_ptr<Project> ReadProjectFile(const std::string& utf8, const ProjectFileOptions& options);
// The file's text; paths are written relative to `folder` when they lie in it.
std::string WriteProjectFile(const Project& project, const std::filesystem::path& folder);

// The same through a file. Unreadable files throw ProjectFileError; each
// warning starts with the file's path.
std::shared_ptr<Project> LoadProjectFile(const std::filesystem::path& file, ProjectEffectFactory effects = {},
                                         ProjectFileWarning warn = {});
void SaveProjectFile(const Project& project, const std::filesystem::path& file);

}  // namespace kavo::project
