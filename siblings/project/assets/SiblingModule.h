#pragma once
// Parts of the project library that bring large third-party libraries
// (FFmpeg, Assimp) are modules of their own, loaded with their first use:
// a program that never reads a video or a model never maps those libraries,
// whose loading and relocation took a good share of a short job's run.
#include <string>

namespace kavo::project {

// Opens the shared module `fileName` from the folder this library was
// loaded from (the build and an installed tree keep them together), else
// wherever the dynamic loader looks. Null, with `error` set to the loader's
// reason, when neither works. A module is never closed.
void* OpenSiblingModule(const char* fileName, std::string& error);

}  // namespace kavo::project
