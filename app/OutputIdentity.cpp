#include "app/OutputIdentity.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <utility>

#include "app/JobError.h"
#include "app/TerminalText.h"
#include "platform/files/WholeFile.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace pendrel::host {

namespace project = kavo::project;

void RefuseOutputsOverInputs(const char* job, const std::vector<std::string>& outputs,
                             const std::vector<JobInput>& inputs) {
  // An input is read through its name: the name itself (a link, should it
  // be one) and the file it leads to are both what a write must not replace.
  std::map<std::pair<dev_t, ino_t>, const JobInput*> read;
  for (const JobInput& input : inputs) {
    struct stat st {};
    if (input.path.empty()) continue;
    if (::lstat(input.path.c_str(), &st) == 0) read.emplace(std::make_pair(st.st_dev, st.st_ino), &input);
    if (::stat(input.path.c_str(), &st) == 0) read.emplace(std::make_pair(st.st_dev, st.st_ino), &input);
  }
  if (read.empty()) return;
  for (const std::string& out : outputs) {
    // The writer replaces the name (a link too, not what it leads to); a
    // device or a pipe, or a link to one, takes the bytes in place.
    struct stat named {}, reached {};
    if (::lstat(out.c_str(), &named) != 0 || ::stat(out.c_str(), &reached) != 0) continue;
    if (!S_ISREG(reached.st_mode)) continue;
    // A link through one of our descriptors is written through, into the
    // file it reaches.
    const bool through = S_ISLNK(named.st_mode) && kavo::platform::DescriptorBehind(out) >= 0;
    const struct stat& written = through ? reached : named;
    const auto found = read.find(std::make_pair(written.st_dev, written.st_ino));
    if (found != read.end())
      throw JobError(std::string(job) + ": the output " + Printable(out) + " would replace " +
                         Printable(found->second->path) + ", " + found->second->role,
                     1);
  }
}

std::vector<JobInput> ProjectInputs(const std::string& projectFile, const project::Project& projectObject) {
  std::vector<JobInput> inputs{{projectFile, "the project file"}};
  const std::string shown = "a file the project reads";
  auto add = [&](const std::wstring& path) {
    if (!path.empty()) inputs.push_back({kavo::platform::WideToUtf8(path), shown});
  };
  auto addModel = [&](const project::Model3DAsset& model) {
    add(model.Filename());
    for (const auto& material : model.Materials())
      if (material)
        for (int kind = 0; kind < project::Model3DMaterial::kTextureMapCount; ++kind)
          if (const wchar_t* map = material->TextureMapFilename(kind)) add(map);
  };
  for (const auto& asset : projectObject.Assets().Assets()) {
    if (const auto* image = dynamic_cast<const project::ImageAsset*>(asset.get())) add(image->FilePath());
    if (const auto* media = dynamic_cast<const project::MediaAsset*>(asset.get())) add(media->FilePath());
    if (const auto* model = dynamic_cast<const project::Model3DAsset*>(asset.get())) addModel(*model);
    if (const auto* composition = dynamic_cast<const project::CompositionAsset*>(asset.get()))
      for (const auto& layer : composition->Layers())
        if (const auto* models = dynamic_cast<const project::Model3DLayer*>(layer.get()))
          for (const auto& instance : models->Model3DAssetInstances())
            if (instance && instance->Model()) addModel(*instance->Model());
  }
  return inputs;
}

}  // namespace pendrel::host
