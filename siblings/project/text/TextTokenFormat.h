#pragma once
// Character format of a run of text.
#include <cstdint>
#include <memory>
#include <string>

#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

class TextTokenFormat {
 public:
  TextTokenFormat() = default;
  TextTokenFormat(int32_t size, std::wstring fontFamily = L"Sans", const KavoColor& color = KavoColor(1, 1, 1, 1))
      : size_(size), fontFamily_(std::move(fontFamily)), color_(color) {}

  static std::shared_ptr<TextTokenFormat> Create(int32_t size, std::wstring fontFamily = L"Sans") {
    return std::make_shared<TextTokenFormat>(size, std::move(fontFamily));
  }

  // Font size in pixels; also the height of a line set in this format.
  int32_t Size() const { return size_; }
  const std::wstring& FontFamily() const { return fontFamily_; }
  const KavoColor& Color() const { return color_; }

  void SetSize(int32_t size) { size_ = size; }
  void SetFontFamily(std::wstring family) { fontFamily_ = std::move(family); }
  void SetColor(const KavoColor& color) { color_ = color; }

 private:
  int32_t size_ = 48;
  std::wstring fontFamily_ = L"Sans";
  KavoColor color_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace kavo::project
