/*
 * Returns the engine's version as a string built from the PENDREL_VERSION_TEXT macro.
 */
#include "engine/version/Version.h"

namespace kavo::pendrel {

std::string EngineVersion() { return PENDREL_VERSION_TEXT; }

}  // namespace kavo::pendrel
