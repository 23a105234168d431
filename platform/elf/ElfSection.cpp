/*
 * Finds one named section in a 64-bit little-endian ELF image by walking its section header table
 * and section name string table. Every read goes through a ReadAt callback, so the same parser
 * serves a byte buffer (memcpy) and an open file (pread). Read checks the identity bytes, then the
 * table's place and entry size. It then resolves the extended count and name-table index kept in
 * entry 0, and bounds every offset by the file size before reading. The first section whose name
 * matches exactly is returned; NotFound carries an empty error.
 */
#include "platform/elf/ElfSection.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace kavo::platform {
namespace {

using Status = ElfSectionResult::Status;
// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, void* out)>;

ElfSectionResult Failure(Status status, std::string error) {
  ElfSectionResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  // Written as a subtraction so offset + size is never formed and cannot wrap: an offset near 2^64
  // fails the first test instead of wrapping to a small end.
  return offset <= fileSize && size <= fileSize - offset;
}

ElfSectionResult Read(uint64_t fileSize, const ReadAt& readAt, const std::string& sectionName) {
  Elf64_Ehdr header;
  // The size test comes first so a short file is NotElf without calling readAt.
  if (fileSize < sizeof header || !readAt(0, sizeof header, &header))
    return Failure(Status::NotElf, "file too short for an ELF header");
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return Failure(Status::NotElf, "not an ELF file");
  // Header fields are used as read, with no byte swapping, so only this layout is accepted.
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    return Failure(Status::NotElf, "not a 64-bit little-endian ELF file");
  // A zero table offset means the file has no section table at all.
  if (header.e_shoff == 0) return Failure(Status::NotFound, "");
  // Entries are located at index * sizeof(Elf64_Shdr), so any other entry size would misread every
  // entry after the first.
  if (header.e_shentsize != sizeof(Elf64_Shdr))
    return Failure(Status::Malformed, "section header size " + std::to_string(header.e_shentsize));

  auto readSection = [&](uint64_t index, Elf64_Shdr& out) {
    return readAt(header.e_shoff + index * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr), &out);
  };
  // A table of SHN_LORESERVE or more entries keeps its count and the index
  // of its name table in section 0.
  uint64_t count = header.e_shnum;
  uint64_t namesIndex = header.e_shstrndx;
  if (!Inside(header.e_shoff, sizeof(Elf64_Shdr), fileSize))
    return Failure(Status::Malformed, "section table offset past the end of the file");
  // Extended numbering: e_shnum 0 takes the count from entry 0's sh_size, and e_shstrndx
  // SHN_XINDEX takes the index from its sh_link. The Inside test above guarantees entry 0 lies in
  // the file, and that fileSize - e_shoff below cannot wrap.
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Elf64_Shdr first;
    if (!readSection(0, first)) return Failure(Status::Malformed, "section table unreadable");
    if (count == 0) count = first.sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  }
  // Division keeps count unmultiplied; e.g. a 4096-byte file with the table at 3072 allows at most
  // 1024 / 64 = 16 entries.
  if (count > (fileSize - header.e_shoff) / sizeof(Elf64_Shdr))
    return Failure(Status::Malformed, "section table past the end of the file");
  // Entry 0 is the null section, so it can never be the name table.
  if (namesIndex == SHN_UNDEF || namesIndex >= count)
    return Failure(Status::Malformed, "section name table index out of range");

  Elf64_Shdr names;
  if (!readSection(namesIndex, names)) return Failure(Status::Malformed, "section table unreadable");
  if (names.sh_type == SHT_NOBITS || !Inside(names.sh_offset, names.sh_size, fileSize))
    return Failure(Status::Malformed, "section name table past the end of the file");
  // sh_size was bounded by the file size just above, so this allocation is never larger than the
  // file.
  std::vector<char> nameTable(names.sh_size);
  if (!nameTable.empty() && !readAt(names.sh_offset, nameTable.size(), nameTable.data()))
    return Failure(Status::Malformed, "section name table unreadable");

  // Starts at 1, skipping the null entry.
  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Shdr section;
    if (!readSection(i, section)) return Failure(Status::Malformed, "section table unreadable");
    if (section.sh_name >= nameTable.size())
      return Failure(Status::Malformed, "section name index past the name table");
    const char* name = nameTable.data() + section.sh_name;
    const size_t room = nameTable.size() - section.sh_name;
    const size_t length = strnlen(name, room);
    // strnlen reaching `room` means no terminating zero before the table ends.
    if (length == room) return Failure(Status::Malformed, "section name not terminated");
    // Lengths are compared first: ".rsrc.PNG" does not match ".rsrc.PNG.ICON". Only the first
    // match is used.
    if (sectionName.size() != length || std::memcmp(name, sectionName.data(), length) != 0) continue;

    ElfSectionResult result;
    result.status = Status::Found;
    // A section without bytes in the file reads as empty.
    if (section.sh_type == SHT_NOBITS) return result;
    if (!Inside(section.sh_offset, section.sh_size, fileSize))
      return Failure(Status::Malformed, "section " + sectionName + " past the end of the file");
    result.bytes.resize(section.sh_size);
    if (!result.bytes.empty() && !readAt(section.sh_offset, result.bytes.size(), result.bytes.data()))
      return Failure(Status::Malformed, "section " + sectionName + " unreadable");
    return result;
  }
  // Every entry was checked without a match.
  return Failure(Status::NotFound, "");
}

}  // namespace

ElfSectionResult ReadElfSectionFromBytes(const uint8_t* data, size_t size, const std::string& sectionName) {
  // A null buffer acts as an empty one, so Read fails with "too short" and never dereferences it.
  if (data == nullptr) size = 0;
  return Read(
      size,
      [data, size](uint64_t offset, size_t count, void* out) {
        if (!Inside(offset, count, size)) return false;
        if (count != 0) std::memcpy(out, data + offset, count);
        return true;
      },
      sectionName);
}

ElfSectionResult ReadElfSection(const std::string& path, const std::string& sectionName) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The open failure's system text goes out as NotElf.
  if (fd < 0) return Failure(Status::NotElf, std::strerror(errno));
  struct stat info;
  // Only a regular file has an st_size that bounds what pread can return.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failure(Status::NotElf, "not a regular file");
  }
  const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  ElfSectionResult result = Read(
      fileSize,
      [fd, fileSize](uint64_t offset, size_t count, void* out) {
        if (!Inside(offset, count, fileSize)) return false;
        size_t done = 0;
        while (done < count) {
          // Short reads continue from where they stopped and EINTR is retried. A zero return (the
          // file shrank) or any other error fails the read.
          const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, count - done,
                                    static_cast<off_t>(offset + done));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          done += static_cast<size_t>(n);
        }
        return true;
      },
      sectionName);
  ::close(fd);
  return result;
}

}  // namespace kavo::platform
