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
  // Video is decoded to 8 bits per channel whatever the render's depth.
  bool LimitVideoDecodingTo8bit() const { return limitVideoTo8bit_; }
  void SetLimitVideoDecodingTo8bit(bool on) { limitVideoTo8bit_ = on; }

 private:
  bool useLinearColor_ = false;
  bool limitVideoTo8bit_ = false;
};

}  // namespace kavo::project
