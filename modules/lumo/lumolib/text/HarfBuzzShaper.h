#pragma once
// The HarfBuzz side of a font: the shaping buffer the renderer library
// makes, and the HarfBuzz font kept over the open FreeType face.
#include <cstdint>
#include <vector>

struct FT_FaceRec_;
struct hb_buffer_t;
struct hb_font_t;

namespace kavo::lumo::lib {

// One glyph of the shaped buffer: HarfBuzz's glyph info (id, mask, cluster,
// two reserved words) and then its position (advances, offsets, reserved).
struct ShapedGlyph {
  uint32_t glyphId;
  uint32_t mask;
  uint32_t cluster;
  uint32_t infoReserved1;
  uint32_t infoReserved2;
  int32_t xAdvance;
  int32_t yAdvance;
  int32_t xOffset;
  int32_t yOffset;
  int32_t positionReserved;
};

class HarfBuzzShaper {
 public:
  // True while the buffer has been cleared and not refilled.
  bool bufferCleared = false;
  // Made and destroyed by the creator.
  hb_buffer_t* buffer = nullptr;
  // Made and destroyed here; null while no face is open.
  hb_font_t* font = nullptr;
  // The face `font` was made for.
  FT_FaceRec_* fontFace = nullptr;

  // Keeps the HarfBuzz font when it was made for `face`, else remakes it
  // over `face` (none for a null face).
  void SyncFace(FT_FaceRec_* face);
  // Destroys the HarfBuzz font and forgets its face.
  void ReleaseFont();
  // The shaped buffer, one entry per output glyph in buffer order.
  std::vector<ShapedGlyph> GetGlyphs() const;
  // The same into `glyphs` (emptied first), reusing its storage.
  void GetGlyphs(std::vector<ShapedGlyph>& glyphs) const;
};

}  // namespace kavo::lumo::lib
