/*
 * Reads and writes preset files. A preset file is XML whose PluginPreset root holds the plug-in's
 * name, a display name, the picture size the values were saved for, and a serialized
 * PropertyManager. ListedPresetName reads only the naming parts for the list, and
 * ReadPresetContent reads the size and properties for applying. Saving goes from PresetText to
 * WritePresetFile, after CreatePresetFolders. LutPresetText wraps a .cube path in the same format,
 * so a LUT is listed and applied like any other preset.
 */
#include "engine/presets/PresetFile.h"

#include <sys/stat.h>

#include <boost/locale/generator.hpp>
#include <boost/locale/info.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

#include "engine/util/EscapeXml.h"
#include "engine/util/PercentEncode.h"
#include "platform/files/WholeFile.h"
#include "siblings/project/i18n/Translate.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::pendrel {

// Characters that a file name or the "|"-joined preset list cannot hold; they are percent-encoded
// in saved names.
const char kPresetNameSpecials[] = "<>&\\/:*?\"|";

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;

std::string Translated(const char* context, const std::string& text) {
  return project::Translate(context, text.c_str()).toStdString();
}

// The pieces of an element name around every ":" or "-".
std::vector<std::string> SplitLocaleName(const std::string& name) {
  // Parsing starts with one empty part, so "Name:de-DE" gives Name, de and DE, while "Name-x"
  // gives only two parts.
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == ':' || c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// An unsigned decimal number; text that is not one reads as 0.
unsigned long ReadUnsigned(const std::string& text) {
  // A leading sign or space is refused before strtoul, which would otherwise accept "-1" as a huge
  // number.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // Trailing text makes the whole value 0, so "1x" reads as 0, not 1.
  if (errno != 0 || *end != '\0') return 0;
  return value;
}

// A decimal integer attribute that must be there.
long ReadSizeAttribute(const project::XmlNode& node, const std::string& name) {
  if (!node.HasAttribute(name))
    throw project::XmlParseException(project::XmlParseException::kMissingAttribute, "Expected:" + name);
  const std::string text = node.Attribute(name).ToStdString();
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Unlike ReadUnsigned, trailing text is ignored here, so "720px" reads as 720. Text with no
  // digits, or an out-of-range value, reads as 0, which the caller treats as no size.
  if (errno != 0 || end == text.c_str()) return 0;
  return value;
}

}  // namespace

PresetLocale UserPresetLocale() {
  PresetLocale locale;
  try {
    boost::locale::generator generator;
    // The empty name takes the locale from the user's environment.
    const std::locale user = generator("");
    const auto& info = std::use_facet<boost::locale::info>(user);
    locale.language = info.language();
    locale.country = info.country();
  } catch (const std::exception&) {
    // No locale: only the plain "Name" is read.
  }
  return locale;
}

std::string LutPresetText(const std::string& cubePath, const std::string& reverseDomainName) {
  std::string stem = cubePath;
  // Only "/" is taken as a separator, and only the last extension is removed, so "a.b.cube" gives
  // "a.b".
  const size_t slash = stem.rfind('/');
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  // The reverse domain name is escaped too: one holding "&" or "<" would
  // otherwise make every LUT preset of the plug-in unreadable.
  return "<PluginPreset Version=\"1\" isAnimated=\"0\"><Plugin>" + EscapeXml(reverseDomainName) +
         "</Plugin><Name>" + EscapeXml(stem) +
         "</Name><ImageSize Width=\"1920\" Height=\"1080\"/><PropertyManager Version=\"7\">"
         "<Prop Spatial=\"0\" CanInterpT=\"0\" Type=\"1\"><Name>lutFilePath</Name><Default V=\"4\"><st/></Default>"
         "<Static V=\"4\"><st>" +
         EscapeXml(cubePath) + "</st></Static></Prop></PropertyManager></PluginPreset>";
}

std::optional<std::string> ListedPresetName(const std::string& text, const std::string& reverseDomainName,
                                            const PresetLocale& locale) {
  const project::XmlDocument document = project::XmlDocument::FromString(text);
  const project::XmlNode root = document.Root();
  project::XmlNode::ExpectNotNull(root, "PluginPreset");
  // isAnimated is read as a number: "1" and "2" count, while "true" reads as 0 and does not.
  const bool animated = root.HasAttribute("isAnimated") && ReadUnsigned(root.Attribute("isAnimated").ToStdString()) != 0;

  bool pluginMatches = false;
  bool hasProperties = false;
  bool plainNameTaken = false;
  bool languageMatched = false;
  bool fullMatch = false;
  std::string name;
  for (const project::XmlNode& child : root.Children()) {
    const std::string element = child.Name();
    if (element == "Plugin") {
      pluginMatches = child.Text().ToStdString() == reverseDomainName;
    } else if (element == "PropertyManager") {
      hasProperties = true;
    } else if (element == "Name") {
      if (!languageMatched && !fullMatch) {
        name = Translated(reverseDomainName.c_str(), child.Text().ToStdString());
        plainNameTaken = true;
      }
    } else if (element.size() > 4 && element.compare(0, 4, "Name") == 0) {
      if (name.empty() && !plainNameTaken && !languageMatched && !fullMatch) name = child.Text().ToStdString();
      const std::vector<std::string> parts = SplitLocaleName(element);
      if (parts.size() == 3 && parts[1] == locale.language) {
        languageMatched = true;
        const bool wasFullMatch = fullMatch;
        if (parts[2] == locale.country) {
          fullMatch = true;
          name = child.Text().ToStdString();
        } else if (!wasFullMatch) {
          name = child.Text().ToStdString();
        }
      }
    }
  }
  if (animated) name += Translated("PluginFile", " (Animated)");
  if (!pluginMatches || !hasProperties || name.empty()) return std::nullopt;
  // Decoding comes after the marker is added. Any "|" that decoding produces is turned into "/" so
  // it cannot split the list.
  std::string shown = PercentDecode(name);
  for (char& c : shown)
    if (c == '|') c = '/';
  return shown;
}

PresetContent ReadPresetContent(const std::string& text) {
  const project::XmlDocument document = project::XmlDocument::FromString(text);
  const project::XmlNode root = document.Root();
  project::XmlNode::ExpectNotNull(root, "PluginPreset");
  PresetContent content;
  if (const project::XmlNode size = root.ChildNode("ImageSize")) {
    const long width = ReadSizeAttribute(size, "Width");
    const long height = ReadSizeAttribute(size, "Height");
    // A size of nothing would scale every position to infinity.
    if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX) {
      content.width = static_cast<int>(width);
      content.height = static_cast<int>(height);
    }
  }
  content.properties = project::PropertyManager::CreateFromXml(root.ChildNode("PropertyManager"));
  return content;
}

std::string PresetText(const std::string& reverseDomainName, const std::string& encodedName, int width, int height,
                       const project::PropertyManager& properties, bool animated) {
  project::XmlDocument document;
  project::XmlNode root = document.CreateRoot("PluginPreset");
  root.SetAttribute("Version", "1");
  root.SetAttribute("isAnimated", animated ? "1" : "0");
  root.AppendTextChild("Plugin", project::XmlString(reverseDomainName));
  // encodedName is stored percent-encoded as given; ListedPresetName decodes it when listing.
  root.AppendTextChild("Name", project::XmlString(encodedName));
  project::XmlNode size = root.AppendChild("ImageSize");
  size.SetAttribute("Width", project::XmlString(std::to_string(width)));
  size.SetAttribute("Height", project::XmlString(std::to_string(height)));
  properties.Serialize(document, root);
  return document.ToString();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty text rather than throwing.
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int WritePresetFile(const std::string& path, const std::string& text) {
  // Readable by everyone, written by the user only (less the umask): other
  // users must not be able to change what later reaches a plug-in as
  // parameter values.
  const kavo::platform::WholeFileResult result = kavo::platform::WriteWholeFile(path, text, 0644);
  // A failed write without an error code is reported as EIO, so a failure never reaches the caller
  // as 0.
  return result.written ? 0 : (result.error != 0 ? result.error : EIO);
}

bool CreatePresetFolders(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path target(path);
  // A folder that is already there needs no walk.
  if (std::filesystem::is_directory(target, ec)) return true;
  std::filesystem::path built;
  // Walks the path one component at a time: for "/a/b" it checks "/", then "/a", then "/a/b".
  for (const std::filesystem::path& part : target) {
    built /= part;
    if (std::filesystem::is_directory(built, ec)) continue;
    // A folder that already exists is used as it is; a new one is the
    // user's own.
    if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // The final check returns false when the last component exists as a file, even though mkdir's
  // EEXIST was accepted above.
  return std::filesystem::is_directory(target, ec);
}

}  // namespace kavo::pendrel
