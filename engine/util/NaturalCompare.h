#pragma once
// The order in which people expect names with numbers: "Glow 2" before
// "Glow 10", letters without regard to case.
#include <string>

namespace kavo::pendrel {

// Compares UTF-8 texts character by character: when both characters are
// single bytes, by their lower-case forms in the current C locale; else the
// longer sequence sorts after, and sequences of equal length byte by byte.
// Stray continuation bytes are passed over. Without a difference: the byte
// length of x minus that of y.
int CompareTextIgnoringCase(const std::string& x, const std::string& y);

// Negative when a sorts first. Runs of digits compare as numbers (with a
// "+" or "-" just before them, and "+" and "-" inside them, as strtoll reads
// them); a run just after "." or "," is a fraction or a group and compares
// as text. The text between numbers compares as CompareTextIgnoringCase.
int NaturalCompare(const std::string& a, const std::string& b);

}  // namespace kavo::pendrel
