#pragma once
// Read-only stand-in for the Windows registry: an INI-style file named by
// $PENDREL_REGISTRY (default ~/.config/pendrel/registry.ini). Section names
// are full key paths ("[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Key]"); values are
// "Name=text", "Name=dword:0000001f" or "Name=qword:..." (8 bytes). Subkeys
// are the sections directly below a key. A missing, unreadable or malformed
// file, section or line means "no such key/value": never an exception.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavo::platform {

struct RegistryValue {
  enum class Kind { String, DWord, QWord };
  Kind kind = Kind::String;
  std::wstring text;   // String values
  uint64_t number = 0; // DWord and QWord values
  // Bytes the value occupies, as RegQueryValueEx reports it (4 for a dword,
  // 8 for a qword, UTF-16 bytes plus terminator for a string).
  size_t byteSize = 0;
};

// Key paths use backslashes and start with the hive name, for example
// L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo"; matching is
// case-insensitive, as on Windows.
bool RegistryKeyExists(const std::wstring& keyPath);
std::optional<RegistryValue> RegistryQueryValue(const std::wstring& keyPath, const std::wstring& valueName);
// Names of the direct subkeys, in file order.
std::vector<std::wstring> RegistrySubKeys(const std::wstring& keyPath);

// The file the stand-in reads. Every query looks at it, so a change is seen
// by the next query; it is parsed again only when its modification time,
// size or identity changed (or, within two seconds of its last write, its
// content).
std::string RegistryFilePath();

}  // namespace kavo::platform
