/*
 * Builds text data over a fontconfig configuration that starts empty and gets only the DejaVu Sans
 * file; a font cache is made from it, the configuration is then destroyed, and a FreeType font
 * over the cache backs the result.
 */
#include "tests/engine/support/DejaVuTextData.h"

#include <fontconfig/fontconfig.h>

#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/FontCache.h"

namespace kavo::pendrel::enginetest {

std::shared_ptr<lumo::LumoTextData> DejaVuTextData() {
  FcConfig* config = FcConfigCreate();
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  auto cache = std::make_shared<project::FontCache>(config);
  FcConfigDestroy(config);
  return std::make_shared<lumo::LumoTextData>(lumo::CreateFreeTypeFont(cache, 4096));
}

}  // namespace kavo::pendrel::enginetest
