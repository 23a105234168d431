#pragma once
// Bidi_Class and General_Category values as the character data stores them.
#include <cstdint>

namespace kavo::lumo::lib {

// Order of the bidirectional character types table of UAX #9.
enum class BidiClass : uint32_t {
  L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON,
  LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI,
};
constexpr int kBidiClassCount = 23;

// Order of the General_Category table of the Unicode Standard.
enum class GeneralCategory : uint32_t {
  Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn,
};
constexpr int kGeneralCategoryCount = 30;

// The exact field texts of UnicodeData.txt, indexed by value.
extern const char* const kBidiClassNames[kBidiClassCount];
extern const char* const kGeneralCategoryNames[kGeneralCategoryCount];

}  // namespace kavo::lumo::lib
