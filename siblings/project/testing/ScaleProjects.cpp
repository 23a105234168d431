/*
 * Generates project-file XML text in memory: a header, one solid asset, compositions whose asset
 * layers refer to other elements by ID, and the closing tags. The public functions differ only in
 * how they nest or fill compositions and elements. All of them build IDs through ScaleID, so a
 * layer's Asset attribute always matches the ID of the element it points at.
 */
#include "siblings/project/testing/ScaleProjects.h"

#include <cstdio>
#include <vector>

namespace kavo::project::testing {

namespace {

// Identifiers that differ in their last 12 digits: kind, then number.
std::string ScaleID(int kind, long number) {
  char text[40];
  // The kind takes two digits and the number ten. Kind 2 and number 3 end the ID in "02" followed
  // by "0000000003". The 40-byte buffer holds the 36 characters and the terminator.
  std::snprintf(text, sizeof text, "5ca1e000-0000-4000-8000-%02d%010ld", kind, number);
  return text;
}

std::string Head() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Scale\">\n<Assets>\n"; }
std::string Tail() { return "</Assets>\n</PendrelProject>\n"; }

std::string Solid(long number, int side, const std::string& color) {
  // Solids use kind 1 and are square, with `side` pixels each way.
  return "<Solid ID=\"" + ScaleID(1, number) + "\" Name=\"s" + std::to_string(number) + "\" Width=\"" +
         std::to_string(side) + "\" Height=\"" + std::to_string(side) + "\" Color=\"" + color + "\"/>\n";
}

std::string CompositionOpen(const std::string& name, long number, int side) {
  return "<Composition ID=\"" + ScaleID(2, number) + "\" Name=\"" + name + "\" Width=\"" + std::to_string(side) +
         "\" Height=\"" + std::to_string(side) + "\" FrameRate=\"25\" Frames=\"10\">\n<Layers>\n";
}

std::string Layer(long number, const std::string& assetID, const std::string& blend = std::string()) {
  // Layers use kind 3 and span frames 0-10, matching the compositions' 10 frames. The Blend
  // attribute is written only when blend is non-empty.
  return "<AssetLayer ID=\"" + ScaleID(3, number) + "\" Name=\"l" + std::to_string(number) + "\" Asset=\"" + assetID +
         "\" Start=\"0\" End=\"10\"" + (blend.empty() ? std::string() : " Blend=\"" + blend + "\"") + "/>\n";
}

std::string CompositionClose() { return "</Layers>\n</Composition>\n"; }

}  // namespace

std::string ChainProjectText(int levels, int side, int solid, const std::string& color, bool innermostFirst) {
  std::vector<std::string> compositions;
  for (int i = 0; i < levels; ++i) {
    // Composition i shows composition i + 1, and the last one shows solid 0. With 3 levels: c0
    // shows c1, c1 shows c2, and c2 shows the solid.
    const std::string shown = i + 1 < levels ? ScaleID(2, i + 1) : ScaleID(1, 0);
    compositions.push_back(CompositionOpen("c" + std::to_string(i), i, side) + Layer(i, shown) + CompositionClose());
  }
  std::string text = Head() + Solid(0, solid, color);
  // In reverse order every composition a layer refers to appears earlier in the file. In forward
  // order every reference points to an element further down.
  if (innermostFirst)
    for (auto it = compositions.rbegin(); it != compositions.rend(); ++it) text += *it;
  else
    for (const std::string& c : compositions) text += c;
  return text + Tail();
}

std::string DiamondProjectText(int levels, const std::string& secondBlend, int side, int solid,
                               const std::string& color) {
  std::string text = Head() + Solid(0, solid, color);
  for (int i = 0; i < levels; ++i) {
    text += CompositionOpen("d" + std::to_string(i), i, side);
    if (i + 1 < levels) {
      // Both layers show the next composition. Layer numbers 2i and 2i + 1 keep their IDs unique.
      // The number of paths to the solid doubles at each level, reaching 2^(levels - 1).
      text += Layer(2L * i, ScaleID(2, i + 1)) + Layer(2L * i + 1, ScaleID(2, i + 1), secondBlend);
    } else {
      text += Layer(2L * i, ScaleID(1, 0));
    }
    text += CompositionClose();
  }
  return text + Tail();
}

std::string WideProjectText(int layers, int side) {
  // The solid is blue, "0 0 1 1", and is the same size as the composition.
  std::string text = Head() + Solid(0, side, "0 0 1 1") + CompositionOpen("wide", 0, side);
  for (int i = 0; i < layers; ++i) text += Layer(i, ScaleID(1, 0));
  return text + CompositionClose() + Tail();
}

std::string CrowdedElementProjectText(int count) {
  std::string text = Head() + "<Solid ID=\"" + ScaleID(1, 0) + "\" Name=\"crowded\" Width=\"8\" Height=\"8\"";
  // The extra attributes are a0 to a<count - 1>, each with the value "1", following Width and
  // Height.
  for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"1\"";
  return text + "/>\n" + Tail();
}

}  // namespace kavo::project::testing
