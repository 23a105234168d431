#pragma once
// Font bytes read whole from files: a font file named by the project, or the
// file fontconfig holds for a family (the system's font store).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace kavo::lumo::lib {

// Replaces `bytes` by the whole file at the UTF-8 `path` followed by
// `spareBytes` zero bytes, and `length` by the file's size. False, with
// `bytes` empty and `length` 0, when the file cannot be opened, its size
// cannot be told, it is 2 GiB or larger (the length is a signed 32-bit
// value) or it reads short.
bool ReadFontFile(const std::string& path, size_t spareBytes, std::vector<uint8_t>& bytes, int32_t& length);

// The system store's data for `family`: fontconfig's best match for the
// family (in `config`, null for the current one), taken only when one of its
// family names equals `family` case-insensitively, read whole with 1,024
// spare zero bytes; `faceIndex` becomes fontconfig's index of the face.
// False, with `bytes` empty and `length` 0, when no such font can be read.
bool LoadSystemFontData(FcConfig* config, const std::wstring& family, std::vector<uint8_t>& bytes, int32_t& length,
                        int32_t& faceIndex);

}  // namespace kavo::lumo::lib
