#pragma once
// The outlines of a text box as plug-ins get them: the one road from the
// After Effects-style host to the text engine's outline routine.
#include <functional>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::lumo {
class LumoTextData;
}

namespace kavo::project {
class TextBox;
}

namespace kavo::pendrel {

// Glyph by glyph, contour by contour, vertex by vertex.
using TextOutlineContours = std::vector<std::vector<std::vector<lumo::TextBoxOutlineVertex>>>;
using TextOutlinesSource = std::function<TextOutlineContours(
    lumo::LumoTextData& textData, const project::Matrix4& matrix, const std::shared_ptr<project::TextBox>& text,
    int layerTime, int compositionTime)>;

// The outlines of `text` placed by `matrix` at the two times (ms), from the
// text engine unless a test handed in its own source.
TextOutlineContours TextOutlinesFor(lumo::LumoTextData& textData, const project::Matrix4& matrix,
                                    const std::shared_ptr<project::TextBox>& text, int layerTime,
                                    int compositionTime);
// Tests hand in their own contours; an empty source restores the default.
void SetTextOutlinesSourceForTesting(TextOutlinesSource source);

}  // namespace kavo::pendrel
