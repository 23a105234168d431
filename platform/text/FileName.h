#pragma once
// File names are bytes. In wide text a name keeps every byte that is not
// part of well-formed UTF-8 as one unit U+DC80 to U+DCFF (the byte plus
// 0xDC00: a lone surrogate, which no UTF-8 decoder makes), so the name
// converts back to the same bytes and the same file. Use these, not the UTF-8
// conversions of Utf.h, wherever wide text holds a path that reaches the
// file system.
#include <string>
#include <string_view>

namespace kavo::platform {

std::wstring FileNameToWide(std::string_view name);
// UTF-8, except that U+DC80 to U+DCFF become their byte again.
std::string WideToFileName(std::wstring_view wide);
// A name as a log line shows it: control characters (C0, DEL, C1) escaped
// as the example host's terminal text escapes them ("\n", "\r", "\t", "\e",
// "\xNN", "\u{NN}"), and each byte kept by FileNameToWide as "\xNN".
std::wstring ShownFileName(std::wstring_view wide);

}  // namespace kavo::platform
