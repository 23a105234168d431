/*
 * A sequence clip that shows a text box. It always owns a box of its own, made empty when none is
 * given and deep-copied when the clip is copied, and it reports that box's size as its picture
 * size.
 */
#pragma once
// A clip that shows a text box.
#include <memory>

#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::project {

class TextVisualObject : public VisualObject {
 public:
  // A null text becomes an empty one.
  TextVisualObject(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame, std::shared_ptr<TextBox> text)
      : VisualObject(id, std::move(name), startFrame, endFrame),
        text_(text ? std::move(text) : std::make_shared<TextBox>()) {}
  // Copies the text box itself, so editing the copy's text leaves the original clip unchanged.
  TextVisualObject(const TextVisualObject& other)
      : VisualObject(other), text_(std::make_shared<TextBox>(*other.text_)) {}

  // A null ID makes the base constructor assign a fresh one.
  static std::shared_ptr<TextVisualObject> Create(std::wstring name, int startFrame, int endFrame,
                                                  std::shared_ptr<TextBox> text) {
    return std::make_shared<TextVisualObject>(zytl::ZyID(), std::move(name), startFrame, endFrame, std::move(text));
  }

  int ObjectKind() const override { return SequenceObjectText; }
  // Never empty.
  const std::shared_ptr<TextBox>& Text() const { return text_; }
  // The text box's size, truncated.
  int PictureWidth(const Project&) const override { return static_cast<int>(text_->Width()); }
  // Fractions of the box's size are dropped by the cast, so a width of 99.9 reports as 99.
  int PictureHeight(const Project&) const override { return static_cast<int>(text_->Height()); }

 private:
  std::shared_ptr<TextBox> text_;
};

}  // namespace kavo::project
