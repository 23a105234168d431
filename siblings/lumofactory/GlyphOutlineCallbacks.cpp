/*
 * Turns FreeType outline callbacks into curve objects stored on the FreeTypeFont passed as user
 * data. The font's pen holds the end of the last segment, and each new segment starts there.
 * Segments collect in currentContour until the next move-to pushes it to glyphContours, so the
 * last contour is still in currentContour when FT_Outline_Decompose returns.
 */
#include "siblings/lumofactory/GlyphOutlineCallbacks.h"

#include <memory>

#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "siblings/lumofactory/CubicCurve.h"
#include "siblings/lumofactory/QuadraticCurve.h"

namespace kavo::lumo {

namespace {

using lib::CurvePoint;
using lib::FreeTypeFont;

// 26.6 fixed point to scaled pixels.
CurvePoint Scaled(const FT_Vector* v, const FreeTypeFont& font) {
  // A 26.6 value counts 64ths of a pixel: x = 128 with Scale() 2 gives 128 × 2 / 64 = 4.
  const float scale = font.Scale() / 64.0f;
  return {static_cast<float>(v->x) * scale, static_cast<float>(v->y) * scale};
}

int MoveTo(const FT_Vector* to, void* user) {
  auto& font = *static_cast<FreeTypeFont*>(user);
  // An empty contour, as after two move-tos in a row, is dropped. The clear is needed because a
  // moved-from vector is left in an unspecified state.
  if (font.contourOpen && !font.currentContour.empty()) font.glyphContours.push_back(std::move(font.currentContour));
  font.currentContour.clear();
  font.contourOpen = true;
  font.pen = Scaled(to, font);
  // Returning 0 lets FT_Outline_Decompose go on; a nonzero value would stop it.
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto& font = *static_cast<FreeTypeFont*>(user);
  const CurvePoint end = Scaled(to, font);
  // The segment starts at the pen, so a move-to must have set the pen first.
  font.currentContour.push_back(std::make_shared<lib::LineCurve>(font.pen, end));
  font.pen = end;
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto& font = *static_cast<FreeTypeFont*>(user);
  const CurvePoint end = Scaled(to, font);
  font.currentContour.push_back(std::make_shared<QuadraticCurve>(font.pen, Scaled(control, font), end));
  font.pen = end;
  return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
  auto& font = *static_cast<FreeTypeFont*>(user);
  const CurvePoint end = Scaled(to, font);
  font.currentContour.push_back(
      std::make_shared<CubicCurve>(font.pen, Scaled(control1, font), Scaled(control2, font), end));
  font.pen = end;
  return 0;
}

}  // namespace

FT_Outline_Funcs GlyphOutlineCallbacks() {
  // Value-initialised so that every member not set below is zero. Shift and delta of 0 pass
  // coordinates through unchanged, so Scaled receives raw 26.6 values.
  FT_Outline_Funcs funcs{};
  funcs.move_to = &MoveTo;
  funcs.line_to = &LineTo;
  funcs.conic_to = &ConicTo;
  funcs.cubic_to = &CubicTo;
  funcs.shift = 0;
  funcs.delta = 0;
  return funcs;
}

}  // namespace kavo::lumo
