#pragma once
#include <string>

namespace kavo::pendrel {

// The engine's version as "major.minor.patch".
std::string EngineVersion();

}  // namespace kavo::pendrel
