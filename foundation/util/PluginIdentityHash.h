#pragma once
// The identifier both plug-in hosts derive from a plug-in's name: the SHA-1
// of a text folded into a ZyID. Projects store these identifiers, so the
// folding never changes.
#include <string>

#include "foundation/zytl/ZyID.h"

namespace kavo::pendrel {

// Digest bytes d0..d19: Data1 = d0..d3 (big-endian), Data2 = d4 d5,
// Data3 = d6 and 0x50 | low nibble of d7, Data4 = 0xD0 | low nibble of d7,
// then d9..d15. d8 and d16..d19 are not used.
zytl::ZyID HashedPluginID(const std::string& text);

}  // namespace kavo::pendrel
