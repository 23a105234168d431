#pragma once
// What an instance's output is to be like: set by the plug-in's clip
// preferences (and the output pixel depth by the render road), read when the
// clips are refreshed before each action.
namespace kavo::pendrel::OFX {

struct OutputPreferences {
  double frameRate = 25.0;
  int fieldOrder = 0;
  int premultiplication = 1;
  bool continuousSamples = false;
  bool frameVarying = false;
  // A pixel depth value; -1 when unset.
  int pixelDepth = 1;
};

}  // namespace kavo::pendrel::OFX
