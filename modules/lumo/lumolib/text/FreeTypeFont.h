#pragma once
// The font through which the text engine reaches fonts: one FreeType face
// opened from font bytes in memory, the HarfBuzz font over it, the pixel
// size, the default font, and what the glyph builder collects while it walks
// an outline. The renderer library makes it (with the FreeType library, the
// outline callbacks, the glyph cache and the shaper) and owns it. No lock:
// one thread at a time.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/text/CharacterCacheItem.h"
#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"
#include "modules/lumo/lumolib/text/Unowned.h"
#include "modules/lumo/lumolib/text/geometry/ZyMaterial.h"
#include "modules/lumo/lumolib/text/geometry/ZyShape.h"
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"
#include "siblings/project/text/FontCache.h"
#include "siblings/project/values/KavoColor.h"

typedef struct _FcConfig FcConfig;
struct hb_glyph_info_t;

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace kavo::project {
class EffectInstance;
class TextBox;
}

namespace kavo::lumo::lib {

class CharacterOutline;
class GlyphCache;
class HarfBuzzShaper;
class UnicodeHelper;

// Where the open face's bytes came from.
enum class FaceSource { None, File, SystemStore, DefaultFont };

// Opens a face from bytes in memory: FT_New_Memory_Face's signature.
using MemoryFaceOpener = std::function<FT_Error(FT_Library, const FT_Byte*, FT_Long, FT_Long, FT_Face*)>;

// Two records name the same face when their PostScript names, face indices
// and named instances are equal (the glyph cache keys on all three).
bool SameFont(const project::FontCache::Font& a, const project::FontCache::Font& b);

// The glyph cache's key of a font: "PostScript name/face index/named
// instance", the full name standing in for an empty PostScript name.
std::wstring GlyphCacheKey(const project::FontCache::Font& font);

class FreeTypeFont {
 public:
  FreeTypeFont();
  // Closes the face: the FreeType library must still be alive.
  ~FreeTypeFont();
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  // What the creator fills in and the glyph builder works with.
  // Set by the outline callbacks while a contour is being collected.
  bool contourOpen = false;
  // Handed to FT_Outline_Decompose with this font as the user pointer.
  FT_Outline_Funcs outlineFuncs{};
  GlyphContour currentContour;
  std::vector<GlyphContour> glyphContours;
  // Set before each glyph is built.
  std::array<float, 4> flatteningTolerances{};
  GlyphCache* glyphCache = nullptr;
  // The creator's; never started or stopped here.
  FT_Library library = nullptr;
  project::KavoColor colour;
  // May be null: DefaultFont then answers the empty default.
  project::FontCache* fontCache = nullptr;
  HarfBuzzShaper* shaper = nullptr;
  // The point the outline walk has reached, already scaled.
  CurvePoint pen;
  // How faces are opened from bytes; FT_New_Memory_Face unless replaced.
  MemoryFaceOpener openMemoryFace;
  // The fontconfig configuration of the system store; null: the current one.
  FcConfig* fontConfig = nullptr;

  // The default font ("Arial" as the cache resolves it), set and opened on
  // the first call that finds a font cache. Throws std::runtime_error when
  // the cache knows no family or finds no font.
  const project::FontCache::Font& DefaultFont();
  // Opens the face for `font`: its file, else the system store by family,
  // else the default font's data. True when a face is open afterwards;
  // false with no face, no HarfBuzz font and no current font otherwise.
  bool OpenFace(const project::FontCache::Font& font);
  // Nominal size max(13, size) (truncated on the face), scale size / 13
  // below 13; 0 for sizes of 0 or below (nothing drawn).
  void SetPixelSize(float size) {
    // Shaping sets the size run after run: the same nominal size changes
    // nothing on the face.
    const float nominal = size > 13.0f ? size : 13.0f;
    if (nominal == pixelSize_) {
      scale_ = !(size > 0.0f) ? 0.0f : size < 13.0f ? size / 13.0f : 1.0f;
      return;
    }
    ChangePixelSize(size);
  }
  // The cached outline of glyph `glyphIndex` of `font` (whose face must be
  // open) at `pixelSize`, its stroke bands set to `outlineWidth`; built and
  // cached on a miss. Without a face: an outline without contours, zero
  // metrics. Always true.
  bool GetCharacterOutline(int32_t glyphIndex, const project::FontCache::Font& font, float pixelSize,
                           float outlineWidth, std::shared_ptr<CharacterOutline>& result);
  // The same with the font's GlyphCacheKey made beforehand, for callers that
  // ask for many glyphs of one font.
  bool GetCharacterOutline(int32_t glyphIndex, const std::wstring& fontKey, float pixelSize, float outlineWidth,
                           std::shared_ptr<CharacterOutline>& result);
  // GetCharacterOutline for each of `count` glyphs of a shaped HarfBuzz
  // buffer in turn, into the first `count` of `results` (grown to at least
  // `count`, never shrunk: a thread's list is kept run to run) without a reference
  // each: what keeps them alive (the outline lists they were found in,
  // outlines built outside any list) is appended to `holders`, each list
  // once in a row.
  void GetCharacterOutlines(const hb_glyph_info_t* glyphs, size_t count, const std::wstring& fontKey,
                            float pixelSize, float outlineWidth, std::vector<CharacterOutline*>& results,
                            HeldObjects& holders);
  // Replaces the font bytes by the file at `path` (UTF-32, read as UTF-8);
  // an open face, which reads the old bytes, is closed first.
  bool LoadFontFile(const std::wstring& path);
  const std::shared_ptr<UnicodeHelper>& GetUnicodeHelper();

  // Lays `box` out and appends, per drawn glyph with contours, its matrix
  // (`modelMatrix` × its placement) and its shape tree with stroke bands;
  // the shapes' materials are indices into `materials`, which grows by one
  // per new colour.
  void CollectTextBoxOutlines(const zytl::matl::ZyMatrix<4, 4, float>& boxMatrix,
                              const zytl::matl::ZyMatrix<4, 4, float>& modelMatrix,
                              const std::shared_ptr<project::TextBox>& box,
                              const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                              std::vector<zytl::geometry::ZyShape2f>& shapes,
                              std::vector<zytl::matl::ZyMatrix<4, 4, float>>& glyphMatrices,
                              std::vector<std::shared_ptr<zytl::geometry::ZyMaterial>>& materials, int32_t layerTime,
                              int32_t time);

  // Lays `box` out and appends its glyph outlines through `matrix` (glyph,
  // contour, vertex), each segment as a cubic; `boxMatrix` places the box.
  void GetTextOutlines(std::vector<std::vector<std::vector<TextBoxOutlineVertex>>>& result,
                       const zytl::matl::ZyMatrix<4, 4, float>& boxMatrix,
                       const zytl::matl::ZyMatrix<4, 4, float>& matrix, const std::shared_ptr<project::TextBox>& box,
                       int32_t layerTime, int32_t time);

  // Lays `box` out and draws its glyphs with the current program into the
  // bound target: stroke outlines at location 0 under the fills (widest
  // first), decorations and fills, then the other locations' outlines over
  // them (widest first). Locations are the program's uniforms (-1 none; 0
  // none for the two clip uniforms). `keepAlive` is held for the draw.
  void DrawTextBoxLayout(bool linearColour, const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& streamBuffer,
                         const std::shared_ptr<void>& keepAlive, const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix,
                         int32_t normalLocation, int32_t modelLocation, int32_t colourLocation,
                         int32_t clipFlagLocation, int32_t clipBoxLocation,
                         const zytl::matl::ZyMatrix<4, 4, float>& boxMatrix,
                         const zytl::matl::ZyMatrix<4, 4, float>& modelMatrix,
                         const std::shared_ptr<project::TextBox>& box,
                         const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours, float opacity,
                         int32_t layerTime, int32_t time);

  FT_Face Face() const { return face_; }
  float PixelSize() const { return pixelSize_; }
  float Scale() const { return scale_; }
  const project::FontCache::Font& CurrentFont() const { return currentFont_; }
  const std::vector<uint8_t>& FontBytes() const { return fontBytes_; }
  int32_t FontLength() const { return fontLength_; }
  FaceSource Source() const { return source_; }
  // Drawn anew, from a count over every font, whenever this font's face is
  // opened or closed: while it is unchanged, the face opened last for a
  // record is still the open one.
  uint64_t FaceStamp() const { return faceStamp_; }

 private:
  // GetCharacterOutline; `cached` tells whether the cache held the outline,
  // and then `list`, when given, is the list it was found in.
  void LookUpOutline(int32_t glyphIndex, const std::wstring& fontKey, float pixelSize, float outlineWidth,
                     std::shared_ptr<CharacterOutline>& result, bool& cached,
                     std::shared_ptr<CharacterCacheItem>* list = nullptr);
  // SetPixelSize past its fast path.
  void ChangePixelSize(float size);
  void CloseFace();
  bool FailOpen();
  void SelectCharmap();
  void SetNamedInstance(int32_t id);

  FT_Face face_ = nullptr;
  float pixelSize_ = 13.0f;
  float scale_ = 1.0f;
  project::FontCache::Font currentFont_;
  std::vector<uint8_t> fontBytes_;
  int32_t fontLength_ = 0;
  project::FontCache::Font defaultFont_;
  std::shared_ptr<UnicodeHelper> unicode_;
  FaceSource source_ = FaceSource::None;
  uint64_t faceStamp_ = 0;
};

}  // namespace kavo::lumo::lib
