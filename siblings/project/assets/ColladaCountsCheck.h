#pragma once
// A COLLADA document's counts read before Assimp gets the file: its reader
// sizes its arrays by them before it reads the items.
#include <cstddef>
#include <cstdint>
#include <string>

#include "siblings/project/assets/ModelFilePieces.h"

namespace kavo::project {

// True when the bytes start like a COLLADA document (its root element
// within the first bytes).
bool LooksLikeCollada(const uint8_t* data, size_t size);
// A COLLADA document's count="N" attributes against the file's size: each
// item counted takes at least a byte of the file, and the reader sizes its
// arrays by the count (less 2 for strips and fans) before it reads them.
bool ColladaCountsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error);

}  // namespace kavo::project
