/*
 * Stores plug-in persistent values as one file per key inside a section folder under the
 * program-data folder, so they survive between runs. PersistentDataName turns section and key text
 * into file names by escaping unsafe bytes, keeping well-formed UTF-8, and cutting long names
 * behind a hash suffix; PersistentDataPath joins them and creates the folder. Each value kind adds
 * its own extension, so one key can hold data, a string, a long and a float without clashing.
 * Numbers are stored as little-endian raw bytes of their width, and every write replaces the whole
 * file.
 */
#include "ae/host/AEGPPersistentData.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/WholeFile.h"
#include "platform/folders/KnownFolders.h"

namespace kavo::pendrel {
namespace {

// Appended to the program-data folder to form the root that holds every section folder.
constexpr char kPersistentBaseText[] = "/Torvenix/Kelvro Pro Dev/AEPersitentData";
// Bytes written as %XX in names, along with control bytes and bytes from 0x7F up that are not part
// of a well-formed UTF-8 sequence.
constexpr char kPersistentForbidden[] = "%:\\/<>*?\"|";
// "%~" and 16 hex digits.
constexpr size_t kPersistentCutSuffix = 18;

void PersistentEscape(std::string& out, unsigned char byte) {
  // Upper-case hex, so 0x3A (':') becomes %3A.
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Length of the well-formed UTF-8 sequence at `i` (lead and continuation
// bytes present), 0 when there is none.
size_t PersistentSequenceAt(const std::string& s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  // Leads 0xC2 to 0xDF start two bytes, 0xE0 to 0xEF three, and 0xF0 to 0xF4 four; 0x80 to 0xC1
  // and 0xF5 upward are never taken as leads.
  const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // A sequence that would run past the end of the string counts as none, so its bytes are escaped
  // one by one.
  if (n == 0 || s.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

uint64_t PersistentHash(const std::string& s) {
  // 64-bit FNV-1a over the whole original text, so two long names that share a kept prefix usually
  // get different suffixes.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Closes the stream when it leaves scope, on every return path.
struct PersistentFile {
  std::FILE* f;
  ~PersistentFile() {
    if (f != nullptr) std::fclose(f);
  }
};

std::string PersistentValueFile(const A_char* section, const A_char* key, const char* extension) {
  const std::string path = PersistentDataPath(section, key);
  // An empty path (no folder could be made) stays empty rather than becoming a bare extension, and
  // the readers and writers treat that as failure.
  return path.empty() ? path : path + extension;
}

// Reads up to `size` bytes of the file; how many came.
size_t PersistentRead(const std::string& path, void* buffer, size_t size) {
  if (path.empty()) return 0;
  PersistentFile file{std::fopen(path.c_str(), "rb")};
  if (file.f == nullptr) return 0;
  // Callers compare the count with the size asked for to tell a full value from a short file.
  return std::fread(buffer, 1, size, file.f);
}

A_Err PersistentWrite(const std::string& path, const void* data, size_t size) {
  if (path.empty()) return A_Err_GENERIC;
  // Whole or not at all: a plug-in reading the value back never meets half
  // of it, and a link at the name is replaced, not written through.
  const auto written =
      kavo::platform::WriteWholeFile(path, [&](int fd) { return kavo::platform::WriteAllBytes(fd, data, size); });
  return written.written ? A_Err_NONE : A_Err_GENERIC;
}

template <typename T>
void PersistentToBytes(T value, unsigned char (&bytes)[sizeof(T)]) {
  // The value is widened through a 64-bit word and split lowest byte first, so files hold
  // little-endian bytes on any host; T must be at most 8 bytes.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
T PersistentFromBytes(const unsigned char (&bytes)[sizeof(T)]) {
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  T value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <typename T>
A_Err PersistentGetNumber(const A_char* section, const A_char* key, const char* extension, T fallback, T* value) {
  // The fallback is stored before reading, so a missing, unreadable or short file leaves it in
  // place and still returns A_Err_NONE.
  if (section == nullptr || key == nullptr || value == nullptr) return A_Err_PARAMETER;
  *value = fallback;
  unsigned char bytes[sizeof(T)];
  // A short file keeps the default rather than mixing bytes into it.
  if (PersistentRead(PersistentValueFile(section, key, extension), bytes, sizeof bytes) == sizeof bytes) {
    *value = PersistentFromBytes<T>(bytes);
  }
  return A_Err_NONE;
}

template <typename T>
A_Err PersistentSetNumber(const A_char* section, const A_char* key, const char* extension, T value) {
  if (section == nullptr || key == nullptr) return A_Err_PARAMETER;
  unsigned char bytes[sizeof(T)];
  PersistentToBytes(value, bytes);
  return PersistentWrite(PersistentValueFile(section, key, extension), bytes, sizeof bytes);
}

}  // namespace

std::string PersistentDataName(const std::string& text, size_t limit) {
  // An empty name, "." or ".." would name no file or a special folder, so each is written as
  // escapes instead.
  if (text.empty()) return "%00";
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  // Whole units (an escape or a character), so a cut never splits one.
  std::vector<std::string> units;
  size_t total = 0;
  for (size_t i = 0; i < text.size();) {
    std::string unit;
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 are one unit each; a byte from 0x80 up that starts no well-formed sequence
    // gets n = 0 and falls through to be escaped.
    const size_t n = byte >= 0x80 ? PersistentSequenceAt(text, i) : 1;
    if (n > 1) {
      unit.assign(text, i, n);
    } else if (byte < 0x20 || byte >= 0x7F || std::strchr(kPersistentForbidden, byte) != nullptr) {
      PersistentEscape(unit, byte);
    } else {
      unit.assign(1, static_cast<char>(byte));
    }
    i += n > 1 ? n : 1;
    total += unit.size();
    units.push_back(std::move(unit));
  }
  std::string out;
  out.reserve(total < limit ? total : limit);
  // Names that fit are returned whole; for example "a:b" becomes "a%3Ab", five bytes.
  if (total <= limit) {
    for (const std::string& u : units) out += u;
    return out;
  }
  for (const std::string& u : units) {
    // Room is left for the 18-byte suffix and units are never split, so a cut name ends on a whole
    // unit.
    if (out.size() + u.size() > limit - kPersistentCutSuffix) break;
    out += u;
  }
  // Twenty bytes hold the 18 suffix characters and the terminator.
  char hash[20];
  std::snprintf(hash, sizeof hash, "%%~%016llX", static_cast<unsigned long long>(PersistentHash(text)));
  return out + hash;
}

std::string PersistentDataBase() {
  // Read on every call: cheap, and nothing shared to fill from two threads.
  const std::string programData = platform::ProgramDataFolder();
  if (programData.empty()) return {};
  return programData + kPersistentBaseText;
}

bool EnsureDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // Errors go to ec and are not checked; only is_directory decides, so a folder that already
  // exists passes too.
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

std::string PersistentDataFolder(const std::string& section) {
  const std::string base = PersistentDataBase();
  if (base.empty()) return {};
  // Section names are capped at kPersistentNameMax, and keys at kPersistentKeyMax.
  std::string folder = base + "/" + PersistentDataName(section, kPersistentNameMax);
  return EnsureDirectory(folder) ? folder : std::string();
}

std::string PersistentDataPath(const std::string& section, const std::string& key) {
  const std::string folder = PersistentDataFolder(section);
  if (folder.empty()) return {};
  return folder + "/" + PersistentDataName(key, kPersistentKeyMax);
}

A_Err AEGP_GetApplicationBlob(void** blob) {
  // The blob is only a non-null token: every persistent call here ignores its blob argument.
  if (blob == nullptr) return A_Err_PARAMETER;
  *blob = reinterpret_cast<void*>(uintptr_t{1});
  return A_Err_NONE;
}

A_Err AEGP_PersistentGetData(void*, const A_char* section, const A_char* key, A_u_long size, const void* fallback,
                             void* buffer) {
  // A null buffer is allowed only when nothing is to be copied.
  if (section == nullptr || key == nullptr || (buffer == nullptr && size > 0)) return A_Err_PARAMETER;
  try {
    const std::string path = PersistentValueFile(section, key, ".data");
    if (!path.empty()) {
      PersistentFile file{std::fopen(path.c_str(), "rb")};
      if (file.f != nullptr) {
        // A shorter file fills only its length.
        std::fread(buffer, 1, size, file.f);
        return A_Err_NONE;
      }
    }
    // With no file, the fallback is copied when given, otherwise the buffer is zeroed.
    if (size == 0) return A_Err_NONE;
    if (fallback != nullptr) {
      std::memmove(buffer, fallback, size);
    } else {
      std::memset(buffer, 0, size);
    }
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_PersistentGetLong(void*, const A_char* section, const A_char* key, A_long fallback, A_long* value) {
  try {
    return PersistentGetNumber(section, key, ".long", fallback, value);
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_PersistentGetFpLong(void*, const A_char* section, const A_char* key, A_FpLong fallback,
                               A_FpLong* value) {
  try {
    return PersistentGetNumber(section, key, ".fplong", fallback, value);
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Writes the bytes as given with no stored length; a later read of a larger size fills only what
// the file holds.
A_Err AEGP_PersistentSetData(void*, const A_char* section, const A_char* key, A_u_long size, const void* data) {
  if (section == nullptr || key == nullptr || (data == nullptr && size > 0)) return A_Err_PARAMETER;
  try {
    return PersistentWrite(PersistentValueFile(section, key, ".data"), data, size);
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_PersistentSetString(void*, const A_char* section, const A_char* key, const A_char* text) {
  if (section == nullptr || key == nullptr || text == nullptr) return A_Err_PARAMETER;
  try {
    // The file keeps CR LF line ends, written here as text mode would.
    std::string bytes;
    // Each LF becomes CR LF, and the terminating NUL is not written.
    for (const A_char* c = text; *c != '\0'; ++c) {
      if (*c == '\n') bytes += '\r';
      bytes += *c;
    }
    return PersistentWrite(PersistentValueFile(section, key, ".string"), bytes.data(), bytes.size());
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Written to the .long file that AEGP_PersistentGetLong reads, as sizeof(A_long) little-endian
// bytes.
A_Err AEGP_PersistentSetLong(void*, const A_char* section, const A_char* key, A_long value) {
  try {
    return PersistentSetNumber(section, key, ".long", value);
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_PersistentSetFpLong(void*, const A_char* section, const A_char* key, A_FpLong value) {
  try {
    return PersistentSetNumber(section, key, ".fplong", value);
  } catch (...) {
    return A_Err_GENERIC;
  }
}

}  // namespace kavo::pendrel
