#include "siblings/project/assets/MediaAsset.h"

namespace kavo::project {

MediaAsset::MediaAsset(const zytl::ZyID& id, std::wstring name, std::shared_ptr<MediaVideoStream> video,
                       std::shared_ptr<MediaAudioStream> audio)
    : AbstractAsset(id, std::move(name)), video_(std::move(video)), audio_(std::move(audio)) {}

std::shared_ptr<MediaAsset> MediaAsset::Create(std::wstring name, std::shared_ptr<MediaVideoStream> video,
                                               std::shared_ptr<MediaAudioStream> audio) {
  return std::make_shared<MediaAsset>(zytl::ZyID(), std::move(name), std::move(video), std::move(audio));
}

}  // namespace kavo::project
