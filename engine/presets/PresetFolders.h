#pragma once
// Where preset files live: one folder per plug-in below the application's
// presets path, named by the plug-in's reverse domain name, and the legacy
// folders of the sibling application below program data.
#include <optional>
#include <string>
#include <vector>

#include "engine/manager/KavoHostEdition.h"

namespace kavo::pendrel {

// ".mdppp" for edition 1500, else ".kvpp". Legacy folders always use ".kvpp".
std::string PresetExtension(KavoHostEdition edition);
constexpr char kLegacyPresetExtension[] = ".kvpp";

// A text usable as one component of a path inside a folder: not empty, no
// "/" or NUL, not "." or "..". The reverse domain name comes from the
// plug-in and listed names from files, so both are checked before a path is
// made of them.
bool IsPlainPathComponent(const std::string& name);

// The plug-in's preset folder: the presets path (UTF-8), one "/" and the
// reverse domain name. Nothing for an empty presets path or a reverse
// domain name that is not a plain component: such a plug-in has no presets.
std::optional<std::string> PresetFolder(const std::wstring& presetsPath, const std::string& reverseDomainName);

// `folder` + "/" + `name`.
std::string JoinPath(const std::string& folder, const std::string& name);

// The legacy roots below program data, the Express one first; none when
// there is no program-data folder.
std::vector<std::string> LegacyPresetRoots();
// The Express root alone; nothing without program data.
std::optional<std::string> ExpressLegacyPresetRoot();

// True when `name` ends in `extension` without regard to ASCII case.
bool HasExtension(const std::string& name, const std::string& extension);

}  // namespace kavo::pendrel
