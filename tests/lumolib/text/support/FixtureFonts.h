#pragma once
// Fonts for the font tests: the fixture fonts the build makes, installed
// fonts, and fontconfig configurations that hold only the fonts a test names.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/text/FontCache.h"

namespace pendrel::test {

// A font the build makes with fontTools ("PendrelSymbol.ttf", ...).
std::string FixtureFontPath(const std::string& fileName);
// The two-face collection of fonts-wqy-microhei.
std::string WqyMicroHeiPath();

// A font cache over a configuration that holds only `files` (none: an empty
// one); the font's system store uses the same configuration.
std::shared_ptr<kavo::project::FontCache> MakeFontCache(const std::vector<std::string>& files);

// The record the cache gives for an exact PostScript name; fails the test
// when there is none.
kavo::project::FontCache::Font RequireFont(const kavo::project::FontCache& cache, const std::wstring& postScriptName);

}  // namespace pendrel::test
