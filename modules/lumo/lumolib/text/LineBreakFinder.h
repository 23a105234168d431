#pragma once
// Line-break opportunities of a run's text, found by Qt over its UTF-16 form.
#include <QTextBoundaryFinder>
#include <memory>
#include <vector>

#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

struct TextRun;

// A line boundary finder over the text of `run` (its tokens from the first up
// to the end token; a paragraph break reads as a line feed), positioned at the
// text's end. `tokens` receives the token of every UTF-16 code unit, so a code
// point above U+FFFF gives its token twice. A run without a first token gives
// a default finder and no tokens.
QTextBoundaryFinder MakeLineBreakFinder(const TextRun& run, std::vector<std::shared_ptr<project::TextToken>>& tokens);

}  // namespace kavo::lumo::lib
