#pragma once
// The HarfBuzz side of a font: the shaping buffer the renderer library
// makes, and the HarfBuzz font kept over the open FreeType face.
struct FT_FaceRec_;
struct hb_buffer_t;
struct hb_font_t;

namespace kavo::lumo::lib {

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
};

}  // namespace kavo::lumo::lib
