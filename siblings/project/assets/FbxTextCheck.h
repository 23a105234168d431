#pragma once
// An ASCII FBX file's polygon lists and object connections read before
// Assimp gets the file, for the reasons its reader does not give. Binary FBX
// files pass: the import process bounds what their reader does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "siblings/project/assets/ModelFilePieces.h"

namespace kavo::project {

// An ASCII FBX file's polygon lists against its vertices, geometry by
// geometry: an empty PolygonVertexIndex or one naming a vertex past the
// geometry's Vertices is refused naming it (each polygon's last index is
// written bitwise-not, so -1 names vertex 0; leading zeros say nothing).
bool FbxTextIndicesPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);
// An ASCII FBX file's object connections ("C:" or "Connect:" lines, object
// to object): an object whose chain of parents comes back to it is refused
// naming it (the reader followed such a loop until its stack ran out).
bool FbxTextConnectionsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);

}  // namespace kavo::project
