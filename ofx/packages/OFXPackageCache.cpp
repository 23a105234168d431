/*
 * Keeps a cache file for each bundle that records the binary's path, modification time, size and
 * host cache version, and how many compatible plug-ins it holds. InitOFXPackageCache stats the
 * binary and names the cache file from the binary name plus a hash of the bundle path. It then
 * reads the file through ReadOFXPackageCache, which marks the record valid only when every
 * recorded fact matches the binary as it is now. When the record is not valid,
 * WriteOFXPackageCache stores it: it creates the file when it was missing and otherwise replaces
 * it whole. An optional listing of the folder lets Init skip opening files that are known to be
 * absent.
 */
#include "ofx/packages/OFXPackageCache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ofx/packages/BundlePaths.h"
#include "ofx/packages/CacheFiles.h"
#include "platform/folders/KnownFolders.h"
#include "platform/text/Utf.h"
#include "siblings/project/xml/XmlDocument.h"

namespace kavo::pendrel::OFX {

namespace fs = std::filesystem;

namespace {

// Larger files are not a cache this host wrote.
constexpr std::uintmax_t kMaxCacheFileBytes = 64 * 1024;

// Subfolder of the program data folder: editions 2000 and 2500 each have their own, and any other
// value falls to the last one.
const char* EditionFolder(int edition) {
  switch (edition) {
    case 2000:
      return "/Torvenix/Kelvro Pro Dev/ofxPluginCache";
    case 2500:
      return "/Torvenix/Brisken Effects Dev/ofxPluginCache";
    default:
      return "/Torvenix/Kelvro Express Dev/ofxPluginCache";
  }
}

// Strips spaces, tabs, CR and LF from both ends; text made only of these becomes empty.
std::string Trimmed(const std::string& text) {
  const char* const space = " \t\r\n";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// After trimming, the text may hold only an optional leading minus and decimal digits, with no
// plus sign and no empty text; for example, " -42\n" gives -42, while "1e3" fails.
bool ParseOFXPackageCacheInteger(const std::string& raw, int64_t low, int64_t high, int64_t& value) {
  const std::string text = Trimmed(raw);
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  // A negative number may reach one past INT64_MAX, so that INT64_MIN can be parsed.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // The overflow check runs before multiplying. For example, 922337203685477580 followed by the
    // digit 8 passes only when the number is negative.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 cannot be negated as an int64, so INT64_MIN is taken directly.
  const int64_t parsed = negative ? (magnitude == limit ? std::numeric_limits<int64_t>::min()
                                                        : -static_cast<int64_t>(magnitude))
                                  : static_cast<int64_t>(magnitude);
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

namespace {

// A missing child element counts as a failure, just as an unparsable one does.
bool ChildInteger(const project::XmlNode& root, const char* name, int64_t low, int64_t high, int64_t& value) {
  const project::XmlNode child = root.ChildNode(name);
  return !child.IsNull() && ParseOFXPackageCacheInteger(child.Text().ToStdString(), low, high, value);
}

}  // namespace

std::string OFXPluginCacheFolder(int edition) {
  const std::string data = kavo::platform::ProgramDataFolder();
  // Never a folder at the file-system root.
  if (data.empty()) return std::string();
  const std::string folder = data + EditionFolder(edition);
  std::error_code ec;
  // Creates the whole chain of folders when needed; any error here is ignored and caught by the
  // is_directory check that follows.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return std::string();
  return folder;
}

std::string OFXPackageCacheFile(const std::string& folder, const std::wstring& bundlePath) {
  const std::wstring binary = BundleBinaryName(bundlePath);
  if (folder.empty() || binary.empty()) return std::string();
  char hash[17];
  // The hash of the full UTF-8 bundle path puts two bundles with the same binary name in different
  // folders into different files. For example, ".../Foo.ofx.bundle" gives "Foo.ofx-", then 16 hex
  // digits, then ".bundle.txt".
  std::snprintf(hash, sizeof hash, "%016" PRIx64, CacheNameHash(kavo::platform::WideToUtf8(bundlePath)));
  return folder + "/" + kavo::platform::WideToUtf8(binary) + "-" + hash + ".bundle.txt";
}

bool ParseOFXPackageCache(const std::string& utf8, PackageCacheContents& contents) {
  // The quick parser is tried first, with the full XML document parser as the fallback.
  return ParseOFXPackageCacheQuick(utf8, contents) || ParseOFXPackageCacheDocument(utf8, contents);
}

bool ParseOFXPackageCacheDocument(const std::string& utf8, PackageCacheContents& contents) {
  try {
    const project::XmlDocument document = project::XmlDocument::FromString(utf8);
    const project::XmlNode root = document.Root();
    if (root.IsNull() || root.Name() != "OFX_Package") return false;
    if (Trimmed(root.Attribute("Version").ToStdString()) != "1") return false;
    const project::XmlNode path = root.ChildNode("Path");
    if (path.IsNull()) return false;
    // Results are filled into a local copy, so contents is left untouched on any failure.
    PackageCacheContents parsed;
    parsed.path = path.Text().ToWString();
    int64_t count = 0;
    if (!ChildInteger(root, "ModifiedTime", std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max(), parsed.modifiedTime) ||
        !ChildInteger(root, "Size", 0, std::numeric_limits<int64_t>::max(), parsed.size) ||
        !ChildInteger(root, "CompatiblePluginCount", 0, kMaxPluginsPerBinary, count)) {
      return false;
    }
    // HostCacheVersion is optional: when it is absent, the field keeps its PackageCacheContents
    // default, and when it is present, it must be a non-negative integer.
    if (!root.ChildNode("HostCacheVersion").IsNull() &&
        !ChildInteger(root, "HostCacheVersion", 0, std::numeric_limits<int64_t>::max(), parsed.hostCacheVersion)) {
      return false;
    }
    parsed.compatiblePluginCount = static_cast<int32_t>(count);
    contents = parsed;
    return true;
  } catch (...) {
    return false;
  }
}

std::string FormatOFXPackageCache(const PackageCacheRecord& record) {
  // A path of plain characters needs no escaping: the text is laid out as
  // the document writes it, without building one. (An empty one would be an
  // empty element there.)
  if (record.bundlePath.empty()) return FormatOFXPackageCacheDocument(record);
  // Any code point that is XML-special, a control character, a surrogate, a non-character or out
  // of range sends the record through the document writer instead.
  for (const wchar_t c : record.bundlePath) {
    const auto code = static_cast<uint32_t>(c);
    const bool special = code == '<' || code == '>' || code == '&' || code == '"' || code == '\'';
    const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
    const bool invalid = (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe || code == 0xffff || code > 0x10ffff;
    const bool plain = !special && !control && !invalid;
    if (!plain) return FormatOFXPackageCacheDocument(record);
  }
  // The elements come in the same order as in the document form: Path, ModifiedTime,
  // CompatiblePluginCount, Size, HostCacheVersion.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OFX_Package Version=\"1\">\n    <Path>";
  text += kavo::platform::WideToUtf8(record.bundlePath);
  text += "</Path>\n    <ModifiedTime>";
  text += std::to_string(record.modifiedTime);
  text += "</ModifiedTime>\n    <CompatiblePluginCount>";
  text += std::to_string(record.compatiblePluginCount);
  text += "</CompatiblePluginCount>\n    <Size>";
  text += std::to_string(record.size);
  text += "</Size>\n    <HostCacheVersion>";
  text += std::to_string(record.hostCacheVersion);
  text += "</HostCacheVersion>\n</OFX_Package>\n";
  return text;
}

std::string FormatOFXPackageCacheDocument(const PackageCacheRecord& record) {
  project::XmlDocument document;
  project::XmlNode root = document.CreateRoot("OFX_Package");
  root.SetAttribute("Version", "1");
  root.AppendTextChild("Path", project::XmlString(record.bundlePath));
  root.AppendTextChild("ModifiedTime", std::to_string(record.modifiedTime));
  root.AppendTextChild("CompatiblePluginCount", std::to_string(record.compatiblePluginCount));
  // Not in the original format: a binary rebuilt within one second keeps its
  // time but rarely its size.
  root.AppendTextChild("Size", std::to_string(record.size));
  // Also not in the original format, which older hosts read past.
  root.AppendTextChild("HostCacheVersion", std::to_string(record.hostCacheVersion));
  return document.ToString();
}

bool ReadOFXPackageCache(PackageCacheRecord& record) {
  // The record is marked invalid first, so every early return leaves it invalid.
  record.valid = false;
  if (record.cacheFile.empty()) return false;
  std::string text;
  // This also sets fileMissing and readIdentity, which the later write relies on.
  if (!ReadSmallFile(record.cacheFile, kMaxCacheFileBytes, text, record.fileMissing, &record.readIdentity)) {
    return false;
  }
  PackageCacheContents contents;
  if (!ParseOFXPackageCache(text, contents)) return false;
  // Any mismatch, including a file written for another host cache version, makes the record stale,
  // and its count is then not taken.
  if (contents.path != record.bundlePath || contents.modifiedTime != record.modifiedTime ||
      contents.size != record.size || contents.hostCacheVersion != kOFXHostCacheVersion) {
    return false;
  }
  record.compatiblePluginCount = contents.compatiblePluginCount;
  record.valid = true;
  return true;
}

bool WriteOFXPackageCache(const PackageCacheRecord& record) {
  // Writing is refused when the read already matched, when the record is read-only, or when no
  // cache file could be named.
  if (record.valid || record.readOnly || record.cacheFile.empty()) return false;
  try {
    const std::string text = FormatOFXPackageCache(record);
    // A missing file is created exclusively. If that fails, for instance because another process
    // created it meanwhile, the text replaces the file whole.
    if (record.fileMissing && CreateCacheFile(record.cacheFile, text)) return true;
    return ReplaceCacheFile(record.cacheFile, text);
  } catch (...) {
    return false;
  }
}

// Returns the set of entry names, including "." and "..", or null when the folder cannot be opened
// or the set cannot be filled. Null means there is no listing, not that the folder is empty.
std::shared_ptr<const OFXCacheFolderNames> ListOFXPackageCacheFolder(const std::string& folder) {
  if (folder.empty()) return nullptr;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  auto names = std::make_shared<OFXCacheFolderNames>();
  try {
    while (const dirent* entry = ::readdir(dir)) names->insert(entry->d_name);
  } catch (...) {
    names.reset();
  }
  ::closedir(dir);
  return names;
}

void InitOFXPackageCache(PackageCacheRecord& record, const std::wstring& bundlePath, const std::string& folder,
                         const OFXCacheFolderNames* names) {
  record = PackageCacheRecord();
  record.bundlePath = bundlePath;
  const std::string binary = BundleBinaryPath(bundlePath);
  // When the path is not a bundle path, the record keeps an empty cacheFile, so it is never read
  // or written.
  if (binary.empty()) return;
  struct stat status {};
  // Throws with the errno of the failed stat, so the caller sees why the binary could not be read.
  if (::stat(binary.c_str(), &status) != 0) {
    throw fs::filesystem_error("cannot read the plug-in binary", fs::path(binary),
                               std::error_code(errno, std::generic_category()));
  }
  if (!S_ISREG(status.st_mode)) {
    const char* kind = S_ISDIR(status.st_mode)                                 ? "a folder"
                       : S_ISFIFO(status.st_mode)                              ? "a pipe"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)    ? "a device"
                       : S_ISSOCK(status.st_mode)                              ? "a socket"
                                                                               : "no regular file";
    throw std::runtime_error(std::string("the plug-in binary is ") + kind + ", not a file: " + binary);
  }
  // Whole seconds, since the cache file records the time at that precision.
  record.modifiedTime = static_cast<int64_t>(status.st_mtime);
  record.size = static_cast<int64_t>(status.st_size);
  record.cacheFile = OFXPackageCacheFile(folder, bundlePath);
  if (names != nullptr && !record.cacheFile.empty() &&
      names->count(record.cacheFile.substr(folder.size() + 1)) == 0) {
    record.fileMissing = true;
    return;
  }
  // A failed read or a mismatch leaves the record invalid, for the caller to fill in and write.
  ReadOFXPackageCache(record);
}

}  // namespace kavo::pendrel::OFX
