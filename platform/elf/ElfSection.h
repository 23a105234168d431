#pragma once
// One named section of an ELF file (a plug-in's resources: ".rsrc.PIPL.16000",
// ".rsrc.PNG.ICON"), read from the file's section table without loading the
// library, so none of its code runs. 64-bit little-endian files only (the
// plug-ins of this platform). Every offset, size and name index the file
// gives is checked against the file before anything is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::platform {

struct ElfSectionResult {
  enum class Status {
    Found,
    NotFound,  // a well-formed file without that section
    NotElf,    // unreadable, too short for a header, or not a 64-bit little-endian ELF file
    Malformed  // the header or the section table points outside the file
  };
  Status status = Status::NotElf;
  std::vector<uint8_t> bytes;  // the section's contents when found
  std::string error;           // what was wrong, for NotElf and Malformed
};

ElfSectionResult ReadElfSection(const std::string& path, const std::string& sectionName);
ElfSectionResult ReadElfSectionFromBytes(const uint8_t* data, size_t size, const std::string& sectionName);

}  // namespace kavo::platform
