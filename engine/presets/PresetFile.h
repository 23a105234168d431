#pragma once
// The preset file: XML with the root "PluginPreset" holding the saving
// plug-in's reverse domain name ("Plugin"), the preset's name ("Name", with
// localised "Name:ll-CC" variants), the picture size it was saved at
// ("ImageSize") and the property values ("PropertyManager"). A ".cube" file
// of a LUT effect reads as a preset that sets "lutFilePath".
#include <memory>
#include <optional>
#include <string>

namespace kavo::project {
class PropertyManager;
}

namespace kavo::pendrel {

// The user's language and country as the locale reports them ("de", "DE").
struct PresetLocale {
  std::string language;
  std::string country;
};
// From the environment's locale (LC_ALL, LC_MESSAGES, LANG).
PresetLocale UserPresetLocale();

// The characters a preset name escapes in its file name and "Name" element
// (besides "%").
extern const char kPresetNameSpecials[];

// The preset text a LUT effect reads for a ".cube" file.
std::string LutPresetText(const std::string& cubePath, const std::string& reverseDomainName);

// The name to list for a preset file's text: nothing when the file belongs
// to another plug-in, has no properties or no name. The name is translated
// (context: the reverse domain name) or localised, marked " (Animated)"
// when it has keyframes, decoded and shown with "/" for "|". Throws
// project::XmlException for text that is not such a document.
std::optional<std::string> ListedPresetName(const std::string& text, const std::string& reverseDomainName,
                                            const PresetLocale& locale);

// What applying a preset reads.
struct PresetContent {
  int width = 1920;
  int height = 1080;
  std::shared_ptr<project::PropertyManager> properties;
};
// Throws project::XmlException for malformed text, a missing
// "PropertyManager" or an "ImageSize" without one of its attributes. A
// width or height of 0 or below reads as 1920 x 1080.
PresetContent ReadPresetContent(const std::string& text);

// The text of a preset file (UTF-8, with declaration).
std::string PresetText(const std::string& reverseDomainName, const std::string& encodedName, int width, int height,
                       const project::PropertyManager& properties, bool animated);

// Whole files. An unreadable file reads as empty text. A preset is written
// whole or not at all, never through a link at its name; the answer is 0
// or the system's error number.
std::string ReadWholeFile(const std::string& path);
int WritePresetFile(const std::string& path, const std::string& text);
// Creates the missing folders of `path` (mode 0755 less the umask); true
// when it is a folder afterwards.
bool CreatePresetFolders(const std::string& path);

}  // namespace kavo::pendrel
