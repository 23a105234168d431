#include "siblings/project/layers/CameraLayer.h"

namespace kavo::project {

CameraLayer::CameraLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
    : AbstractLayer(id, std::move(name), startFrame, endFrame) {
  Set3D(true);
  PropertyManager& p = *Properties();
  p.CreateProperty("aperture", 25.0f, PropertyValueRange(0.0f, 1000.0f));
  p.CreateProperty("zoom", 1500.0f, PropertyValueRange(1.0f, 100000.0f));
  p.CreateProperty("blurDoF", 0.0f, PropertyValueRange(0.0f, 1000.0f));
  p.CreateProperty("focusDistance", 1500.0f, PropertyValueRange(0.0f, 1000000.0f));
  p.CreateProperty("nearClip", 1.0f, PropertyValueRange(0.001f, 1000000.0f));
  p.CreateProperty("farClip", 100000.0f, PropertyValueRange(0.001f, 1000000.0f));
}

std::shared_ptr<CameraLayer> CameraLayer::Create(std::wstring name, int startFrame, int endFrame) {
  return std::make_shared<CameraLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame);
}

float CameraLayer::FocusDistance(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("focusDistance", false, time));
}

float CameraLayer::NearClip(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("nearClip", false, time));
}

float CameraLayer::FarClip(int time) const {
  return boost::get<float>(Properties()->ValueAtTime("farClip", false, time));
}

}  // namespace kavo::project
