/*
 * Chooses where text outlines come from: a source a test installed, or the text engine's own
 * outline routine. The installed source sits in a function-local static guarded by a mutex.
 */
#include "ae/handles/TextOutlines.h"

#include <mutex>

#include "modules/lumo/lumolib/text/LumoTextData.h"

namespace kavo::pendrel {
namespace {

std::mutex& TextOutlinesSourceMutex() {
  static std::mutex mutex;
  return mutex;
}

TextOutlinesSource& TextOutlinesSourceSlot() {
  static TextOutlinesSource source;
  return source;
}

}  // namespace

TextOutlineContours TextOutlinesFor(lumo::LumoTextData& textData, const project::Matrix4& matrix,
                                    const std::shared_ptr<project::TextBox>& text, int layerTime,
                                    int compositionTime) {
  TextOutlinesSource source;
  {
    std::lock_guard<std::mutex> lock(TextOutlinesSourceMutex());
    // The source is copied under the lock and called after the lock is released, so a test can
    // replace it without racing or blocking a call already running.
    source = TextOutlinesSourceSlot();
  }
  if (source) return source(textData, matrix, text, layerTime, compositionTime);
  return textData.GetTextOutlines(matrix, text, layerTime, compositionTime);
}

void SetTextOutlinesSourceForTesting(TextOutlinesSource source) {
  std::lock_guard<std::mutex> lock(TextOutlinesSourceMutex());
  TextOutlinesSourceSlot() = std::move(source);
}

}  // namespace kavo::pendrel
