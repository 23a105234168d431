#include "modules/lumo/lumolib/text/FreeTypeFont.h"

#include FT_MULTIPLE_MASTERS_H
#include <hb-ft.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/text/FontFileData.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/UnicodeHelper.h"
#include "platform/text/Utf.h"

namespace kavo::lumo::lib {

namespace {

// Tried in this order; Unicode again last, so a font with no map that has a
// glyph still ends on whatever selection last succeeded.
constexpr FT_Encoding kEncodings[] = {
    FT_ENCODING_UNICODE,        FT_ENCODING_MS_SYMBOL,      FT_ENCODING_SJIS,         FT_ENCODING_PRC,
    FT_ENCODING_BIG5,           FT_ENCODING_WANSUNG,        FT_ENCODING_JOHAB,        FT_ENCODING_ADOBE_STANDARD,
    FT_ENCODING_ADOBE_EXPERT,   FT_ENCODING_ADOBE_CUSTOM,   FT_ENCODING_ADOBE_LATIN_1, FT_ENCODING_OLD_LATIN_2,
    FT_ENCODING_APPLE_ROMAN,    FT_ENCODING_UNICODE};

// FreeType takes at most 0xFFFF pixels; the conversion must stay defined.
FT_UInt WholePixels(float size) { return size >= 65535.0f ? 65535u : static_cast<FT_UInt>(size); }

// Never 0, never repeated: a stamp names one opening or closing of one font.
uint64_t NextFaceStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

bool SameFont(const project::FontCache::Font& a, const project::FontCache::Font& b) {
  return a.postScriptName == b.postScriptName && a.faceIndex == b.faceIndex &&
         a.namedInstanceId == b.namedInstanceId;
}

FreeTypeFont::FreeTypeFont() : openMemoryFace(&FT_New_Memory_Face) {}

FreeTypeFont::~FreeTypeFont() { CloseFace(); }

void FreeTypeFont::CloseFace() {
  if (shaper) shaper->ReleaseFont();
  if (face_) FT_Done_Face(face_);
  face_ = nullptr;
  faceStamp_ = NextFaceStamp();
  fontBytes_.clear();
  fontBytes_.shrink_to_fit();
  fontLength_ = 0;
  source_ = FaceSource::None;
}

bool FreeTypeFont::FailOpen() {
  CloseFace();
  // A later request for the font that was current must open it again.
  currentFont_ = project::FontCache::Font{};
  return false;
}

const project::FontCache::Font& FreeTypeFont::DefaultFont() {
  if (!defaultFont_.postScriptName.empty() || !defaultFont_.alternativeName.empty()) return defaultFont_;
  if (!fontCache) return defaultFont_;
  if (fontCache->FontFamilies().empty()) throw std::runtime_error("FreeTypeFont ctor - availableFonts is empty");
  if (defaultFont_.familyName.empty()) {
    defaultFont_ = fontCache->GetFont(L"Arial", L"Arial", L"Arial");
    if (defaultFont_.familyName.empty()) throw std::runtime_error("FreeTypeFont ctor - cannot set m_defaultFont");
  }
  OpenFace(defaultFont_);
  return defaultFont_;
}

bool FreeTypeFont::LoadFontFile(const std::wstring& path) {
  // FreeType reads an open face from the bytes about to be replaced.
  if (face_) CloseFace();
  return ReadFontFile(platform::WideToUtf8(path), 0, fontBytes_, fontLength_);
}

bool FreeTypeFont::OpenFace(const project::FontCache::Font& font) {
  // Only an open face can be kept: after a failed open the current font
  // names nothing.
  if (face_ && SameFont(font, currentFont_)) {
    if (shaper) shaper->SyncFace(face_);
    return true;
  }
  CloseFace();
  // The record may be the default font itself, which this call may not
  // outlive unchanged; work on a copy.
  const project::FontCache::Font requested = font;
  bool defaultInUse = SameFont(requested, defaultFont_);
  int32_t faceIndex = requested.faceIndex;
  int32_t instanceId = requested.namedInstanceId;
  FaceSource source = FaceSource::File;
  if (!LoadFontFile(requested.filePath)) {
    source = FaceSource::SystemStore;
    if (!LoadSystemFontData(fontConfig, requested.familyName, fontBytes_, fontLength_, faceIndex)) {
      // The default font's own face and instance: the requested ones belong
      // to another file.
      LoadFontFile(defaultFont_.filePath);
      faceIndex = defaultFont_.faceIndex;
      instanceId = defaultFont_.namedInstanceId;
      defaultInUse = true;
      source = FaceSource::DefaultFont;
    }
  }
  auto open = [&](int32_t index) {
    face_ = nullptr;
    // A negative index only counts the faces: such a face draws nothing.
    if (index < 0 || fontLength_ <= 0 || !openMemoryFace) return false;
    if (openMemoryFace(library, fontBytes_.data(), fontLength_, index, &face_) != 0) face_ = nullptr;
    return face_ != nullptr;
  };
  if (!open(faceIndex)) {
    if (defaultInUse) return FailOpen();
    if (!LoadFontFile(defaultFont_.filePath) || !open(defaultFont_.faceIndex)) return FailOpen();
    instanceId = 0;
    source = FaceSource::DefaultFont;
  }
  source_ = source;
  SetNamedInstance(instanceId);
  SelectCharmap();
  FT_Set_Pixel_Sizes(face_, WholePixels(pixelSize_), WholePixels(pixelSize_));
  currentFont_ = requested;
  faceStamp_ = NextFaceStamp();
  if (shaper) {
    shaper->SyncFace(face_);
    if (shaper->font) hb_ft_font_changed(shaper->font);
  }
  return true;
}

void FreeTypeFont::SetNamedInstance(int32_t id) {
  if (id == 0) {
    FT_Set_Named_Instance(face_, 0);
    return;
  }
  FT_MM_Var* variations = nullptr;
  if (FT_Get_MM_Var(face_, &variations) != 0 || !variations) return;
  FT_UInt instance = 0;
  for (FT_UInt i = 0; i < variations->num_namedstyles; ++i) {
    if (static_cast<int32_t>(variations->namedstyle[i].strid) == id) {
      instance = i + 1;
      break;
    }
  }
  FT_Set_Named_Instance(face_, instance);
  FT_Done_MM_Var(library, variations);
}

void FreeTypeFont::SelectCharmap() {
  for (FT_Encoding encoding : kEncodings) {
    FT_Select_Charmap(face_, encoding);
    FT_UInt glyph = 0;
    FT_Get_First_Char(face_, &glyph);
    if (glyph != 0) break;
  }
}

void FreeTypeFont::ChangePixelSize(float size) {
  const float nominal = std::max(13.0f, size);
  if (!zytl::matl::FuzzyEqualFloat(nominal, pixelSize_)) {
    pixelSize_ = nominal;
    // Without a face the size waits for the next open.
    if (face_) FT_Set_Pixel_Sizes(face_, WholePixels(nominal), WholePixels(nominal));
    if (shaper && shaper->font) hb_ft_font_changed(shaper->font);
  }
  scale_ = !(size > 0.0f) ? 0.0f : size < 13.0f ? size / 13.0f : 1.0f;
}

const std::shared_ptr<UnicodeHelper>& FreeTypeFont::GetUnicodeHelper() {
  if (!unicode_) unicode_ = std::make_shared<UnicodeHelper>();
  return unicode_;
}

}  // namespace kavo::lumo::lib
