// ELF files as the After Effects-style host reads a plug-in's resources:
// the section table walked from any bytes, only inside them.
#include <string>

#include "platform/elf/ElfSection.h"
#include "tests/fuzz/FuzzTarget.h"

using kavo::platform::ElfSectionResult;
using kavo::platform::ReadElfSectionFromBytes;

PENDREL_FUZZ_TARGET(ae_elf_section) {
  for (const char* name : {".rsrc.PIPL.16000", ".rsrc.PNG.ICON", ""}) {
    const ElfSectionResult result = ReadElfSectionFromBytes(data, size, name);
    if (result.status == ElfSectionResult::Status::Found) {
      FUZZ_CHECK(result.bytes.size() <= size);
      FUZZ_CHECK(result.error.empty());
    } else {
      FUZZ_CHECK(result.bytes.empty());
    }
    // The same bytes give the same answer.
    const ElfSectionResult again = ReadElfSectionFromBytes(data, size, name);
    FUZZ_CHECK(again.status == result.status && again.bytes == result.bytes);
  }
  return 0;
}
