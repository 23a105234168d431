#pragma once
// Settings that apply to the whole project.
namespace kavo::project {

class ProjectSettings {
 public:
  ProjectSettings() = default;
  explicit ProjectSettings(bool useLinearColor) : useLinearColor_(useLinearColor) {}

  // Colours are processed in linear light.
  bool UseLinearColor() const { return useLinearColor_; }
  void SetUseLinearColor(bool on) { useLinearColor_ = on; }

 private:
  bool useLinearColor_ = false;
};

}  // namespace kavo::project
