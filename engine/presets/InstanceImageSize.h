#pragma once
// The picture an effect instance works on, in pixels: what a preset's
// positions are relative to.
namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class PluginManager;

struct ImageSize {
  int width = 1920;
  int height = 1080;
};

// An effect on a clip: its media asset's size for a picture clip, else the
// sequence's; on a layer: its asset's size for an asset layer, else the
// composition's. A transition: the sequence's. Anything else, and anything
// missing or of no size, gives 1920 x 1080.
ImageSize InstanceImageSize(PluginManager* manager, project::AbstractPluginInstance* instance);

}  // namespace kavo::pendrel
