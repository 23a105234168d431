#pragma once
// Bidi embedding levels of a text box's token list (UAX #9, rules P2 to I2
// and the segment-separator part of L1).
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/UnicodeHelper.h"
#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

struct BidiEntry {
  BidiEntry(std::shared_ptr<project::TextToken> token, BidiClass bidiClass, int16_t level)
      : token(std::move(token)), bidiClass(bidiClass), level(level) {}
  std::shared_ptr<project::TextToken> token;
  // Resolved class; for a paragraph token the class of the paragraph's
  // first strong character (L when none).
  BidiClass bidiClass;
  int16_t level;
};

enum BidiOverride : uint32_t { BidiOverrideNeutral = 0, BidiOverrideLTR = 1, BidiOverrideRTL = 2 };

struct DirectionalStatus {
  int16_t level;
  uint32_t overrideStatus;
  bool isolate;
};

struct LevelRun {
  uint32_t first;
  uint32_t last;
  uint32_t level;
};

class RunSequence;

class RunSequenceIterator {
 public:
  RunSequenceIterator(const RunSequence* sequence, int32_t interval, int32_t position)
      : sequence_(sequence), interval_(interval), position_(position) {}
  RunSequenceIterator& Next();
  RunSequenceIterator& Previous();
  int32_t Position() const { return position_; }
  bool operator==(const RunSequenceIterator& other) const;
  bool operator!=(const RunSequenceIterator& other) const { return !(*this == other); }

 private:
  bool Inside(int32_t position) const;
  const RunSequence* sequence_;
  int32_t interval_;
  int32_t position_;
};

class RunSequence {
 public:
  struct Interval {
    uint32_t first;
    uint32_t last;
  };
  std::vector<Interval> intervals;
  uint32_t level = 0;
  BidiClass sos = BidiClass::L;
  BidiClass eos = BidiClass::L;

  RunSequenceIterator Begin() const;
  RunSequenceIterator End() const;
  RunSequenceIterator Find(int32_t position) const;
};

// The most brackets BD16 keeps open in one isolating run sequence.
constexpr size_t kBidiBracketStackDepth = 63;
constexpr int kBidiMaxDepth = 125;

// Fills `entries` with one entry per token of the list starting at `first`
// (which must be a paragraph token), without the tokens whose class is RLE,
// LRE, RLO, LRO, PDF or BN. `paragraphLevel` 0 or 1 replaces P2/P3 for
// every paragraph; -1 finds it from the text.
std::vector<BidiEntry>& ResolveBidiLevels(UnicodeHelper& helper, std::vector<BidiEntry>& entries,
                                          const std::shared_ptr<project::TextToken>& first,
                                          int paragraphLevel = -1);

}  // namespace kavo::lumo::lib
