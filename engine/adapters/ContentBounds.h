#pragma once
// What a behaviour plug-in that asks for content bounds is told about the
// layer or clip it moves: the edges of its content and the size of the
// composition or sequence holding it.
#include <cstdint>

struct tagKavoBehaviorMC;

namespace kavo::project {
class EffectInstance;
class TextBox;
}  // namespace kavo::project

namespace kavo::pendrel {

struct TextBounds {
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
};

// A box in frame mode gives its own extent; point text spans the width of
// its timeline, the first line above the anchor and the others below it.
TextBounds TextBoxBounds(const project::TextBox& box, int32_t timelineWidth);

// Fills bounds, width and height of `record` from the instance's project;
// leaves them as they are when the carrier cannot be found.
void FillContentBounds(project::EffectInstance& instance, tagKavoBehaviorMC& record);

}  // namespace kavo::pendrel
