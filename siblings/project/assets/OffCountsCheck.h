#pragma once
// An OFF file's counts read before Assimp gets the file: its reader sizes
// its arrays by them, and walks its face lines in a way a damaged file
// wraps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "siblings/project/assets/ModelFilePieces.h"

namespace kavo::project {

// OFF files declare their counts ("OFF", then vertex, face and edge
// counts): true when the first word is OFF or one of its variants (COFF,
// NOFF, STOFF...).
bool LooksLikeOff(const uint8_t* data, size_t size);
// False, with `error` set, when a count is missing or no count (digits
// only), or when the declared vertices or faces could not fit in `fileSize`
// bytes (each vertex three numbers, each face one). `header` holds the
// file's first bytes (at most kModelHeaderLimit are read).
bool OffCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error);

// An OFF file's face lines, walked after its vertex lines: a face line the
// reader skips (no count, 0, or more than 9 corners) takes one off the
// declared face count without ending its loop, so more such lines than
// declared faces wrap that count. Such files are refused, with a keyword or
// without one (counts first). Call after OffCountsPlausible passed.
bool OffFaceLinesPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                           std::string* error);

}  // namespace kavo::project
