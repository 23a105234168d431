/*
 * Checks each texture map named by a model's materials against the model renderer and turns every
 * map it cannot get into one warning line for the job. Paths already in said are skipped, and each
 * failed path is added to it, so repeated calls in one job name a map at most once. The reason
 * comes from opening the path as an image asset; a map stored inside the model file gets a fixed
 * text instead.
 */
#include "app/ModelMaps.h"

#include <algorithm>

#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DAsset.h"

namespace pendrel::host {

namespace project = kavo::project;

std::vector<std::string> LostMapWarnings(const char* job, const project::Model3DAsset& asset,
                                         kavo::lumo::lib::Renderer& renderer, std::vector<std::wstring>& said) {
  std::vector<std::string> lines;
  const auto& models = renderer.GetModel3DRenderer();
  // With no model renderer, no map is tried and no warning is given.
  if (!models) return lines;
  // Maps the model file carries are keyed by the file and their index.
  const std::wstring embeddedPrefix = asset.Filename() + L"*";
  for (const auto& material : asset.Materials()) {
    if (!material) continue;
    for (int kind = 0; kind < project::Model3DMaterial::kTextureMapCount; ++kind) {
      const std::wstring path = material->TextureMapFilename(kind);
      if (path.empty() || std::find(said.begin(), said.end(), path) != said.end()) continue;
      // A map the renderer can supply needs no warning; only failures are remembered in said.
      if (models->GetMaterialMap(kind, *material, nullptr, renderer, true, 0)) continue;
      said.push_back(path);
      std::string reason;
      if (!asset.Filename().empty() && path.compare(0, embeddedPrefix.size(), embeddedPrefix) == 0)
        reason = "a picture the model file carries that cannot be decoded";
      else
        reason = project::ImageAsset::Create(path)->Problem();
      lines.push_back(std::string("pendrel-host: ") + job + ": warning: cannot read the map " +
                      kavo::platform::WideToUtf8(path) + (reason.empty() ? "" : " (" + reason + ")") +
                      "; drawn without it");
    }
  }
  return lines;
}

}  // namespace pendrel::host
