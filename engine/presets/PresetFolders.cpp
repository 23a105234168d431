/*
 * Builds the paths where a plug-in's preset files live and checks names before they become path
 * parts. The plug-in's folder is the presets path joined with its reverse domain name. The legacy
 * roots sit below the program-data folder. HasExtension picks the preset files in them by
 * extension.
 */
#include "engine/presets/PresetFolders.h"

#include <cctype>

#include "platform/folders/KnownFolders.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {

// Only edition 1500 gets the other extension; every other value, including unknown ones, gets
// ".kvpp".
std::string PresetExtension(KavoHostEdition edition) { return edition == 1500 ? ".mdppp" : ".kvpp"; }

bool IsPlainPathComponent(const std::string& name) {
  // "." and ".." would name the folder itself or its parent, so the joined path would leave the
  // plug-in's folder.
  if (name.empty() || name == "." || name == "..") return false;
  // A "/" would add more levels, and a NUL would cut the path short where the system reads it.
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Avoids a doubled separator: "/p/" and "a" give "/p/a", as "/p" and "a" do.
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::optional<std::string> PresetFolder(const std::wstring& presetsPath, const std::string& reverseDomainName) {
  // Without a presets path the folder would be the root or the working folder.
  if (presetsPath.empty() || !IsPlainPathComponent(reverseDomainName)) return std::nullopt;
  return JoinPath(platform::WideToUtf8(presetsPath), reverseDomainName);
}

std::vector<std::string> LegacyPresetRoots() {
  // Without program data the legacy copies would land at the root.
  const std::string programData = platform::ProgramDataFolder();
  if (programData.empty()) return {};
  // The Express root must stay first: ExpressLegacyPresetRoot takes the front entry.
  return {JoinPath(programData, "Torvenix/Lorrix Express/PluginPresets"),
          JoinPath(programData, "Torvenix/Lorrix Pro/PluginPresets")};
}

std::optional<std::string> ExpressLegacyPresetRoot() {
  const std::vector<std::string> roots = LegacyPresetRoots();
  if (roots.empty()) return std::nullopt;
  return roots.front();
}

bool HasExtension(const std::string& name, const std::string& extension) {
  // A name shorter than the extension cannot end in it; this also keeps the offset below from
  // wrapping.
  if (name.size() < extension.size()) return false;
  const size_t offset = name.size() - extension.size();
  for (size_t i = 0; i < extension.size(); ++i) {
    // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range.
    // Example: "Soft.KVPP" matches ".kvpp".
    if (std::tolower(static_cast<unsigned char>(name[offset + i])) !=
        std::tolower(static_cast<unsigned char>(extension[i])))
      return false;
  }
  return true;
}

}  // namespace kavo::pendrel
