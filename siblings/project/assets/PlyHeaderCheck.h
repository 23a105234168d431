#pragma once
// A PLY file's header read before Assimp gets the file: its reader spends
// minutes and gigabytes on a damaged header (no "end_header", counts no
// file could hold), so such files are refused up front.
#include <cstddef>
#include <cstdint>
#include <string>

#include "siblings/project/assets/ModelFilePieces.h"

namespace kavo::project {

// True when the bytes start like a PLY file ("ply" and a line end).
bool LooksLikePly(const uint8_t* data, size_t size);

// `header` holds at least the file's first bytes up to "end_header" (or
// all of a short file); `fileSize` is the whole file's size. False, with
// `error` set, when the header is damaged or declares more elements than the
// bytes after it could hold. Lines the reader skips (free text, as Blender
// once wrote it without "comment") are skipped.
bool PlyHeaderPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error);

// How much of a file the check reads: longer headers are refused.
constexpr size_t kPlyHeaderLimit = kModelHeaderLimit;

// A binary PLY file's lists, walked through the body: the reader makes
// room for each list's count before it reads the items, so a count whose
// items the rest of the file cannot hold (0xFFFFFFFF) is refused naming
// it. `header` as for PlyHeaderPlausible, which it must have passed; other
// files (ASCII PLY, no PLY) pass.
bool PlyListCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                            std::string* error);

}  // namespace kavo::project
