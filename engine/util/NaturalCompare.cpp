/*
 * Natural ordering of UTF-8 names. NaturalCompare walks both texts number by number. It compares
 * the text before each number case-insensitively through CompareRange, then the values read by
 * strtoll. Once one side runs out of numbers, it compares the remaining text. A full text
 * comparison then breaks the ties left by equal values written differently.
 */
#include "engine/util/NaturalCompare.h"
#include "engine/util/Utf8Sequence.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kavo::pendrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps a wide difference from wrapping into the wrong sign when it is narrowed to int.
int Clamp(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Text comparison over [x0, x1) and [y0, y1).
int CompareRange(const std::string& x, size_t i, size_t xEnd, const std::string& y, size_t j, size_t yEnd) {
  // The lengths are taken before any bytes are skipped, so the result on a tie is the byte-length
  // difference of the two ranges.
  const size_t xLength = xEnd - i;
  const size_t yLength = yEnd - j;
  for (;;) {
    while (i < xEnd && IsUtf8Continuation(static_cast<unsigned char>(x[i]))) ++i;
    while (j < yEnd && IsUtf8Continuation(static_cast<unsigned char>(y[j]))) ++j;
    if (i >= xEnd || j >= yEnd) break;
    // The sequence is cut at the range end, so a character is never read past the range.
    const size_t nx = std::min(Utf8SequenceLength(x, i), xEnd - i);
    const size_t ny = std::min(Utf8SequenceLength(y, j), yEnd - j);
    if (nx == 1 && ny == 1) {
      const int cx = std::tolower(static_cast<unsigned char>(x[i]));
      const int cy = std::tolower(static_cast<unsigned char>(y[j]));
      if (cx != cy) return cx - cy;
    } else if (nx != ny) {
      return static_cast<int>(nx) - static_cast<int>(ny);
    } else {
      for (size_t k = 0; k < nx; ++k) {
        const int bx = static_cast<unsigned char>(x[i + k]);
        const int by = static_cast<unsigned char>(y[j + k]);
        if (bx != by) return bx - by;
      }
    }
    i += nx;
    j += ny;
  }
  return Clamp(static_cast<long long>(xLength) - static_cast<long long>(yLength));
}

struct Number {
  bool found = false;
  size_t begin = 0;
  size_t end = 0;
};

// The next number at or after `from`.
Number FindNumber(const std::string& s, size_t from) {
  size_t i = from;
  for (;;) {
    while (i < s.size() && !IsDigit(s[i])) ++i;
    if (i >= s.size()) return Number();
    // Digits after "." or "," are skipped whole. Example: in "v1.25", "1" is a number and "25"
    // compares as text.
    if (i > from && (s[i - 1] == '.' || s[i - 1] == ',')) {
      while (i < s.size() && IsDigit(s[i])) ++i;
      continue;
    }
    Number n;
    n.found = true;
    // Example: in "a-5" the number starts at "-" and reads as -5, with "a" as the text before it.
    n.begin = (i > from && (s[i - 1] == '+' || s[i - 1] == '-')) ? i - 1 : i;
    n.end = i;
    while (n.end < s.size() && (IsDigit(s[n.end]) || s[n.end] == '+' || s[n.end] == '-')) ++n.end;
    return n;
  }
}

long long ReadNumber(const std::string& s, const Number& n) {
  const std::string text = s.substr(n.begin, n.end - n.begin);
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

int CompareTextIgnoringCase(const std::string& x, const std::string& y) {
  return CompareRange(x, 0, x.size(), y, 0, y.size());
}

int NaturalCompare(const std::string& a, const std::string& b) {
  size_t pa = 0;
  size_t pb = 0;
  for (;;) {
    const Number na = FindNumber(a, pa);
    const Number nb = FindNumber(b, pb);
    if (!na.found || !nb.found) break;
    const int before = CompareRange(a, pa, na.begin, b, pb, nb.begin);
    if (before != 0) return before;
    const long long va = ReadNumber(a, na);
    const long long vb = ReadNumber(b, nb);
    if (va != vb) {
      // Far apart numbers would overflow the difference: their sign is enough.
      if ((va < 0) != (vb < 0)) return va < vb ? INT_MIN : INT_MAX;
      // Both values have the same sign here, so va - vb cannot overflow. Example: "Glow 10"
      // against "Glow 2" gives 8.
      return Clamp(va - vb);
    }
    pa = na.end;
    pb = nb.end;
  }
  const int rest = CompareRange(a, pa, a.size(), b, pb, b.size());
  if (rest != 0) return rest;
  // Equal values can be written differently. Example: "Glow 02" and "Glow 2" tie up to here, then
  // compare "0" with "2", so "Glow 02" sorts first.
  return CompareTextIgnoringCase(a, b);
}

}  // namespace kavo::pendrel
