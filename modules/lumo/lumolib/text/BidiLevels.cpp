/*
 * Resolves Unicode bidirectional embedding levels for a chain of text tokens. ResolveBidiLevels
 * classifies each token into `entries`, splits the chain into paragraphs at line-start tokens, and
 * runs explicit resolution per paragraph. It then compacts away X9 characters across every
 * parallel array and links level runs into isolating run sequences. For each sequence it resolves
 * weak types, brackets and neutrals on a working copy of the classes, writes them back, and
 * applies the implicit levels. RunSequence and its iterator walk a sequence's positions across its
 * intervals. Scratch vectors are thread-local and reused, so each call overwrites the previous
 * call's work.
 */
#include "modules/lumo/lumolib/text/BidiLevels.h"

#include <algorithm>

namespace kavo::lumo::lib {

using project::TextToken;
using project::TextTokenLineStart;

// ---- RunSequence ----------------------------------------------------------

RunSequenceIterator RunSequence::Begin() const {
  // An empty sequence begins at End, so a loop from Begin to End runs zero times.
  if (intervals.empty()) return End();
  return RunSequenceIterator(this, 0, static_cast<int32_t>(intervals[0].first));
}

RunSequenceIterator RunSequence::End() const { return RunSequenceIterator(this, -1, -1); }

// Linear search over the intervals; a position that falls in a gap between intervals, or outside
// them all, gives End.
RunSequenceIterator RunSequence::Find(int32_t position) const {
  for (size_t i = 0; i < intervals.size(); ++i)
    if (position >= static_cast<int32_t>(intervals[i].first) && position <= static_cast<int32_t>(intervals[i].last))
      return RunSequenceIterator(this, static_cast<int32_t>(i), position);
  return End();
}

// Checks only the span from the first interval's start to the last interval's end, so a position
// in a gap between intervals still counts as inside.
bool RunSequenceIterator::Inside(int32_t position) const {
  const auto& iv = sequence_->intervals;
  return !iv.empty() && position >= static_cast<int32_t>(iv.front().first) &&
         position <= static_cast<int32_t>(iv.back().last);
}

// Steps within an interval, jumps from an interval's last position to the next one's first, and
// turns into End after the final position. Example: intervals [2,4] and [9,10] step 4 to 9, then
// 10 to End.
RunSequenceIterator& RunSequenceIterator::Next() {
  // An iterator that is already at End, or outside the sequence, is returned unchanged.
  if (interval_ < 0 || !Inside(position_)) return *this;
  const auto& iv = sequence_->intervals;
  ++position_;
  if (position_ > static_cast<int32_t>(iv[interval_].last)) {
    if (interval_ + 1 < static_cast<int32_t>(iv.size())) {
      ++interval_;
      position_ = static_cast<int32_t>(iv[interval_].first);
    } else {
      interval_ = -1;
      position_ = -1;
    }
  }
  return *this;
}

// Mirrors Next: from an interval's first position it goes to the previous interval's last, and
// before the very first position it becomes End.
RunSequenceIterator& RunSequenceIterator::Previous() {
  if (interval_ < 0 || !Inside(position_)) return *this;
  const auto& iv = sequence_->intervals;
  --position_;
  if (position_ < static_cast<int32_t>(iv[interval_].first)) {
    if (interval_ > 0) {
      --interval_;
      position_ = static_cast<int32_t>(iv[interval_].last);
    } else {
      interval_ = -1;
      position_ = -1;
    }
  }
  return *this;
}

// Any two iterators that are out of the sequence compare equal, so a walked-off iterator matches
// End.
bool RunSequenceIterator::operator==(const RunSequenceIterator& other) const {
  bool outA = interval_ < 0 || !Inside(position_);
  bool outB = other.interval_ < 0 || !other.Inside(other.position_);
  if (outA || outB) return outA && outB;
  return position_ == other.position_;
}

// ---- the algorithm --------------------------------------------------------

namespace {

using C = BidiClass;

bool IsIsolateInitiator(C c) { return c == C::LRI || c == C::RLI || c == C::FSI; }
bool IsRemovedByX9(C c) {
  return c == C::RLE || c == C::LRE || c == C::RLO || c == C::LRO || c == C::PDF || c == C::BN;
}
bool IsNeutralOrIsolate(C c) {
  return c == C::B || c == C::S || c == C::WS || c == C::ON || c == C::LRI || c == C::RLI ||
         c == C::FSI || c == C::PDI;
}
// L, or R for R/EN/AN (N0, N1); ON for anything else.
C StrongDirection(C c) {
  if (c == C::L) return C::L;
  if (c == C::R || c == C::EN || c == C::AN) return C::R;
  return C::ON;
}

// expected is the code of the closing bracket that would match; position indexes the sequence's
// working class array, not the entries.
struct OpenedBracket {
  uint32_t expected;
  size_t position;
};

// Kept between calls on a thread: text is resolved line after line, and a
// line would otherwise make a dozen vectors and free them again.
struct BidiScratch {
  std::vector<C> original;       // class from the character data
  std::vector<int32_t> paragraph;  // paragraph number of each entry
  // For each isolate initiator, the index of its matching PDI, or -1 when there is none.
  std::vector<int32_t> matchingPdi;
  std::vector<int16_t> paragraphLevels;
  std::vector<DirectionalStatus> stack;
  std::vector<size_t> open;
  // Maps each entry index before X9 to its index after compaction, or -1 for removed entries.
  std::vector<int32_t> newIndex;
  std::vector<LevelRun> runs;
  // For each entry that starts a level run, that run's index in `runs`; -1 for every other entry.
  std::vector<int32_t> runStartingAt;
  // Marks runs already appended to an earlier sequence so they never start a sequence of their
  // own.
  std::vector<char> linked;
  std::vector<RunSequence> sequences;  // the first sequenceCount are this paragraph's
  size_t sequenceCount = 0;
  std::vector<uint32_t> pos;
  // t holds the classes being resolved for one sequence; beforeW1 is its copy taken before weak
  // resolution, which bracket resolution reads for nonspacing marks.
  std::vector<C> t, beforeW1;
  std::vector<OpenedBracket> brackets;
  std::vector<std::pair<size_t, size_t>> pairs;
};

// Bundles the entries with references into the scratch so the helpers share one set of arrays.
struct Work {
  std::vector<BidiEntry>& entries;
  BidiScratch& scratch;
  std::vector<C>& original;
  std::vector<int32_t>& paragraph;
  std::vector<int32_t>& matchingPdi;
  std::vector<int16_t>& paragraphLevels;
};

// P2 over [from, to): the first L, R or AL outside isolates; ON when none.
// With `stopAtUnmatchedPdi` (X5c) a PDI closing the scanned isolate ends it.
C FirstStrong(const Work& w, size_t from, size_t to, bool stopAtUnmatchedPdi) {
  // depth counts open isolates so strong characters inside them are skipped; a PDI with no open
  // isolate is ignored unless stopAtUnmatchedPdi is set.
  int depth = 0;
  for (size_t i = from; i < to; ++i) {
    C c = w.original[i];
    if (c == C::B) break;
    if (IsIsolateInitiator(c)) {
      ++depth;
    } else if (c == C::PDI) {
      if (depth > 0) --depth;
      else if (stopAtUnmatchedPdi) break;
    } else if (depth == 0 && (c == C::L || c == C::R || c == C::AL)) {
      return c;
    }
  }
  return C::ON;
}

// Walks one paragraph's content with a stack of directional statuses that starts at the paragraph
// level with no override. It writes each entry's level and applies overrides to its class.
void ResolveExplicit(Work& w, size_t start, size_t end, int16_t paragraphLevel) {
  auto& e = w.entries;
  std::vector<DirectionalStatus>& stack = w.scratch.stack;
  stack.reserve(kBidiMaxDepth + 2);
  int overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
  auto reset = [&] {
    stack.clear();
    stack.push_back({paragraphLevel, BidiOverrideNeutral, false});
    overflowIsolates = overflowEmbeddings = validIsolates = 0;
  };
  auto overridden = [&](BidiEntry& entry) {
    if (stack.back().overrideStatus == BidiOverrideLTR) entry.bidiClass = C::L;
    else if (stack.back().overrideStatus == BidiOverrideRTL) entry.bidiClass = C::R;
  };
  // leastOdd gives the next odd level above l and leastEven the next even one: 0 gives 1 and 2, 1
  // gives 3 and 2, 2 gives 3 and 4.
  auto leastOdd = [](int l) { return ((l + 1) / 2) * 2 + 1; };
  auto leastEven = [](int l) { return (l / 2 + 1) * 2; };
  reset();
  for (size_t i = start; i < end; ++i) {
    BidiEntry& entry = e[i];
    C c = entry.bidiClass;
    switch (c) {
      case C::RLE: case C::LRE: case C::RLO: case C::LRO: {
        // Embedding and override initiators take the enclosing level; X9 removes them later.
        entry.level = stack.back().level;
        int level = (c == C::RLE || c == C::RLO) ? leastOdd(stack.back().level) : leastEven(stack.back().level);
        // A push happens only below kBidiMaxDepth with no overflow pending. Overflowing embeddings
        // are counted only when no isolate has overflowed.
        if (level <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
          uint32_t ov = c == C::RLO ? BidiOverrideRTL : c == C::LRO ? BidiOverrideLTR : BidiOverrideNeutral;
          stack.push_back({static_cast<int16_t>(level), ov, false});
        } else if (overflowIsolates == 0) {
          ++overflowEmbeddings;
        }
        break;
      }
      case C::FSI: case C::RLI: case C::LRI: {
        if (c == C::FSI) {
          // An FSI looks for its first strong character up to its matching PDI, or to the
          // paragraph's end. R or AL makes it an RLI, anything else an LRI. The entry's class is
          // rewritten so later stages see the resolved initiator.
          size_t to = w.matchingPdi[i] >= 0 ? static_cast<size_t>(w.matchingPdi[i]) : end;
          C first = FirstStrong(w, i + 1, to, true);
          c = (first == C::R || first == C::AL) ? C::RLI : C::LRI;
          entry.bidiClass = c;
        }
        // The isolate initiator itself keeps the outer level and the outer override; only the text
        // after it is raised.
        entry.level = stack.back().level;
        overridden(entry);
        int level = c == C::RLI ? leastOdd(stack.back().level) : leastEven(stack.back().level);
        if (level <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
          ++validIsolates;
          stack.push_back({static_cast<int16_t>(level), BidiOverrideNeutral, true});
        } else {
          ++overflowIsolates;
        }
        break;
      }
      case C::PDI:
        // Overflowed isolates are matched first. A valid isolate's PDI pops every embedding above
        // it and then the isolate entry itself, and a PDI matching nothing leaves the stack alone.
        // The PDI then takes the level of the restored stack.
        if (overflowIsolates > 0) {
          --overflowIsolates;
        } else if (validIsolates > 0) {
          overflowEmbeddings = 0;
          while (!stack.back().isolate) stack.pop_back();
          stack.pop_back();
          --validIsolates;
        }
        entry.level = stack.back().level;
        overridden(entry);
        break;
      case C::PDF:
        entry.level = stack.back().level;
        // A PDF inside an overflowed isolate is ignored, and a PDF can never pop an isolate entry
        // or the bottom entry.
        if (overflowIsolates > 0) {
        } else if (overflowEmbeddings > 0) {
          --overflowEmbeddings;
        } else if (!stack.back().isolate && stack.size() >= 2) {
          stack.pop_back();
        }
        break;
      case C::B:
        // A paragraph separator inside the token paragraph ends every
        // embedding and isolate (X8); the text after it keeps the level.
        entry.level = paragraphLevel;
        reset();
        break;
      case C::BN:
        entry.level = paragraphLevel;
        break;
      default:
        entry.level = stack.back().level;
        overridden(entry);
        break;
    }
  }
}

// Rewrites one sequence's classes in order, each rule seeing the earlier rules' results. Examples:
// AL EN ends as R AN; EN CS EN as EN EN EN; ET ET EN as EN EN EN; and an EN after an L, or after
// an L start of sequence, as L.
void ResolveWeak(std::vector<C>& t, C sos) {
  const size_t m = t.size();
  for (size_t k = 0; k < m; ++k)  // W1
    if (t[k] == C::NSM) {
      C prev = k == 0 ? sos : t[k - 1];
      // A mark after an isolate initiator or PDI becomes ON; a mark at the sequence start takes
      // the start-of-sequence type.
      t[k] = (IsIsolateInitiator(prev) || prev == C::PDI) ? C::ON : prev;
    }
  C lastStrong = sos;  // W2, W3
  for (size_t k = 0; k < m; ++k) {
    if (t[k] == C::L || t[k] == C::R || t[k] == C::AL) lastStrong = t[k];
    else if (t[k] == C::EN && lastStrong == C::AL) t[k] = C::AN;
  }
  for (C& c : t)
    if (c == C::AL) c = C::R;
  // Only a single separator between two numbers changes, and the left neighbour may itself have
  // just been changed by this loop.
  for (size_t k = 1; k + 1 < m; ++k) {  // W4
    if (t[k] == C::ES && t[k - 1] == C::EN && t[k + 1] == C::EN) t[k] = C::EN;
    else if (t[k] == C::CS && t[k - 1] == C::EN && t[k + 1] == C::EN) t[k] = C::EN;
    else if (t[k] == C::CS && t[k - 1] == C::AN && t[k + 1] == C::AN) t[k] = C::AN;
  }
  for (size_t k = 0; k < m;) {  // W5
    if (t[k] != C::ET) {
      ++k;
      continue;
    }
    size_t j = k;
    while (j < m && t[j] == C::ET) ++j;
    if ((k > 0 && t[k - 1] == C::EN) || (j < m && t[j] == C::EN))
      for (size_t x = k; x < j; ++x) t[x] = C::EN;
    k = j;
  }
  for (C& c : t)  // W6
    if (c == C::ES || c == C::ET || c == C::CS) c = C::ON;
  lastStrong = sos;  // W7
  for (C& c : t) {
    if (c == C::L || c == C::R) lastStrong = c;
    else if (c == C::EN && lastStrong == C::L) c = C::L;
  }
}

// Pairs brackets among ON characters, using canonical singleton decompositions so equivalent
// bracket forms match. A closing bracket pairs with the nearest compatible opener and drops the
// openers inside it, and a closer that matches nothing is ignored. When the opener stack is full,
// the scan stops and keeps the pairs found so far.
void ResolveBrackets(UnicodeHelper& helper, const std::vector<BidiEntry>& entries,
                     const std::vector<uint32_t>& pos, const std::vector<C>& beforeW1,
                     std::vector<C>& t, C sos, C embedding, BidiScratch& scratch) {
  std::vector<OpenedBracket>& stack = scratch.brackets;
  std::vector<std::pair<size_t, size_t>>& pairs = scratch.pairs;
  stack.clear();
  pairs.clear();
  for (size_t k = 0; k < pos.size(); ++k) {
    if (t[k] != C::ON) continue;
    uint32_t code = static_cast<uint32_t>(entries[pos[k]].token->Character());
    auto bracket = helper.FindBracket(code);
    if (!bracket) continue;
    if (bracket->type == BracketOpen) {
      if (stack.size() >= kBidiBracketStackDepth) break;
      stack.push_back({bracket->pairedBracket, k});
    } else if (bracket->type == BracketClose) {
      uint32_t dc = helper.GetSingletonDecomposition(code);
      for (size_t s = stack.size(); s-- > 0;) {
        uint32_t ex = stack[s].expected;
        uint32_t de = helper.GetSingletonDecomposition(ex);
        if (code == ex || dc == ex || de == code || (dc != 0 && dc == de)) {
          pairs.emplace_back(stack[s].position, k);
          stack.resize(s);
          break;
        }
      }
    }
  }
  // Pairs are handled in order of their opening bracket, and each resolved pair already counts as
  // strong for the pairs after it.
  std::sort(pairs.begin(), pairs.end());
  const C opposite = embedding == C::L ? C::R : C::L;
  for (auto [o, c] : pairs) {
    bool foundOpposite = false, foundEmbedding = false;
    for (size_t k = o + 1; k < c; ++k) {
      C s = StrongDirection(t[k]);
      if (s == embedding) {
        foundEmbedding = true;
        break;
      }
      if (s == opposite) foundOpposite = true;
    }
    C direction;
    // A strong embedding direction inside wins. Only the opposite direction inside takes the
    // opposite when the context before the opener is also opposite, and the embedding otherwise.
    // With no strong character inside, the pair is left neutral.
    if (foundEmbedding) {
      direction = embedding;
    } else if (foundOpposite) {
      C before = sos;
      for (size_t k = o; k-- > 0;) {
        C s = StrongDirection(t[k]);
        if (s != C::ON) {
          before = s;
          break;
        }
      }
      direction = before == opposite ? opposite : embedding;
    } else {
      continue;
    }
    t[o] = t[c] = direction;
    // Marks that followed a bracket before W1 take its new direction.
    for (size_t b : {o, c})
      for (size_t k = b + 1; k < pos.size() && beforeW1[k] == C::NSM; ++k) t[k] = direction;
  }
}

// Each run of neutrals and isolate marks takes the direction of the strong types on both sides
// when they agree, and the embedding direction otherwise; EN and AN count as R. Example: R ON AN
// makes the ON R, while L ON R gives it the embedding direction.
void ResolveNeutrals(std::vector<C>& t, C sos, C eos, C embedding) {
  const size_t m = t.size();
  for (size_t k = 0; k < m;) {
    if (!IsNeutralOrIsolate(t[k])) {
      ++k;
      continue;
    }
    size_t j = k;
    while (j < m && IsNeutralOrIsolate(t[j])) ++j;
    C prev = k == 0 ? sos : StrongDirection(t[k - 1]);
    C next = j == m ? eos : StrongDirection(t[j]);
    C direction = (prev == next && prev != C::ON) ? prev : embedding;
    for (size_t x = k; x < j; ++x) t[x] = direction;
    k = j;
  }
}

}  // namespace

std::vector<BidiEntry>& ResolveBidiLevels(UnicodeHelper& helper, std::vector<BidiEntry>& entries,
                                          const std::shared_ptr<TextToken>& first, int paragraphLevel) {
  // entries is cleared and refilled, and the same vector is returned.
  entries.clear();
  uint32_t maxCode = 0;
  size_t count = 0;
  for (const TextToken* t = first.get(); t != nullptr; t = t->NextPointer(), ++count)
    if (t->Kind() != TextTokenLineStart) maxCode = std::max(maxCode, static_cast<uint32_t>(t->Character()));
  // The first pass counts the tokens and finds the largest code, skipping line starts, so the
  // helper loads character data up to that code before any lookup.
  helper.EnsureLoaded(maxCode);

  // Scratch is per thread, so concurrent calls on different threads do not share arrays.
  thread_local BidiScratch scratch;
  BidiScratch& x = scratch;
  x.original.clear();
  x.paragraphLevels.clear();
  Work w{entries, x, x.original, x.paragraph, x.matchingPdi, x.paragraphLevels};
  entries.reserve(count);
  w.original.reserve(count);
  for (auto t = first; t; t = t->Next()) {
    if (t->Kind() == TextTokenLineStart) {
      // Line-start tokens become B entries at level 0 and serve as paragraph heads; other entries
      // start at level -1 until explicit resolution.
      entries.emplace_back(t, C::B, 0);
      w.original.push_back(C::B);
    } else {
      C c = helper.GetBidiClass(static_cast<uint32_t>(t->Character()));
      entries.emplace_back(t, c, -1);
      w.original.push_back(c);
    }
  }
  const size_t n = entries.size();
  auto isParagraphToken = [&](size_t i) { return entries[i].token->Kind() == TextTokenLineStart; };

  // Paragraphs, BD9 matching PDIs, P2/P3 and X1-X8.
  w.paragraph.assign(n, -1);
  w.matchingPdi.assign(n, -1);
  // A paragraph runs from a line-start token, or from index 0, up to the next line-start token.
  // The token itself is numbered with its paragraph but excluded from the content scans.
  for (size_t s = 0; s < n;) {
    size_t e = s + 1;
    while (e < n && !isParagraphToken(e)) ++e;
    const bool hasToken = isParagraphToken(s);
    const size_t cs = hasToken ? s + 1 : s;
    const int32_t number = static_cast<int32_t>(w.paragraphLevels.size());
    std::vector<size_t>& open = x.open;
    open.clear();
    for (size_t i = s; i < e; ++i) {
      w.paragraph[i] = number;
      C c = w.original[i];
      if (i < cs) continue;
      if (IsIsolateInitiator(c)) {
        open.push_back(i);
      } else if (c == C::PDI && !open.empty()) {
        w.matchingPdi[open.back()] = static_cast<int32_t>(i);
        open.pop_back();
      } else if (c == C::B) {
        open.clear();
      }
    }
    C strong = FirstStrong(w, cs, e, false);
    // A non-negative paragraphLevel forces only the parity, e.g. 3 gives 1. Otherwise a first
    // strong R or AL gives 1, and anything else gives 0.
    int16_t level = paragraphLevel >= 0 ? static_cast<int16_t>(paragraphLevel & 1)
                                        : static_cast<int16_t>((strong == C::R || strong == C::AL) ? 1 : 0);
    if (hasToken) {
      // The line-start token records the paragraph's strong class, L when there is none, and the
      // paragraph level.
      entries[s].bidiClass = strong == C::ON ? C::L : strong;
      entries[s].level = level;
    }
    w.paragraphLevels.push_back(level);
    ResolveExplicit(w, cs, e, level);
    s = e;
  }

  // X9: drop the formatting characters; matching PDIs follow the new indexes.
  std::vector<int32_t>& newIndex = x.newIndex;
  newIndex.assign(n, -1);
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    // Line-start tokens are always kept, whatever class they now hold.
    if (!isParagraphToken(i) && IsRemovedByX9(entries[i].bidiClass)) continue;
    newIndex[i] = static_cast<int32_t>(kept);
    if (kept != i) {
      entries[kept] = std::move(entries[i]);
      w.original[kept] = w.original[i];
      w.paragraph[kept] = w.paragraph[i];
      w.matchingPdi[kept] = w.matchingPdi[i];
    }
    ++kept;
  }
  entries.erase(entries.begin() + kept, entries.end());
  w.original.resize(kept);
  w.paragraph.resize(kept);
  w.matchingPdi.resize(kept);
  for (int32_t& m : w.matchingPdi)
    if (m >= 0) m = newIndex[m];

  std::vector<LevelRun>& runs = x.runs;
  std::vector<int32_t>& runStartingAt = x.runStartingAt;
  runStartingAt.assign(kept, -1);
  std::vector<RunSequence>& sequences = x.sequences;
  std::vector<uint32_t>& pos = x.pos;
  std::vector<C>& t = x.t;
  std::vector<C>& beforeW1 = x.beforeW1;
  // Sequences are built and resolved one paragraph at a time, over the compacted entries.
  for (size_t s = 0; s < kept;) {
    size_t e = s + 1;
    while (e < kept && w.paragraph[e] == w.paragraph[s]) ++e;
    const int16_t paragraphLevel0 = w.paragraphLevels[w.paragraph[s]];
    // BD7.
    runs.clear();
    for (size_t i = s; i < e; ++i) {
      if (isParagraphToken(i)) continue;
      // A new run starts on a level change or on a gap, such as the one a skipped line-start token
      // leaves.
      if (runs.empty() || static_cast<int>(runs.back().level) != entries[i].level ||
          runs.back().last + 1 != i) {
        runStartingAt[i] = static_cast<int32_t>(runs.size());
        runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i), static_cast<uint32_t>(entries[i].level)});
      } else {
        runs.back().last = static_cast<uint32_t>(i);
      }
    }
    // BD13, linking by the characters themselves.
    std::vector<char>& linked = x.linked;
    linked.assign(runs.size(), 0);
    // Sequences keep their interval lists' room from line to line.
    x.sequenceCount = 0;
    // A run ending in an isolate initiator whose matching PDI starts a run continues into that
    // run; the chain stops at an unmatched initiator or at a PDI that does not start a run.
    for (size_t ri = 0; ri < runs.size(); ++ri) {
      if (linked[ri]) continue;
      const LevelRun& run = runs[ri];
      if (x.sequenceCount == sequences.size()) sequences.emplace_back();
      RunSequence& seq = sequences[x.sequenceCount++];
      seq.intervals.clear();
      seq.level = run.level;
      const LevelRun* r = &run;
      for (;;) {
        seq.intervals.push_back({r->first, r->last});
        int32_t pdi = IsIsolateInitiator(w.original[r->last]) ? w.matchingPdi[r->last] : -1;
        if (pdi < 0 || runStartingAt[pdi] < 0) break;
        linked[runStartingAt[pdi]] = 1;
        r = &runs[runStartingAt[pdi]];
      }
    }
    for (size_t q = 0; q < x.sequenceCount; ++q) {
      RunSequence& seq = sequences[q];
      // X10.
      const uint32_t f = seq.intervals.front().first, l = seq.intervals.back().last;
      // sos comes from the higher of the sequence level and the level just before it, or the
      // paragraph level at the paragraph start. eos uses the paragraph level when the sequence
      // ends in an isolate initiator or at the paragraph end. Example: sequence level 0 after
      // level 1 gives max 1, odd, so R.
      int before = (f > s && !isParagraphToken(f - 1)) ? entries[f - 1].level : paragraphLevel0;
      int after = (IsIsolateInitiator(w.original[l]) || l + 1 >= e) ? paragraphLevel0 : entries[l + 1].level;
      seq.sos = (std::max<int>(seq.level, before) & 1) ? C::R : C::L;
      seq.eos = (std::max<int>(seq.level, after) & 1) ? C::R : C::L;

      pos.clear();
      // pos lists the entry indexes in sequence order across all its intervals.
      for (auto it = seq.Begin(); it != seq.End(); it.Next()) pos.push_back(static_cast<uint32_t>(it.Position()));
      t.clear();
      for (uint32_t p : pos) t.push_back(entries[p].bidiClass);
      beforeW1 = t;
      const C embedding = (seq.level & 1) ? C::R : C::L;
      ResolveWeak(t, seq.sos);
      ResolveBrackets(helper, entries, pos, beforeW1, t, seq.sos, embedding, x);
      ResolveNeutrals(t, seq.sos, seq.eos, embedding);
      // The resolved classes go back to the entries, and the implicit step below reads them.
      for (size_t k = 0; k < pos.size(); ++k) entries[pos[k]].bidiClass = t[k];
    }
    // I1, I2 and the segment separators of L1.
    for (size_t i = s; i < e; ++i) {
      if (isParagraphToken(i)) continue;
      BidiEntry& entry = entries[i];
      C c = entry.bidiClass;
      // Even levels raise R by 1 and AN or EN by 2; odd levels raise L, EN and AN by 1. Example:
      // EN at level 0 becomes 2, and L at level 1 becomes 2.
      if ((entry.level & 1) == 0) {
        if (c == C::R) entry.level += 1;
        else if (c == C::AN || c == C::EN) entry.level += 2;
      } else if (c == C::L || c == C::EN || c == C::AN) {
        entry.level += 1;
      }
      // Segment separators, judged by their class before resolution, are put back at the paragraph
      // level after the implicit step.
      if (w.original[i] == C::S) entry.level = paragraphLevel0;
    }
    s = e;
  }
  return entries;
}

}  // namespace kavo::lumo::lib
