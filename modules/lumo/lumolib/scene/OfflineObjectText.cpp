/*
 * Builds the offline label from the path of whichever of an asset's files is offline, then cuts
 * that path down to the folder name below "Objects".
 */
#include "modules/lumo/lumolib/scene/OfflineObjectText.h"

#include <vector>

#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

std::wstring OfflineObjectName(const std::wstring& path) {
  // Windows paths mix both separators; empty parts are kept.
  std::vector<std::wstring> parts(1);
  for (const wchar_t c : path) {
    if (c == L'\\' || c == L'/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  // Example: "C:/Proj/Objects//Tree/a.png" splits into "C:", "Proj", "Objects", "", "Tree",
  // "a.png"; the empty part is skipped and "Tree" returned. Without an "Objects" part, i reaches
  // parts.size() and the result is empty.
  size_t i = 0;
  while (i < parts.size() && parts[i] != L"Objects") ++i;
  for (++i; i < parts.size(); ++i)
    if (!parts[i].empty()) return parts[i];
  return std::wstring();
}

std::wstring OfflineObjectText(const project::AbstractAsset& asset) {
  std::wstring path;
  if (asset.Kind() == project::AssetKindMedia) {
    const auto& media = static_cast<const project::MediaAsset&>(asset);
    if (media.MediaFileStatus() == project::MediaFile_Offline) path = media.FilePath();
    // Checked after the media file, so the merged audio file's name wins when both are offline.
    if (media.IsMerged() && media.MergedAudioMediaFileStatus() == project::MediaFile_Offline)
      path = media.MergedAudioFilename();
  } else if (asset.Kind() == project::AssetKindImage) {
    const auto& image = static_cast<const project::ImageAsset&>(asset);
    if (image.Status() == project::ImageAssetStatus_Offline) path = image.Filename();
  }
  std::wstring text = L"Offline Object";
  const std::wstring name = OfflineObjectName(path);
  // A path left empty (nothing offline, or another asset kind) gives just "Offline Object".
  if (!name.empty()) text += L": \n\"" + name + L"\"";
  return text;
}

}  // namespace kavo::lumo::lib
