#include "modules/lumo/lumolib/text/TextParagraph.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "modules/lumo/lumolib/text/LineBreakFinder.h"

namespace kavo::lumo::lib {

using project::TextToken;
using project::TextTokenFormat;

namespace {

// Boundaries this many tokens or fewer before the end of a partial break
// text are not trusted: the line-break rules look ahead past them.
constexpr size_t kBreakContext = 32;
// Tokens read past the point where a forward search must have stopped.
constexpr size_t kBreakWindowSlack = 2 * kBreakContext;

float LineHeightOf(const TextTokenFormat& format) {
  return std::max(static_cast<float>(format.Size()), format.LineSpacing());
}

void Reshape(TextRun& run, FreeTypeFont& font) {
  run.glyphs.clear();
  run.clusters.clear();
  run.lineHeight = run.ascent = run.descent = 0.0f;
  run.Shape(font);
}

// Width of the run's tokens from its first up to `end`, shaped on their own
// at level 0.
float PrefixWidth(const TextRun& run, const std::shared_ptr<TextToken>& end, FreeTypeFont& font) {
  TextRun prefix;
  prefix.firstToken = run.firstToken;
  prefix.endToken = end;
  prefix.whitespace = run.whitespace;
  prefix.Shape(font);
  return prefix.Width();
}

int32_t TruncatedWidth(float width) {
  if (!(width > static_cast<float>(INT_MIN))) return INT_MIN;
  if (!(width < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int32_t>(width);
}

// The tokens of a run found too wide, with the width its shaping gave each
// (a cluster's width counted at its first token). Every piece split off it
// runs to its end, so a piece is an offset here: a long run in a narrow box
// is cut piece by piece without shaping or walking the rest each time.
struct RunTokens {
  std::vector<std::shared_ptr<TextToken>> tokens;
  // Width before each token; one more entry than tokens.
  std::vector<float> before;
  std::shared_ptr<TextToken> end;
  float widestToken = 0.0f;

  RunTokens(const TextRun& run) : end(run.endToken) {
    std::unordered_map<const TextToken*, size_t> index;
    for (auto t = run.firstToken; t && t != run.endToken; t = t->Next()) {
      index.emplace(t.get(), tokens.size());
      tokens.push_back(t);
    }
    std::vector<float> own(tokens.size(), 0.0f);
    for (const GlyphCluster& cluster : run.clusters) {
      if (cluster.tokens.empty()) continue;
      const auto it = index.find(cluster.tokens.front().get());
      if (it == index.end()) continue;
      for (int32_t g : cluster.glyphs) {
        const LayoutGlyph& glyph = run.glyphs[static_cast<size_t>(g)];
        own[it->second] += glyph.stretch * glyph.xAdvance * (glyph.format ? glyph.format->HorizontalScale() : 1.0f) +
                           glyph.letterSpacing;
      }
    }
    before.assign(1, 0.0f);
    for (float w : own) {
      before.push_back(before.back() + w);
      widestToken = std::max(widestToken, std::abs(w));
    }
  }
  float From(size_t offset) const { return before.back() - before[offset]; }
};

struct Piece {
  std::shared_ptr<RunTokens> source;
  size_t offset = 0;
  bool shaped = true;
};

// A break text of a piece of `source` (tokens offset .. offset + count) and
// the piece-local token index of every code unit.
struct BreakText {
  LineBreakFinder finder;
  std::vector<std::shared_ptr<TextToken>> tokens;
  std::vector<size_t> tokenIndex;
  size_t tokenCount = 0;
  bool whole = true;

  BreakText(const RunTokens& source, size_t offset, size_t count) {
    count = std::min(count, source.tokens.size() - offset);
    whole = offset + count == source.tokens.size();
    TextRun window;
    window.firstToken = source.tokens[offset];
    window.endToken = whole ? source.end : source.tokens[offset + count];
    finder = MakeLineBreakFinder(window, tokens);
    tokenCount = count;
    tokenIndex.resize(tokens.size());
    size_t k = 0;
    for (size_t u = 0; u < tokens.size(); ++u) {
      if (u > 0 && tokens[u] != tokens[u - 1]) ++k;
      tokenIndex[u] = k;
    }
  }
  // Whether a boundary at code unit `v` is seen with enough text after it.
  bool Trusted(size_t v) const { return whole || tokenIndex[v] + kBreakContext < tokenCount; }
};

// The token, counted from the piece's first, to break the run before (piece
// `piece`, width `u`, room `q`); -1 for none.
long FindBreak(const TextRun& run, const Piece& piece, float u, float q, FreeTypeFont& font) {
  const RunTokens& source = *piece.source;
  const size_t count = source.tokens.size() - piece.offset;
  if (q > u * 0.5f) {
    // Backward: the last opportunity whose prefix fits. Candidates whose
    // measured width is clearly too wide are not shaped, except the last.
    BreakText text(source, piece.offset, count);
    std::vector<int> boundaries;
    for (int v = text.finder.toPreviousBoundary(); v > 0; v = text.finder.toPreviousBoundary()) {
      if (text.tokens[static_cast<size_t>(v)] == run.firstToken) break;
      boundaries.push_back(v);
    }
    const float tolerance = source.widestToken + 1.0f;
    long found = -1;
    for (size_t b = 0; b < boundaries.size(); ++b) {
      const auto v = static_cast<size_t>(boundaries[b]);
      const float measured =
          source.before[piece.offset + text.tokenIndex[v]] - source.before[piece.offset];
      if (b + 1 < boundaries.size() && measured > q + tolerance) continue;
      const float width = PrefixWidth(run, text.tokens[v], font);
      if (width < u) {
        found = static_cast<long>(text.tokenIndex[v]);
        u = width;
      }
      if (q >= u) break;
    }
    return found;
  }
  // Forward: the last opportunity whose prefix fits, else the first. Only as
  // much text is read as the search can reach, so a long run in a narrow
  // box costs what its lines cost.
  size_t reach = 0;
  while (reach < count && source.before[piece.offset + reach] - source.before[piece.offset] <= q) ++reach;
  size_t window = reach + kBreakWindowSlack;
  for (;;) {
    BreakText text(source, piece.offset, window);
    int32_t w = INT_MIN;
    long found = -1;
    bool cut = false;
    text.finder.toStart();
    for (int v = text.finder.toNextBoundary(); q > static_cast<float>(w) && v > 0; v = text.finder.toNextBoundary()) {
      const auto at = static_cast<size_t>(v);
      if (at >= text.tokens.size()) {
        // The end of a partial text is no opportunity.
        cut = !text.whole;
        break;
      }
      if (!text.Trusted(at)) {
        cut = true;
        break;
      }
      if (text.tokens[at] == run.firstToken) continue;
      w = TruncatedWidth(PrefixWidth(run, text.tokens[at], font));
      if (q > static_cast<float>(w) || found < 0) found = static_cast<long>(text.tokenIndex[at]);
    }
    if (!cut) return found;
    window *= 2;
  }
}

std::shared_ptr<TextTokenFormat> PreviousFormat(const std::shared_ptr<TextToken>& token) {
  for (auto t = token ? token->Previous() : nullptr; t; t = t->Previous())
    if (auto format = t->Format()) return format;
  return nullptr;
}

// Rule L2 of the bidi algorithm over whole runs.
void ReorderRuns(std::vector<TextRun>& runs) {
  int32_t highest = 0;
  for (const TextRun& run : runs) highest = std::max(highest, run.level);
  for (int32_t v = highest; v >= 1; --v) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < v) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= v) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

}  // namespace

void TextParagraph::BreakLines(FreeTypeFont& font, float width, bool box) {
  lines.clear();
  const TextToken* t = paragraphToken.get();
  const float sides = box && t ? t->LeftIndentation() + t->RightIndentation() : 0.0f;
  float q = width - (t ? t->FirstLineIndentation() : 0.0f) - sides;

  const std::shared_ptr<TextTokenFormat> ownFormat = t ? paragraphToken->Format() : nullptr;
  const std::shared_ptr<TextTokenFormat> format = ownFormat ? ownFormat : PreviousFormat(paragraphToken);
  lines.emplace_back().defaultHeight = format ? LineHeightOf(*format) : kDefaultLineHeight;

  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].index = static_cast<int32_t>(i);
    Reshape(runs[i], font);
  }

  std::vector<Piece> pieces(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].whitespace) continue;
    float u = pieces[i].shaped ? runs[i].Width() : pieces[i].source->From(pieces[i].offset);
    // A piece left unshaped is so wide that only the forward search can
    // follow; anything closer is measured properly.
    if (!pieces[i].shaped && !(q < u * 0.25f)) {
      Reshape(runs[i], font);
      pieces[i].shaped = true;
      u = runs[i].Width();
    }
    if (!(q < u)) continue;
    if (!pieces[i].source) pieces[i].source = std::make_shared<RunTokens>(runs[i]);
    const Piece piece = pieces[i];
    if (piece.offset >= piece.source->tokens.size()) continue;
    const long v = FindBreak(runs[i], piece, u, q, font);
    if (v < 0) {
      if (!pieces[i].shaped) {
        Reshape(runs[i], font);
        pieces[i].shaped = true;
      }
      continue;
    }
    const RunTokens& source = *piece.source;
    const size_t k = piece.offset + static_cast<size_t>(v);
    TextRun rest;
    rest.firstToken = source.tokens[k];
    rest.endToken = runs[i].endToken;
    rest.whitespace = runs[i].whitespace;
    rest.level = runs[i].level;
    runs[i].endToken = source.tokens[k];
    Reshape(runs[i], font);
    pieces[i].shaped = true;
    Piece next{piece.source, k, false};
    if (!(q < source.From(k) * 0.25f)) {
      Reshape(rest, font);
      next.shaped = true;
    }
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(rest));
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i + 1), next);
  }
  // Split parts are numbered by position too: glyph placement orders glyph
  // groups by run index.
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].index = static_cast<int32_t>(i);
    if (!pieces[i].shaped) Reshape(runs[i], font);
  }

  float used = 0.0f;
  for (size_t i = 0; i < runs.size(); ++i) {
    const TextRun& run = runs[i];
    const float w = run.Width();
    if (i > 0 && !run.whitespace && q < w + used) {
      std::shared_ptr<TextTokenFormat> lineFormat = ownFormat;
      if (!lineFormat && run.firstToken) lineFormat = run.firstToken->Format();
      if (lineFormat) {
        lines.emplace_back().defaultHeight = LineHeightOf(*lineFormat);
        q = width - sides;
        used = 0.0f;
      }
    }
    lines.back().runs.push_back(run);
    used += w;
  }
  for (TextLine& line : lines) ReorderRuns(line.runs);
}

}  // namespace kavo::lumo::lib
