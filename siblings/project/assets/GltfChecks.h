#pragma once
// A glTF file's JSON (or a GLB container's) read before Assimp gets it:
// its reader recurses over the node tree, writes past the faces of a
// primitive too short for its mode, and makes room for whatever a GLB
// chunk claims. Such files are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavo::project {

// A node tree nested deeper than Model3DFileImporter::kMaxNodeDepth, or
// JSON nested past 1024 levels: false, with `error` set. Other bytes pass.
bool GltfNestingPlausible(const uint8_t* data, size_t size, std::string* error);
// A strip, loop or fan of fewer indices (or vertices) than one face takes.
bool GltfPrimitivesPlausible(const uint8_t* data, size_t size, std::string* error);
// A GLB container whose lengths run past the bytes there are.
bool GlbLengthsPlausible(const uint8_t* data, size_t size, uint64_t fileSize, std::string* error);

}  // namespace kavo::project
