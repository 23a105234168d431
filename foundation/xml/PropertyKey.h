#pragma once
// Plug-ins name parameters and clips freely (blanks, punctuation, leading
// digits), but the project stores values under keys that become XML element
// names when a project is saved. These turn any name into such a key and
// back, byte for byte.
#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::pendrel {

// Each byte of `text` found among the first `setLength` bytes of `set` is
// written as `escape` and two lower-case hexadecimal digits. With
// `markLeading`, a text starting with a decimal digit or with "xml" is
// prefixed by the escaped marker byte 0x1A, so the result never starts the
// way XML forbids. A text needing neither comes back unchanged.
std::string EscapeXmlName(std::string_view text, const char* set, std::size_t setLength, char escape,
                          bool markLeading);

// The 37 bytes a property key escapes, with "_" as the escape character.
std::string_view PropertyKeyEscapeSet();

// The project property key of a parameter, clip or camera name.
std::string MakePropertyKey(std::string_view name);

// The name back from a key: "_" and two hexadecimal digits (either case)
// give one byte, the marker byte is dropped. An "_" that is not followed by
// two hexadecimal digits is kept as it is; nothing past the end is read.
std::string UnescapePropertyKey(std::string_view key);

}  // namespace kavo::pendrel
