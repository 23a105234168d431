#pragma once
// Textures to effect worlds and back. The engine's textures hold
// premultiplied RGBA, bottom row first; worlds hold straight ARGB, top row
// first, scaled to the depth. Both need a current GL context; GL failures throw.
#include <memory>

#include "AE_Effect.h"

struct tagKavoTexture;

namespace kavo::lumo::lib {
class ResourcePool;
}

namespace kavo::pendrel {

class PFProg;
class TextureCache;
namespace OFX {
class PluginRenderHelper;
}

struct WorldConversion {
  OFX::PluginRenderHelper* helper = nullptr;
  // Scratch textures: the renderer's pool in render calls, else the cache.
  std::shared_ptr<lumo::lib::ResourcePool> pool;
  std::shared_ptr<TextureCache> cache;
  int bitsPerChannel = 8;
  // Worlds hold sRGB-encoded values of a linear-light texture.
  bool linear = false;
};

// A new world of the source's content size; its rows are the scratch
// texture's allocated width apart.
std::shared_ptr<PF_EffectWorld> TextureToWorld(const WorldConversion& conversion, const tagKavoTexture& source);
// Writes the world's pixels into the destination's content rectangle. A
// world that is not of the conversion's depth or cannot hold its size: 516
// or 512, nothing drawn.
PF_Err WorldToTexture(const WorldConversion& conversion, const PF_EffectWorld& world,
                      const tagKavoTexture& destination);

// The same for a plug-in call: its helper, depth, renderer and linear flag.
WorldConversion ConversionFor(PFProg& prog);

}  // namespace kavo::pendrel
