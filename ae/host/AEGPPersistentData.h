#pragma once
// "AEGP Persistent Data Suite": one file per value below the program-data
// folder, one folder per section. Names come from plug-in text and are
// encoded so that every (section, key) gets its own file inside the base.
#include <string>

#include "AE_GeneralPlug.h"
#include "A.h"

namespace kavo::pendrel {

// Longest file-name component written; keys leave room for the longest
// extension (".fplong").
constexpr size_t kPersistentNameMax = 255;
constexpr size_t kPersistentKeyMax = kPersistentNameMax - 7;

// `text` as one file-name component of at most `limit` (>= 32) bytes: "%",
// the nine forbidden characters ":\/<>*?"|", control bytes and bytes outside
// well-formed UTF-8 become "%XX"; "." and ".." become "%2E" and "%2E%2E"; the
// empty text becomes "%00". A longer result is cut and ends in "%~" and 16
// hex digits of a hash of the whole, which no uncut name contains.
std::string PersistentDataName(const std::string& text, size_t limit);

// The base folder (program-data folder + "/Torvenix/Kelvro Pro Dev/
// AEPersitentData"); empty without a program-data folder.
std::string PersistentDataBase();
// The section's folder, created with its parents; empty without a base or
// when it cannot be created.
std::string PersistentDataFolder(const std::string& section);
// The value's path without extension; empty as for the folder.
std::string PersistentDataPath(const std::string& section, const std::string& key);
// Creates `path` and its missing parents; whether it is a folder afterwards.
bool EnsureDirectory(const std::string& path);

A_Err AEGP_GetApplicationBlob(void** blob);
A_Err AEGP_PersistentGetData(void* blob, const A_char* section, const A_char* key, A_u_long size,
                             const void* fallback, void* buffer);
A_Err AEGP_PersistentGetLong(void* blob, const A_char* section, const A_char* key, A_long fallback, A_long* value);
A_Err AEGP_PersistentGetFpLong(void* blob, const A_char* section, const A_char* key, A_FpLong fallback,
                               A_FpLong* value);
A_Err AEGP_PersistentSetData(void* blob, const A_char* section, const A_char* key, A_u_long size, const void* data);
A_Err AEGP_PersistentSetString(void* blob, const A_char* section, const A_char* key, const A_char* text);
A_Err AEGP_PersistentSetLong(void* blob, const A_char* section, const A_char* key, A_long value);
A_Err AEGP_PersistentSetFpLong(void* blob, const A_char* section, const A_char* key, A_FpLong value);

}  // namespace kavo::pendrel
