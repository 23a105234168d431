#pragma once
#include <string>

namespace kavo::platform {

// Program-data folder: $PENDREL_PROGRAM_DATA, else $XDG_DATA_HOME/pendrel,
// else ~/.local/share/pendrel. Empty when none can be determined (callers then
// have no program-data folders). The folder is not created.
std::string ProgramDataFolder();

}  // namespace kavo::platform
