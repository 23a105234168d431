#pragma once
// Line-break opportunities of a run's text, found by Qt over its UTF-16 form.
#include <QString>
#include <QTextBoundaryFinder>
#include <memory>
#include <vector>

#include "siblings/project/text/TextToken.h"

namespace kavo::lumo::lib {

struct TextRun;

// Qt's line boundaries with the ones it wrongly reports inside numbers taken
// out: Qt 5.15 offers a break after a lone digit and its separator at the
// start of a text ("3.|14", "1,|000"), and a run cut at whitespace starts
// every word at its text's start. Numbers stay whole wherever they stand.
// The members read like Qt's, so it drops in where a finder is walked.
class LineBreakFinder {
 public:
  LineBreakFinder() = default;
  explicit LineBreakFinder(const QString& text);

  bool isValid() const { return qt_.isValid(); }
  QString string() const { return qt_.string(); }
  int position() const { return qt_.position(); }
  void setPosition(int position) { qt_.setPosition(position); }
  void toStart() { qt_.toStart(); }
  void toEnd() { qt_.toEnd(); }
  int toNextBoundary();
  int toPreviousBoundary();
  bool isAtBoundary() const;

 private:
  bool Dropped(int position) const;

  QTextBoundaryFinder qt_;
  // Per UTF-16 position: a boundary Qt reports there is no opportunity.
  std::vector<bool> dropped_;
};

// A line boundary finder over the text of `run` (its tokens from the first up
// to the end token; a paragraph break reads as a line feed), positioned at the
// text's end. `tokens` receives the token of every UTF-16 code unit, so a code
// point above U+FFFF gives its token twice. A run without a first token gives
// a default finder and no tokens.
LineBreakFinder MakeLineBreakFinder(const TextRun& run, std::vector<std::shared_ptr<project::TextToken>>& tokens);

}  // namespace kavo::lumo::lib
