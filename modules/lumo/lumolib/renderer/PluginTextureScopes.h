#pragma once
// The scope records of a plug-in's texture request: the fresh canvases one
// render draws with, the restore of the canvas surface when it ends, and the
// blank texture a request that drew nothing still hands out.
#include <array>
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

struct tagKavoTexture;

namespace kavo::lumo::lib {

class CanvasSurface;
class Renderer;

// Fills the record's texture fields from the canvas: name, GL_TEXTURE_2D,
// format, the texture's size, the canvas's pixel size, offsets, extents
// and scale.
void DescribePluginCanvas(const Canvas& canvas, tagKavoTexture& record);

// Pool canvases of one render, set on the surface: A of the surface's size
// as the current canvas, B as the back canvas and C as the content target,
// B and C of the content size (textures within the settings' maximum size),
// all three cleared to transparent black. The surface's override canvas is
// dropped for the render. Remembers what it needs to put the surface back.
struct PluginCanvasSet {
  PluginCanvasSet(Renderer& renderer, int32_t contentWidth, int32_t contentHeight, int32_t quality);

  bool hadOverride = false;
  CanvasPtr entry;    // the active canvas at entry
  CanvasPtr surface;  // A
  CanvasPtr back;     // B
  CanvasPtr content;  // C
  // Where drawing went before the request (when not to the surface).
  bool entryBound = false;
  int32_t entryDrawFramebuffer = 0;
  int32_t entryReadFramebuffer = 0;
  std::array<int32_t, 4> entryViewport{};
};

// Puts the surface back as it was before the canvas set was made (override,
// current and back canvas, framebuffer), describes the picture the render
// left in the record and reserves it for the plug-in's call. Close runs it
// (its errors pass); without Close the destructor runs it quietly, as an
// exception leaves the render.
class PluginCanvasScope {
 public:
  // `record` may be null: the surface is restored, nothing is described.
  PluginCanvasScope(Renderer& renderer, PluginCanvasSet& canvases, tagKavoTexture* record);
  ~PluginCanvasScope();
  PluginCanvasScope(const PluginCanvasScope&) = delete;
  PluginCanvasScope& operator=(const PluginCanvasScope&) = delete;

  // The result canvas; empty when `describe` is false.
  CanvasPtr Close(bool describe = true);

 private:
  Renderer& renderer_;
  PluginCanvasSet& canvases_;
  tagKavoTexture* record_;
  bool closed_ = false;
};

// Whatever a request ends with, the record names a texture: when its name is
// still 0 at the end, a transparent-black pool texture of width x height
// (100 for a side below 1) in the format of the surface's active canvas is
// described and reserved. Needs the renderer's GL members (nothing without).
class PluginTextureGuard {
 public:
  // Sets the record's name to 0. `record` may be null.
  PluginTextureGuard(Renderer& renderer, tagKavoTexture* record, int32_t width, int32_t height);
  ~PluginTextureGuard();
  PluginTextureGuard(const PluginTextureGuard&) = delete;
  PluginTextureGuard& operator=(const PluginTextureGuard&) = delete;

 private:
  Renderer& renderer_;
  tagKavoTexture* record_;
  int32_t width_;
  int32_t height_;
  uint32_t internalFormat_;
};

}  // namespace kavo::lumo::lib
