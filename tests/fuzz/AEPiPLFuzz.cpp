// PiPL resources of After Effects-style plug-ins: every count and length
// comes from the file; reading stays inside the bytes and ends in a result
// or one of the host's failure texts.
#include <stdexcept>
#include <string>
#include <vector>

#include "ae/plugin/PiPL.h"
#include "tests/fuzz/FuzzTarget.h"

PENDREL_FUZZ_TARGET(ae_pipl) {
  const std::vector<uint8_t> bytes(data, data + size);
  try {
    const kavo::pendrel::PiPLInfo info = kavo::pendrel::ReadPiPL(bytes);
    FUZZ_CHECK(!info.matchName.empty() && !info.entryName.empty());
    FUZZ_CHECK(info.id == kavo::pendrel::DerivePluginID(info.matchName));
    FUZZ_CHECK((info.outFlags2 & 0x400u) != 0);
    FUZZ_CHECK(info.versionInfo == kavo::pendrel::DecodePiPLVersion(info.version));
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    FUZZ_CHECK(what.rfind("Unable to load PIPL: ", 0) == 0 || what == "Unsupported PIPL version" ||
               what == "Effect does not support Smart Render" || what == "Missing plugin identifier" ||
               what == "Missing plugin entry point");
  }
  return 0;
}
