#pragma once
// Escapes characters of a UTF-8 text as "%XX" per byte, e.g. to make a file
// name of a preset name, and reads such a text back.
#include <string>

namespace kavo::pendrel {

// Every whole UTF-8 character of `text` that occurs in `set`, and every "%",
// becomes "%" and two upper-case hex digits per byte; others are copied.
// Stray continuation bytes are dropped.
std::string PercentEncode(const std::string& text, const std::string& set);

// "%" and two upper-case hex digits give the byte they encode; a "%" not so
// followed is dropped, as are stray continuation bytes; the rest is copied.
std::string PercentDecode(const std::string& text);

}  // namespace kavo::pendrel
