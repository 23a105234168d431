/*
 * Gives plug-ins a table of C library services: each entry is a plain wrapper that forwards to the
 * <cmath> or <cstring>/<cstdio> function of the same role. AnsiCallbacks hands out a single table,
 * built on first use, whose address stays valid for the rest of the process.
 */
#include "ae/host/AnsiFunctions.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kavo::pendrel {
namespace {

// Forwards the variable arguments to vsprintf and returns its count of characters written, not
// counting the terminating null, or a negative value on an encoding error.
int AnsiSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsprintf(buffer, format, args);
  va_end(args);
  return written;
}

// Returns destination, as strcpy does.
A_char* AnsiStrcpy(A_char* destination, const A_char* source) { return std::strcpy(destination, source); }

A_FpLong Atan(A_FpLong x) { return std::atan(x); }
A_FpLong Atan2(A_FpLong y, A_FpLong x) { return std::atan2(y, x); }
A_FpLong Ceil(A_FpLong x) { return std::ceil(x); }
A_FpLong Cos(A_FpLong x) { return std::cos(x); }
A_FpLong Exp(A_FpLong x) { return std::exp(x); }
A_FpLong Fabs(A_FpLong x) { return std::fabs(x); }
A_FpLong Floor(A_FpLong x) { return std::floor(x); }
A_FpLong Fmod(A_FpLong x, A_FpLong y) { return std::fmod(x, y); }
A_FpLong Hypot(A_FpLong x, A_FpLong y) { return std::hypot(x, y); }
A_FpLong Log(A_FpLong x) { return std::log(x); }
A_FpLong Log10(A_FpLong x) { return std::log10(x); }
A_FpLong Pow(A_FpLong x, A_FpLong y) { return std::pow(x, y); }
A_FpLong Sin(A_FpLong x) { return std::sin(x); }
A_FpLong Sqrt(A_FpLong x) { return std::sqrt(x); }
A_FpLong Tan(A_FpLong x) { return std::tan(x); }
A_FpLong Asin(A_FpLong x) { return std::asin(x); }
A_FpLong Acos(A_FpLong x) { return std::acos(x); }

}  // namespace

// Initializers are positional, so their order must follow the member order of PF_ANSICallbacks.
// The final {0} zero-fills the member after the acos entry.
const PF_ANSICallbacks& AnsiCallbacks() {
  static const PF_ANSICallbacks callbacks{Atan, Atan2, Ceil, Cos, Exp, Fabs, Floor, Fmod, Hypot, Log, Log10, Pow,
                                          Sin, Sqrt, Tan, AnsiSprintf, AnsiStrcpy, Asin, Acos, {0}};
  return callbacks;
}

}  // namespace kavo::pendrel
