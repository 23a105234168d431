/*
 * Resolves the paths of fixture and installed fonts, builds a FontCache over a fontconfig
 * configuration that holds only the files a test names, and looks a font up by its exact
 * PostScript name. A file that cannot be added, or a name that comes back different, fails the
 * test without stopping it.
 */
#include "tests/lumolib/text/support/FixtureFonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "platform/text/Utf.h"

namespace pendrel::test {

std::string FixtureFontPath(const std::string& fileName) { return std::string(PENDREL_FIXTURE_FONTS_DIR) + "/" + fileName; }

std::string WqyMicroHeiPath() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }

std::shared_ptr<kavo::project::FontCache> MakeFontCache(const std::vector<std::string>& files) {
  FcConfig* config = FcConfigCreate();
  for (const std::string& file : files) {
    // A file fontconfig refuses fails the test, but the remaining files are still added to the
    // configuration.
    EXPECT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) << file;
  }
  auto cache = std::make_shared<kavo::project::FontCache>(config);
  FcConfigDestroy(config);
  return cache;
}

kavo::project::FontCache::Font RequireFont(const kavo::project::FontCache& cache, const std::wstring& postScriptName) {
  // Empty family and style strings leave the PostScript name as the only key. Both names are
  // compared as UTF-8 so a mismatch prints readably.
  kavo::project::FontCache::Font font = cache.GetFont(postScriptName, L"", L"");
  EXPECT_EQ(kavo::platform::WideToUtf8(font.postScriptName), kavo::platform::WideToUtf8(postScriptName));
  return font;
}

}  // namespace pendrel::test
