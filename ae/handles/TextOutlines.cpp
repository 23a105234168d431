#include "ae/handles/TextOutlines.h"

#include <mutex>

namespace kavo::pendrel {
namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

TextOutlinesSource& Source() {
  static TextOutlinesSource source;
  return source;
}

}  // namespace

TextOutlineContours TextOutlinesFor(lumo::LumoTextData& textData, const project::Matrix4& matrix,
                                    const std::shared_ptr<project::TextBox>& text, int layerTime,
                                    int compositionTime) {
  TextOutlinesSource source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = Source();
  }
  if (source) return source(textData, matrix, text, layerTime, compositionTime);
  // The text engine has no outline routine (LumoTextData::GetTextOutlines)
  // yet: no outlines rather than made-up ones.
  return {};
}

void SetTextOutlinesSourceForTesting(TextOutlinesSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}

}  // namespace kavo::pendrel
