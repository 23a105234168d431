#pragma once
// The PiPL resource of an After Effects-style plug-in: the records this host
// reads, and what they make of the plug-in (identifier, names, version,
// kind, flags). Reading stays inside the given bytes: counts and lengths
// come from the file.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::pendrel {

struct PiPLInfo {
  // As the resource holds them (trimmed; before the first zero byte).
  std::string matchName;  // "eMNA": also the reverse domain name
  std::string entryName;  // "8664": the exported entry function
  // Display texts, decoded from UTF-8, localisation keys removed, trimmed.
  std::wstring name;
  std::wstring categoryPath;
  uint16_t pvr[2] = {0, 0};
  uint16_t svr[2] = {0, 0};
  uint32_t version = 0;  // "eVER"
  uint32_t info = 0;     // "eINF"
  uint32_t outFlags = 0;   // "eGLO"
  uint32_t outFlags2 = 0;  // "eGL2"
  uint32_t aeFlags = 0;    // "aeFL"
  project::AbstractPlugin::PluginType type = project::AbstractPlugin::Type2D;
  zytl::ZyID id;
  project::AbstractPlugin::VersionInfo versionInfo;
};

// Reads a PiPL resource. Throws std::runtime_error with the host's texts:
// "Unable to load PIPL: " and what is wrong (a resource under 10 bytes, a
// record or its data past the end), "Unsupported PIPL version", "Effect does
// not support Smart Render", "Missing plugin identifier", "Missing plugin
// entry point".
PiPLInfo ReadPiPL(const std::vector<uint8_t>& resource);

// The plug-in's identifier: the SHA-1 of "MATCHNAME 0 1" folded into a ZyID.
zytl::ZyID DerivePluginID(const std::string& matchName);

// The four parts of an "eVER" word: version, subversion, stage, build.
project::AbstractPlugin::VersionInfo DecodePiPLVersion(uint32_t word);

}  // namespace kavo::pendrel
