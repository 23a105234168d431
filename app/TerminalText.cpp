/*
 * Makes plug-in text fit for a terminal. Printable widens UTF-8 to wide characters, replaces each
 * control code with a visible escape and narrows the result back to UTF-8. PrintTable pads cells
 * to column widths counted in code points.
 */
#include "app/TerminalText.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/Utf.h"

namespace pendrel::host {

std::string Printable(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    const auto code = static_cast<unsigned long>(c);
    const bool c0 = code < 0x20 || code == 0x7F;
    const bool c1 = code >= 0x80 && code < 0xA0;
    if (!c0 && !c1) {
      out += c;
      continue;
    }
    switch (code) {
      case '\n': out += L"\\n"; continue;
      case '\r': out += L"\\r"; continue;
      case '\t': out += L"\\t"; continue;
      case 0x1B: out += L"\\e"; continue;
      default: break;
    }
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, c0 ? "\\x%02lX" : "\\u{%02lX}", code);
    for (const char* p = escaped; *p; ++p) out += static_cast<wchar_t>(*p);
  }
  return kavo::platform::WideToUtf8(out);
}

std::string Printable(const std::string& utf8) { return Printable(kavo::platform::Utf8ToWide(utf8)); }

namespace {

// Code points, not bytes, so that columns line up for any name.
size_t Width(const std::string& utf8) { return kavo::platform::Utf8ToWide(utf8).size(); }

}  // namespace

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Only cells before the last are padded, so lines end without spaces. widths[i] is at least
      // this cell's width, so the subtraction cannot wrap, and the widest cell in a column still
      // gets two spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace pendrel::host
