#pragma once
// A PLY file's header read before Assimp gets the file: its reader spends
// minutes and gigabytes on a damaged header (no "end_header", counts no
// file could hold), so such files are refused up front.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads `size` bytes at `offset` of the whole file into `out`; answers how
// many it read (fewer at the end).
using ModelFileReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t size)>;

// A binary PLY file's lists, walked through the body: the reader makes
// room for each list's count before it reads the items, so a count whose
// items the rest of the file cannot hold (0xFFFFFFFF) is refused naming
// it. `header` as for PlyHeaderPlausible, which it must have passed; other
// files (ASCII PLY, no PLY) pass.
bool PlyListCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                            std::string* error);

// An OFF file's face lines, walked after its vertex lines: a face line the
// reader skips (no count, 0, or more than 9 corners) takes one off the
// declared face count without ending its loop, so more such lines than
// declared faces wrap that count. Such files are refused, with a keyword or
// without one (counts first). Call after OffCountsPlausible passed.
bool OffFaceLinesPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                           std::string* error);

// True when the bytes start like a COLLADA document (its root element
// within the first bytes).
bool LooksLikeCollada(const uint8_t* data, size_t size);
// A COLLADA document's count="N" attributes against the file's size: each
// item counted takes at least a byte of the file, and the reader sizes its
// arrays by the count (less 2 for strips and fans) before it reads them.
bool ColladaCountsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);

// An ASCII FBX file's polygon lists against its vertices, geometry by
// geometry: an empty PolygonVertexIndex or one naming a vertex past the
// geometry's Vertices is refused naming it (each polygon's last index is
// written bitwise-not, so -1 names vertex 0). Binary FBX files pass.
bool FbxTextIndicesPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);
// An ASCII FBX file's object connections ("C:" or "Connect:" lines, object
// to object): an object whose chain of parents comes back to it is refused
// naming it (the reader followed such a loop until its stack ran out).
// Binary FBX files pass.
bool FbxTextConnectionsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);

}  // namespace kavo::project
