#pragma once
// A PLY file's header read before Assimp gets the file: its reader spends
// minutes and gigabytes on a damaged header (no "end_header", counts no
// file could hold), so such files are refused up front.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::project {

// True when the bytes start like a PLY file ("ply" and a line end).
bool LooksLikePly(const uint8_t* data, size_t size);

// `header` holds at least the file's first bytes up to "end_header" (or
// all of a short file); `fileSize` is the whole file's size. False, with
// `error` set, when the header is damaged or declares more elements than the
// bytes after it could hold.
bool PlyHeaderPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error);

// How much of a file the check reads: longer headers are refused.
constexpr size_t kPlyHeaderLimit = 64 * 1024;

// OFF files declare their counts too ("OFF", then vertex, face and edge
// counts): true when the first word is OFF or one of its variants (COFF,
// NOFF, STOFF...).
bool LooksLikeOff(const uint8_t* data, size_t size);
// False, with `error` set, when a count is missing or no count (digits
// only), or when the declared vertices or faces could not fit in `fileSize`
// bytes (each vertex three numbers, each face one).
bool OffCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error);

}  // namespace kavo::project
