#pragma once
// The renderer library's text object: what the text engine draws and lays
// out with. The renderer holds it; the application hands it to the plug-in
// manager with the renderer.
#include <memory>

namespace kavo::lumo {

namespace lib {
class FreeTypeFont;
}

class LumoTextData {
 public:
  explicit LumoTextData(std::shared_ptr<lib::FreeTypeFont> font) : font_(std::move(font)) {}

  // The text font; never empty for text data the renderer library made.
  const std::shared_ptr<lib::FreeTypeFont>& Font() const { return font_; }

 private:
  std::shared_ptr<lib::FreeTypeFont> font_;
};

}  // namespace kavo::lumo
