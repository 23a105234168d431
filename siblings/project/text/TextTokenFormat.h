/*
 * Holds every character attribute of a text run: size, font names, colour, scales, capitalization,
 * script, decorations, spacing and outlines. Each setter replaces one attribute and takes a fresh
 * stamp, so a cache keyed on the stamp knows to recompute. The stamp is also renewed on copy and
 * on assignment, so two format objects never share one.
 */
#pragma once
// Character format of a run of text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class TextTokenFormat {
 public:
  enum CapitalizationType : int32_t {
    CapitalizationNone = 0,
    CapitalizationAllCapitals = 1,
    CapitalizationSmallCapitals = 2,
    CapitalizationTitleCase = 3,
    CapitalizationLowerCase = 4,
  };
  // Subscript and superscript are the two non-normal placements; 0 is normal text.
  enum ScriptType : int32_t { ScriptNormal = 0, ScriptSubscript = 1, ScriptSuperscript = 2 };
  // 0, 1 or 2: where stroke outlines lie against the fill.
  enum StrokeLocation : int32_t {};
  struct Outline {
    float width = 0.0f;
    KavoColor color{0.0f, 0.0f, 0.0f, 1.0f};
  };

  TextTokenFormat() = default;
  // Here the size is required; the default constructor instead leaves the member defaults, size
  // 48, family Sans and all four colour components 1.
  TextTokenFormat(int32_t size, std::wstring fontFamily = L"Sans", const KavoColor& color = KavoColor(1, 1, 1, 1))
      : size_(size), fontFamily_(std::move(fontFamily)), color_(color) {}

  // The colour is left at the constructor's default.
  static std::shared_ptr<TextTokenFormat> Create(int32_t size, std::wstring fontFamily = L"Sans") {
    return std::make_shared<TextTokenFormat>(size, std::move(fontFamily));
  }

  // Font size in pixels; also the height of a line set in this format.
  int32_t Size() const { return size_; }
  const std::wstring& FontFamily() const { return fontFamily_; }
  const KavoColor& Color() const { return color_; }

  // Every setter renews the stamp even when the value does not change, so setting a field to its
  // current value still invalidates whatever was cached against the old stamp.
  void SetSize(int32_t size) {
    size_ = size;
    stamp_.Renew();
  }
  void SetFontFamily(std::wstring family) {
    fontFamily_ = std::move(family);
    stamp_.Renew();
  }
  void SetColor(const KavoColor& color) {
    color_ = color;
    stamp_.Renew();
  }

  const std::wstring& FullName() const { return fullName_; }
  const std::wstring& PostScriptName() const { return postScriptName_; }
  // Letter spacing per pixel of size.
  float Tracking() const { return tracking_; }
  // Factor on the line height.
  float LineSpacing() const { return lineSpacing_; }
  CapitalizationType Capitalization() const { return capitalization_; }
  ScriptType Script() const { return script_; }
  float VerticalScale() const { return verticalScale_; }
  float HorizontalScale() const { return horizontalScale_; }
  float BaselineShift() const { return baselineShift_; }
  bool Underline() const { return underline_; }
  bool StrikeThrough() const { return strikeThrough_; }
  StrokeLocation Stroke() const { return stroke_; }
  // Each outline carries its own stroke width and colour.
  const std::vector<Outline>& Outlines() const { return outlines_; }
  // Differs between any two formats, and within one format before and after
  // any change (a copy takes a new one): who remembers what a format gave
  // asks again when its stamp moved.
  uint64_t Stamp() const { return stamp_.value; }

  void SetFullName(std::wstring name) {
    fullName_ = std::move(name);
    stamp_.Renew();
  }
  void SetPostScriptName(std::wstring name) {
    postScriptName_ = std::move(name);
    stamp_.Renew();
  }
  void SetTracking(float tracking) {
    tracking_ = tracking;
    stamp_.Renew();
  }
  void SetLineSpacing(float spacing) {
    lineSpacing_ = spacing;
    stamp_.Renew();
  }
  void SetCapitalization(CapitalizationType type) {
    capitalization_ = type;
    stamp_.Renew();
  }
  void SetScript(ScriptType type) {
    script_ = type;
    stamp_.Renew();
  }
  void SetVerticalScale(float scale) {
    verticalScale_ = scale;
    stamp_.Renew();
  }
  void SetHorizontalScale(float scale) {
    horizontalScale_ = scale;
    stamp_.Renew();
  }
  void SetBaselineShift(float shift) {
    baselineShift_ = shift;
    stamp_.Renew();
  }
  void SetUnderline(bool on) {
    underline_ = on;
    stamp_.Renew();
  }
  void SetStrikeThrough(bool on) {
    strikeThrough_ = on;
    stamp_.Renew();
  }
  void SetStroke(StrokeLocation location) {
    stroke_ = location;
    stamp_.Renew();
  }
  void SetOutlines(std::vector<Outline> outlines) {
    outlines_ = std::move(outlines);
    stamp_.Renew();
  }

 private:
  struct StampValue {
    StampValue() : value(Next()) {}
    // A copied format gets a value of its own, so a cache keyed on the stamp never takes the copy
    // for its source.
    StampValue(const StampValue&) : value(Next()) {}
    // Assignment leaves the target's stamp moved rather than copied, since its attributes may now
    // differ from before.
    StampValue& operator=(const StampValue&) {
      Renew();
      return *this;
    }
    void Renew() { value = Next(); }
    // One counter for the process: defined in the library, not inline.
    static uint64_t Next();
    // Never 0, because Next starts counting at 1.
    uint64_t value;
  };

  // Also the line height the text box uses for its size estimate before layout.
  int32_t size_ = 48;
  std::wstring fontFamily_ = L"Sans";
  KavoColor color_{1.0f, 1.0f, 1.0f, 1.0f};
  std::wstring fullName_;
  std::wstring postScriptName_;
  float tracking_ = 0.0f;
  // 1 leaves the line height as it is.
  float lineSpacing_ = 1.0f;
  CapitalizationType capitalization_ = CapitalizationNone;
  ScriptType script_ = ScriptNormal;
  float verticalScale_ = 1.0f;
  float horizontalScale_ = 1.0f;
  float baselineShift_ = 0.0f;
  bool underline_ = false;
  bool strikeThrough_ = false;
  // Value-initialised to 0, the first of the three locations.
  StrokeLocation stroke_{};
  std::vector<Outline> outlines_;
  // Copied along with the format through StampValue's own copy operations, which draw a fresh
  // value instead of copying the old one.
  StampValue stamp_;
};

}  // namespace kavo::project
