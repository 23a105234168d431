#pragma once
// Escapes characters of a UTF-8 text as "%XX" per byte, e.g. to make a file
// name of a preset name.
#include <string>

namespace kavo::pendrel {

// Every whole UTF-8 character of `text` that occurs in `set`, and every "%",
// becomes "%" and two upper-case hex digits per byte; others are copied.
// Stray continuation bytes are dropped.
std::string PercentEncode(const std::string& text, const std::string& set);

}  // namespace kavo::pendrel
