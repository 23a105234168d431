/*
 * Reads, checks and writes the per-plug-in descriptor cache files. InitDescriptorCache builds a
 * record from the binary's version, time and size and lets ReadMatching compare it with the file.
 * A record left not valid is locked with LockDescriptorCache before the plug-in is described, and
 * UpdateFromPlugin then writes the result through WriteDescriptorCache, FormatDescriptorCache and
 * ReplaceCacheFile. ParseDescriptorCache range-checks every number through ParseInteger and fills
 * a local copy, so callers get either a whole parse or nothing.
 */
#include "ofx/plugin/DescriptorCache.h"


#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/xml/PropertyKey.h"
#include "ofx/packages/CacheFiles.h"
#include "ofx/plugin/Plugin.h"
#include "platform/folders/KnownFolders.h"
#include "siblings/project/xml/XmlDocument.h"

namespace kavo::pendrel::OFX {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxCacheFileBytes = 256 * 1024;
// Characters replaced in the identifier to form a file name; '%' is among them, so an escape
// cannot be mistaken for the same characters written literally.
constexpr char kEscapeSet[] = {'%', '"', '<', '>', ':', '=', '{', '}', '?', '/', '|', '\\'};

// Strips spaces, tabs and line ends at both ends; all-whitespace text gives an empty string, and "
// 12\n" gives "12".
std::string Trimmed(const std::string& text) {
  const char* const space = " \t\r\n";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Optional '-' and decimal digits only, within [low, high].
bool ParseInteger(const std::string& raw, int64_t low, uint64_t high, int64_t& value) {
  const std::string text = Trimmed(raw);
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // Rejects empty text, a lone '-' and more than 20 digits, the length of the largest uint64,
  // before any digit is accumulated.
  if (i >= text.size() || text.size() - i > 20) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checked before multiplying: magnitude * 10 + digit fits a uint64 exactly when magnitude is
    // at most (max - digit) / 10.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    // With a non-negative lower bound only "-0" passes, and it reads as 0.
    if (low >= 0 && magnitude != 0) return false;
    if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return false;
    // A magnitude of 2^63 maps straight to the int64 minimum, because negating it as an int64
    // would overflow.
    const int64_t parsed = magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1
                               ? std::numeric_limits<int64_t>::min()
                               : -static_cast<int64_t>(magnitude);
    if (parsed < low) return false;
    value = parsed;
    return true;
  }
  // A positive value must fit both the caller's bound and int64, since it is stored as int64; with
  // high 2, "3" fails.
  if (magnitude > high || magnitude > uint64_t(std::numeric_limits<int64_t>::max())) return false;
  value = static_cast<int64_t>(magnitude);
  return true;
}

bool ChildInteger(const project::XmlNode& root, const char* name, int64_t low, uint64_t high, int64_t& value) {
  const project::XmlNode child = root.ChildNode(name);
  return !child.IsNull() && ParseInteger(child.Text().ToStdString(), low, high, value);
}

// Only a missing child fails; a present but empty child gives empty text and true.
bool ChildText(const project::XmlNode& root, const char* name, std::wstring& text) {
  const project::XmlNode child = root.ChildNode(name);
  if (child.IsNull()) return false;
  text = child.Text().ToWString();
  return true;
}

}  // namespace

// Errors of create_directories go into `ec` and are ignored; whether the folder exists afterwards
// decides, and an empty result means nothing is read or written.
std::string OFXDescriptorCacheFolder() {
  const std::string data = kavo::platform::ProgramDataFolder();
  if (data.empty()) return std::string();
  const std::string folder = data + "/Torvenix/Kelvro Pro Dev/ofxPluginCache";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return std::string();
  return folder;
}

std::string DescriptorCacheFile(const std::string& folder, const std::string& identifier) {
  if (folder.empty()) return std::string();
  std::string name = EscapeXmlName(identifier, kEscapeSet, sizeof kEscapeSet, '%', false) + ".xml";
  if (name.size() > kMaxCacheFileName) {
    char hash[18];
    // "-" and 16 hex digits make 17 characters; the buffer holds one more for the terminator.
    std::snprintf(hash, sizeof hash, "-%016" PRIx64, CacheNameHash(identifier));
    // A cut escape only shortens the readable part; the hash keeps names apart.
    name = name.substr(0, kMaxCacheFileName - 4 - 17) + hash + ".xml";
  }
  return folder + "/" + name;
}

bool ParseDescriptorCache(const std::string& utf8, DescriptorCacheContents& contents) {
  try {
    const project::XmlDocument document = project::XmlDocument::FromString(utf8);
    const project::XmlNode root = document.Root();
    if (root.IsNull() || root.Name() != "OFX_Plugin") return false;
    int64_t version = 0;
    if (!ParseInteger(root.Attribute("Version").ToStdString(), 0, 2, version)) return false;
    // Parsed into a local copy that reaches `contents` only at the end, so any failure leaves
    // `contents` as it was.
    DescriptorCacheContents parsed;
    parsed.version = static_cast<unsigned>(version);
    // All of these children are required; each support flag accepts 0 to 0xFFFF, and any non-zero
    // value counts as supported.
    int64_t major = 0, minor = 0, transitions = 0, composition = 0, timeline = 0;
    if (!ChildInteger(root, "MajorVersion", 0, std::numeric_limits<uint32_t>::max(), major) ||
        !ChildInteger(root, "MinorVersion", 0, std::numeric_limits<uint32_t>::max(), minor) ||
        !ChildInteger(root, "ModifiedTime", std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max(), parsed.modifiedTime) ||
        !ChildInteger(root, "SupportsTransitions", 0, 0xFFFF, transitions) ||
        !ChildInteger(root, "SupportsCompositionEffects", 0, 0xFFFF, composition) ||
        !ChildInteger(root, "SupportsTimelineEffects", 0, 0xFFFF, timeline) ||
        !ChildText(root, "CategoryPath", parsed.categoryPath) || !ChildText(root, "DisplayName", parsed.displayName)) {
      return false;
    }
    parsed.majorVersion = static_cast<uint32_t>(major);
    parsed.minorVersion = static_cast<uint32_t>(minor);
    parsed.supportsTransitions = transitions != 0;
    parsed.supportsCompositionEffects = composition != 0;
    parsed.supportsTimelineEffects = timeline != 0;
    // Size and HostCacheVersion are optional: absent, they keep the defaults -1 and 0; present but
    // malformed, they reject the whole file.
    if (!root.ChildNode("Size").IsNull() &&
        !ChildInteger(root, "Size", 0, std::numeric_limits<int64_t>::max(), parsed.size)) {
      return false;
    }
    if (!root.ChildNode("HostCacheVersion").IsNull() &&
        !ChildInteger(root, "HostCacheVersion", 0, std::numeric_limits<int64_t>::max(), parsed.hostCacheVersion)) {
      return false;
    }
    if (version == 2) {
      if (!ChildText(root, "Keywords", parsed.keywords)) return false;
    } else if (parsed.supportsTransitions || parsed.supportsCompositionEffects || parsed.supportsTimelineEffects) {
      // Older files knew too little to register a plug-in from.
      return false;
    }
    contents = parsed;
    return true;
  } catch (...) {
    // XML and conversion errors turn into false, so a damaged file makes ReadDescriptorCache fail
    // rather than throw.
    return false;
  }
}

std::string FormatDescriptorCache(const DescriptorCacheRecord& record) {
  project::XmlDocument document;
  project::XmlNode root = document.CreateRoot("OFX_Plugin");
  // Written as version 2 with Keywords always present, since a file below version 2 that supports
  // anything is refused when parsed.
  root.SetAttribute("Version", "2");
  root.AppendTextChild("MajorVersion", std::to_string(record.majorVersion));
  root.AppendTextChild("MinorVersion", std::to_string(record.minorVersion));
  root.AppendTextChild("ModifiedTime", std::to_string(record.modifiedTime));
  root.AppendTextChild("SupportsTransitions", record.supportsTransitions ? "1" : "0");
  root.AppendTextChild("SupportsCompositionEffects", record.supportsCompositionEffects ? "1" : "0");
  root.AppendTextChild("SupportsTimelineEffects", record.supportsTimelineEffects ? "1" : "0");
  root.AppendTextChild("CategoryPath", project::XmlString(record.categoryPath));
  root.AppendTextChild("DisplayName", project::XmlString(record.displayName));
  root.AppendTextChild("Keywords", project::XmlString(record.keywords));
  // Not in the original format: a binary rebuilt within one second keeps
  // its time but rarely its size.
  root.AppendTextChild("Size", std::to_string(record.size));
  // Also not in the original format, which older hosts read past.
  root.AppendTextChild("HostCacheVersion", std::to_string(record.hostCacheVersion));
  return document.ToString();
}

bool ReadDescriptorCache(DescriptorCacheRecord& record, const std::string& file) {
  if (file.empty()) return false;
  std::string text;
  bool missing = false;
  if (!ReadSmallFile(file, kMaxCacheFileBytes, text, missing)) return false;
  DescriptorCacheContents contents;
  if (!ParseDescriptorCache(text, contents)) return false;
  // Fields are overwritten only after a full parse, version, time and size included; ReadMatching
  // restores those three afterwards.
  record.majorVersion = contents.majorVersion;
  record.minorVersion = contents.minorVersion;
  record.modifiedTime = contents.modifiedTime;
  record.size = contents.size;
  record.hostCacheVersion = contents.hostCacheVersion;
  record.supportsTransitions = contents.supportsTransitions;
  record.supportsCompositionEffects = contents.supportsCompositionEffects;
  record.supportsTimelineEffects = contents.supportsTimelineEffects;
  record.categoryPath = contents.categoryPath;
  record.displayName = contents.displayName;
  record.keywords = contents.keywords;
  return true;
}

void WriteDescriptorCache(const DescriptorCacheRecord& record, const std::string& file) {
  // A valid record already matches its file, and a read-only one leaves the file to the process
  // still describing the plug-in; any exception is swallowed here and never reaches the caller.
  if (record.valid || record.readOnly || file.empty()) return;
  try {
    const std::string text = FormatDescriptorCache(record);
    ReplaceCacheFile(file, text);
  } catch (...) {
  }
}

namespace {

// Reads the record's file; true when it matches the version, binary and
// host cache version the record holds, which it keeps.
bool ReadMatching(DescriptorCacheRecord& record) {
  // The plug-in's own version, time and size are saved because the read overwrites them, and
  // restored below, so only the names, keywords and support flags come from the file.
  const uint32_t major = record.majorVersion, minor = record.minorVersion;
  const int64_t time = record.modifiedTime, size = record.size;
  const bool read = ReadDescriptorCache(record, record.cacheFile);
  // What another host generation recorded is not trusted either way: an
  // older one refused plug-ins this one takes.
  const bool matches = read && record.hostCacheVersion == kOFXHostCacheVersion && record.majorVersion == major &&
                       record.minorVersion == minor && record.modifiedTime == time &&
                       (record.size < 0 || record.size == size);
  // Stamped with this host's cache version so that a later write records it.
  record.hostCacheVersion = kOFXHostCacheVersion;
  record.majorVersion = major;
  record.minorVersion = minor;
  record.modifiedTime = time;
  record.size = size;
  return matches;
}

}  // namespace

void InitDescriptorCache(DescriptorCacheRecord& record, const std::string& identifier, uint32_t majorVersion,
                         uint32_t minorVersion, int64_t modifiedTime, int64_t size, const std::string& folder,
                         std::chrono::milliseconds lockWait) {
  // Starts from a fresh record so that nothing from an earlier use of `record` survives.
  record = DescriptorCacheRecord();
  record.identifier = identifier;
  record.cacheFile = DescriptorCacheFile(folder, identifier);
  record.majorVersion = majorVersion;
  record.minorVersion = minorVersion;
  record.modifiedTime = modifiedTime;
  record.size = size;
  // Without a cache folder the record stays not valid and nothing is read.
  if (record.cacheFile.empty()) return;
  record.valid = ReadMatching(record);
  // A missing, mismatched or supporting file ends here; only a valid file that supports nothing
  // goes on, as it may be the marker of another process describing the plug-in right now.
  if (!record.valid || record.SupportsAnything()) return;
  CacheFileLock lock(record.cacheFile, lockWait);
  // Still locked by another process after `lockWait`: this process describes the plug-in too but
  // leaves the file alone.
  if (lock.Busy()) {
    record.valid = false;
    record.readOnly = true;
  } else if (lock.GetState() == CacheFileLock::State::Held) {
    // The lock was taken, so the file is read again for whatever another describer may have
    // written.
    record.valid = ReadMatching(record);
  }
}

CacheFileLock LockDescriptorCache(DescriptorCacheRecord& record, std::chrono::milliseconds lockWait) {
  // A default lock when no description will be written.
  if (record.valid || record.readOnly || record.cacheFile.empty()) return CacheFileLock();
  CacheFileLock lock(record.cacheFile, lockWait);
  if (lock.Busy()) {
    record.readOnly = true;
  } else if (lock.GetState() == CacheFileLock::State::Held && lock.Waited() && ReadMatching(record)) {
    record.valid = true;
    lock.Release();
  }
  return lock;
}

void DescriptorCacheRecord::UpdateFromPlugin(const Plugin& plugin) {
  if (valid) return;
  if (plugin.IsEnabled()) {
    supportsTransitions = plugin.TransitionContext() != nullptr;
    // A timeline context also counts as composition support.
    supportsCompositionEffects = plugin.CompositionContext() != nullptr || plugin.TimelineContext() != nullptr;
    supportsTimelineEffects = plugin.TimelineContext() != nullptr;
    categoryPath = plugin.LiveCategoryPath();
    displayName = plugin.LiveDisplayName();
    keywords = plugin.LiveKeywords();
  } else {
    // A disabled plug-in is recorded as supporting nothing, the same record a crash during
    // description leaves behind.
    supportsTransitions = supportsCompositionEffects = supportsTimelineEffects = false;
    categoryPath.clear();
    displayName.clear();
    keywords.clear();
  }
  WriteDescriptorCache(*this, cacheFile);
}

}  // namespace kavo::pendrel::OFX
