#pragma once
// A layer showing a text box.
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::project {

class TextLayer : public AbstractLayer {
 public:
  // A null text becomes an empty one.
  TextLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame, std::shared_ptr<TextBox> text)
      : AbstractLayer(id, std::move(name), startFrame, endFrame),
        text_(text ? std::move(text) : std::make_shared<TextBox>()) {}
  // The copy has its own text box.
  TextLayer(const TextLayer& other) : AbstractLayer(other), text_(std::make_shared<TextBox>(*other.text_)) {}

  static std::shared_ptr<TextLayer> Create(std::wstring name, int startFrame, int endFrame,
                                           std::shared_ptr<TextBox> text) {
    return std::make_shared<TextLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame, std::move(text));
  }
  // A layer as the application makes one (frames 0-0, the surface
  // properties of drawable layers) whose empty text box has the mode
  // `textMode` and the frame 0..width x 0..height.
  static std::shared_ptr<TextLayer> Create(std::wstring name, int width, int height, int textMode) {
    auto text = std::make_shared<TextBox>();
    text->SetMode(textMode);
    text->SetBounds(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    auto layer = std::make_shared<TextLayer>(zytl::ZyID(), std::move(name), 0, 0, std::move(text));
    CreateLayerMaterialProperties(*layer->Properties());
    return layer;
  }

  int Kind() const override { return LayerKindText; }

  // Change types the renderer asks about (cleared with the layer's changes).
  enum ChangeType { ChangeType_Effects = 0, ChangeType_Masks = 1, ChangeType_Layer = 2 };
  using AbstractLayer::HasPixelDataChanged;
  bool HasPixelDataChanged(ChangeType type) const { return HasChangeOfType(type); }
  // Never empty.
  const std::shared_ptr<TextBox>& Text() const { return text_; }
  float Width() const { return text_->Width(); }
  float Height() const { return text_->Height(); }
  int PictureWidth(const Project&) const override { return static_cast<int>(Width()); }
  int PictureHeight(const Project&) const override { return static_cast<int>(Height()); }
  // Whether the layer's depth enters the composition's depth maps.
  bool IncludeInDepthMap() const { return includeInDepthMap_; }
  void SetIncludeInDepthMap(bool on) { includeInDepthMap_ = on; }

 private:
  std::shared_ptr<TextBox> text_;
  bool includeInDepthMap_ = false;
};

}  // namespace kavo::project
