/*
 * Replaces "&", the double quote, "<" and ">" with their entities in a single pass.
 */
#include "engine/util/EscapeXml.h"

namespace kavo::pendrel {

std::string EscapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is read once, so the "&" of a written entity is never escaped again: "<"
  // gives "&lt;", not "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kavo::pendrel
