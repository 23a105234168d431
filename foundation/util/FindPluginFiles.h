#pragma once
// The plug-in hosts' walk of a plug-in folder.
#include <filesystem>
#include <string>
#include <vector>

namespace kavo::pendrel {

// Every regular file below `folder` (subfolders too) whose extension is one
// of `extensions` (lower case, with the dot) in any case, symbolic links left
// out. Each folder's entries are taken in byte order of their names, depth
// first, so which of two copies of a plug-in wins does not depend on the file
// system's order. Folders the process may not read are skipped; a missing
// folder gives nothing. Paths are wide text as FileNameToWide makes it:
// WideToFileName gives back the bytes that open the file.
std::vector<std::wstring> FindPluginFiles(const std::filesystem::path& folder,
                                          const std::vector<std::string>& extensions);

}  // namespace kavo::pendrel
