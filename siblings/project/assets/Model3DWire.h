#pragma once
// A model asset as bytes: how the import process hands its result back.
// The reading side trusts nothing: every count is checked against the bytes
// left before room is made for it, every index against what it indexes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DImportOptions.h"

namespace kavo::project {

// Takes the next bytes; false when they cannot be kept (the writing stops).
using Model3DWireSink = std::function<bool(const void* bytes, size_t size)>;

// False when the sink refused bytes.
bool WriteModel3DWire(const Model3DAsset& asset, const Model3DWireSink& sink);

// Null, with `error` set, when the bytes are no whole asset. The asset gets
// new IDs and `options`; its filename is left empty.
std::shared_ptr<Model3DAsset> ReadModel3DWire(const uint8_t* data, size_t size, const Model3DImportOptions& options,
                                              std::string* error);

}  // namespace kavo::project
