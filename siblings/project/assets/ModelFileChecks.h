#pragma once
// The checks of a model file's bytes before Assimp's reader gets them, by
// format: where they refuse a file, their reason says what is wrong better
// than the reader's failure would (the import process bounds the rest).
#include <cstddef>
#include <cstdint>
#include <string>

#include "siblings/project/assets/ModelFilePieces.h"

namespace kavo::project {

// `data` holds the file's first bytes (all of a glTF's JSON); `read` reads
// further, for checks that walk the whole file; `suffix` is the file's, in
// lower case. False, with `error` set, when a check refuses the file.
bool ModelFileChecksPass(const uint8_t* data, size_t size, uint64_t fileSize, const std::string& suffix,
                         const ModelFileReader& read, std::string* error);

}  // namespace kavo::project
