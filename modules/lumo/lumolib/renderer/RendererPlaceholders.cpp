// The placeholders of missing media drawn through a temporary project.
#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Placeholders.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"
#include "siblings/project/text/TextTokenList.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using TexturePtr = std::shared_ptr<zytl::gl::ZyTexture>;

// This is the length of the placeholder composition, and it is used as the end frame of each of
// its layers.
constexpr int32_t kPlaceholderFrameCount = 30;
// Text placeholders draw at quality 3 and solid ones at quality 2.
constexpr int32_t kTextPlaceholderQuality = 3;
constexpr int32_t kSolidPlaceholderQuality = 2;
// The text mode is passed to TextLayer::Create, and the message size is the font size of the
// placeholder text.
constexpr int32_t kTextMode = 1;
constexpr int32_t kMessageSize = 20;

kavo::project::KavoColor ColourOf(const PlaceholderColour& c) {
  // The colour's components pass straight through with a false flag.
  return kavo::project::KavoColor(c.r, c.g, c.b, c.a, false);
}

TexturePtr PoolTexture(Renderer& renderer, int32_t width, int32_t height, const void* pixels) {
  // The pool gives an RGBA texture of exactly this size. The pixels are its initial data, and null
  // leaves it unfilled.
  auto texture = renderer.GetResourcePool()->GetTexture(width, height, GL_RGBA, SizeMode_Exact, GL_RGBA,
                                                        GL_UNSIGNED_BYTE, 1, pixels);
  // It throws an out-of-memory GL exception when the pool gives nothing or a texture with name 0,
  // so callers never receive an unusable texture.
  if (!texture || texture->name == 0) throw zytl::gl::ZyGLexception("Could not create a texture", GL_OUT_OF_MEMORY);
  return texture;
}

// What the placeholder shows where nothing was drawn: its own colour, not
// the pool's leftovers.
void FillTexture(const TexturePtr& texture, const PlaceholderColour& colour) {
  const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
  // Level 0 is filled with the colour as floats.
  glClearTexImage(texture->name, 0, GL_RGBA, GL_FLOAT, rgba);
  GLCheckRuntimeErrors();
}

// Without a size there is nothing to draw: one texel of the colour.
TexturePtr OneTexelTexture(Renderer& renderer, const PlaceholderColour& colour) {
  // Components are clamped and rounded. For example, 0.5 gives 0.5 * 255 + 0.5 = 128, and 0.2
  // gives 51.5, which truncates to 51.
  auto byte = [](float v) { return static_cast<uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f); };
  const uint8_t texel[4] = {byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a)};
  return PoolTexture(renderer, 1, 1, texel);
}

struct PlaceholderProject {
  std::shared_ptr<kavo::project::Project> project;
  std::shared_ptr<kavo::project::CompositionAsset> composition;
};

// "Comp 1" of width x height, 30 frames: the message (when given) over a
// solid of `colour`.
PlaceholderProject BuildPlaceholderProject(int32_t width, int32_t height, const std::wstring* message,
                                           const PlaceholderColour& colour) {
  namespace project = kavo::project;
  PlaceholderProject made;
  // A new empty project is made for each placeholder.
  made.project = std::make_shared<project::Project>();
  project::AudioVideoSettings settings;
  settings.SetSize(width, height);
  settings.SetFrameCount(kPlaceholderFrameCount);
  made.composition = project::CompositionAsset::Create(L"Comp 1", settings);
  // The frame count is read back from the composition and used as each layer's end frame, so every
  // layer spans the whole composition.
  const int32_t frames = made.composition->Settings().FrameCount();
  if (message) {
    // The text layer is as wide as the composition and half as tall.
    auto text = project::TextLayer::Create(L"Text 1", width, height / 2, kTextMode);
    text->SetEndFrame(frames);
    project::TextBox& box = *text->Text();
    const auto format =
        box.TextFormat(L"Arial", L"Arial Bold", L"Arial-Bold", kMessageSize, project::KavoColor(1, 1, 1, 1, false), {},
                       1.0f, 1.0f, project::TextTokenFormat::CapitalizationNone, project::TextTokenFormat::ScriptNormal,
                       false, false, 1.0f, 0.0f, 0.0f, project::TextTokenFormat::StrokeLocation{});
    SetPlaceholderMessage(box, *message, format);
    made.composition->AddLayer(text);
  }
  // The solid goes into the project's assets, and a layer over it is added after the optional text
  // layer.
  auto solid = project::SolidAsset::Create(L"Solid 1", ColourOf(colour), width, height, 0.0);
  made.project->Assets().Add(solid);
  auto layer = project::AssetLayer::Create(solid, 0);
  layer->SetEndFrame(frames);
  made.composition->AddLayer(layer);
  return made;
}

// The renderer state a placeholder render changes, put back when it goes.
class PlaceholderScope {
 public:
  // The constructor saves the render pass, the background, a copy of the motion blur renderer and
  // the cache's enabled state. It then sets a transparent black background and turns the cache
  // off.
  explicit PlaceholderScope(Renderer& renderer)
      : renderer_(renderer),
        surface_(*renderer.Surface()),
        renderPass_(renderer.Settings().RenderPass()),
        background_(renderer.Settings().backgroundColor),
        motionBlur_(*renderer.MotionBlur()),
        cache_(renderer.GetCanvasCache().get()),
        cacheEnabled_(cache_ && cache_->IsEnabled()) {
    // The back canvas's logical and pixel sizes are kept for RestoreBackCanvas.
    const Canvas& back = *surface_.BackCanvas();
    backWidth_ = back.Width();
    backHeight_ = back.Height();
    backPixelWidth_ = back.PixelWidth();
    backPixelHeight_ = back.PixelHeight();
    renderer.Settings().backgroundColor = kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false);
    if (cache_) cache_->SetEnabled(false);
  }
  ~PlaceholderScope() {
    // The cache's state is restored only when a cache existed at the start.
    if (cache_) cache_->SetEnabled(cacheEnabled_);
    // The motion blur renderer is put back from the copy taken at the start.
    renderer_.SetMotionBlurRenderer(motionBlur_);
    renderer_.Settings().backgroundColor = background_;
    renderer_.Settings().SetRenderPass(renderPass_);
  }
  PlaceholderScope(const PlaceholderScope&) = delete;
  PlaceholderScope& operator=(const PlaceholderScope&) = delete;

  // Back to the back canvas's size before the render.
  void RestoreBackCanvas(int32_t quality) {
    surface_.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface_.AttachActiveCanvas();
    surface_.PrepareCanvasLike(false, backWidth_, backHeight_, static_cast<int32_t>(backPixelWidth_),
                               static_cast<int32_t>(backPixelHeight_), renderer_.GetResourceManager(), quality);
    // The sizes themselves: the texture behind them may be another now.
    Canvas& back = *surface_.BackCanvas();
    back.SetSize(backWidth_, backHeight_, quality);
    const auto& texture = *back.Texture();
    // The saved pixel sizes are applied only when they fit inside a non-empty texture. For
    // example, 1920 pixels on a 2048-wide texture gives a uExtent of 0.9375.
    if (backPixelWidth_ <= static_cast<uint32_t>(texture.width) &&
        backPixelHeight_ <= static_cast<uint32_t>(texture.height) && texture.width > 0 && texture.height > 0) {
      back.pixelWidth = backPixelWidth_;
      back.pixelHeight = backPixelHeight_;
      back.uExtent = static_cast<float>(backPixelWidth_) / static_cast<float>(texture.width);
      back.vExtent = static_cast<float>(backPixelHeight_) / static_cast<float>(texture.height);
    }
    // The surface is left detached with its frame buffer unbound.
    surface_.Detach(false);
    surface_.FrameBuffer()->Unbind();
  }

 private:
  Renderer& renderer_;
  CanvasSurface& surface_;
  int32_t renderPass_;
  kavo::project::KavoColor background_;
  MotionBlurRenderer motionBlur_;
  CanvasCache* cache_;
  bool cacheEnabled_;
  uint32_t backWidth_ = 0;
  uint32_t backHeight_ = 0;
  uint32_t backPixelWidth_ = 0;
  uint32_t backPixelHeight_ = 0;
};

// The frame drawn alone (the surface's current canvas, its top row first)
// into `texture` turned the right way up for a layer picture, whose bottom
// row comes first as in every canvas.
void CopyFrameInto(Renderer& renderer, const TexturePtr& texture, int32_t width, int32_t height) {
  CanvasSurface& surface = *renderer.Surface();
  const Canvas& frame = *surface.CurrentCanvas();
  // The viewport is set to the frame's pixel size.
  glViewport(0, 0, static_cast<GLsizei>(frame.PixelWidth()), static_cast<GLsizei>(frame.PixelHeight()));
  zytl::gl::ZyFrameBuffer& read = *surface.MultisampleFrameBuffer();
  zytl::gl::ZyFrameBuffer& draw = *surface.FrameBuffer();
  // Both frame buffers are detached and unbound on leaving, even when the error check throws.
  zytl::ScopeExit unbind([&] {
    read.Detach(GL_COLOR_ATTACHMENT0);
    draw.Detach(GL_COLOR_ATTACHMENT0);
    read.Unbind();
    draw.Unbind();
  });
  read.Bind(GL_READ_FRAMEBUFFER);
  read.AttachTexture(frame.Texture(), GL_COLOR_ATTACHMENT0);
  draw.Bind(GL_DRAW_FRAMEBUFFER);
  draw.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  // The destination y runs from height down to 0, which flips the copied width x height region
  // vertically; linear filtering is used.
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  GLCheckRuntimeErrors();
}

// Draws the placeholder project into `texture` (width x height); false when
// nothing was copied (no material, cancelled, no picture).
bool DrawPlaceholder(Renderer& renderer, const TexturePtr& texture, const std::wstring* message, int32_t width,
                     int32_t height, int32_t quality, const PlaceholderColour& colour) {
  const PlaceholderProject placeholder = BuildPlaceholderProject(width, height, message, colour);
  // The scope is made after the project is built and restores the renderer's state when this
  // function returns.
  PlaceholderScope scope(renderer);
  // Each placeholder material gets a new object ID.
  const auto material = std::dynamic_pointer_cast<CompositionLayerMaterial>(CreateCompositionMaterial(
      kavo::project::NewObjectID(), placeholder.composition, placeholder.project,
      placeholder.composition->Settings().FrameRate(), 0, 0, &renderer, renderer.FactoryContext(), NestingChain{}));
  if (!material) return false;
  const int32_t result = RenderCompositionMaterialAlone(material, renderer, quality);
  // The frame is copied only after a successful render, which is result 0.
  if (result == 0) CopyFrameInto(renderer, texture, width, height);
  // The back canvas is put back after both success and failure.
  scope.RestoreBackCanvas(quality);
  return result == 0;
}

void RequireGLMembers(const Renderer& renderer) {
  // It throws a logic_error when the surface or the shader state is missing, before any texture is
  // taken.
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to draw a placeholder with");
}

}  // namespace

void SetPlaceholderMessage(kavo::project::TextBox& box, const std::wstring& message,
                           const std::shared_ptr<kavo::project::TextTokenFormat>& format) {
  namespace project = kavo::project;
  // The box's tokens are cleared, and the message starts with a paragraph token. Each newline
  // starts a new paragraph. For example, "A\nB" gives paragraph, A, paragraph, B.
  project::TextTokenList tokens(box);
  tokens.Clear();
  tokens.Append(project::TextToken::CreateParagraph());
  for (const wchar_t c : message) {
    if (c == L'\n')
      tokens.Append(project::TextToken::CreateParagraph());
    else
      tokens.Append(project::TextToken::CreateCharacter(c, format));
  }
}

void RenderPlaceholderTextAt(Renderer& renderer, TexturePtr& texture, const std::wstring& message, int32_t width,
                             int32_t height) {
  RequireGLMembers(renderer);
  // A non-positive size gives a 1 x 1 texture of the colour without building a project.
  if (width <= 0 || height <= 0) {
    texture = OneTexelTexture(renderer, kTextPlaceholderColour);
    return;
  }
  // The texture starts unfilled. The colour is filled in only when the draw copies nothing.
  texture = PoolTexture(renderer, width, height, nullptr);
  if (!DrawPlaceholder(renderer, texture, &message, width, height, kTextPlaceholderQuality, kTextPlaceholderColour))
    FillTexture(texture, kTextPlaceholderColour);
  renderer.GetResourcePool()->ClearFreeLists();
}

TexturePtr RenderPlaceholderSolidAt(Renderer& renderer, int32_t width, int32_t height) {
  RequireGLMembers(renderer);
  if (width <= 0 || height <= 0) {
    // The one-texel texture also becomes the renderer's placeholder texture, and that stored
    // texture is returned.
    renderer.SetPlaceholderTexture(OneTexelTexture(renderer, kSolidPlaceholderColour));
    return renderer.PlaceholderTexture();
  }
  TexturePtr texture = PoolTexture(renderer, width, height, nullptr);
  // Only a texture that was actually drawn becomes the renderer's placeholder texture.
  if (DrawPlaceholder(renderer, texture, nullptr, width, height, kSolidPlaceholderQuality, kSolidPlaceholderColour)) {
    renderer.SetPlaceholderTexture(texture);
  } else {
    // Shown this time; drawn again at the next request.
    FillTexture(texture, kSolidPlaceholderColour);
  }
  return texture;
}

TexturePtr& Renderer::RenderPlaceholderText(TexturePtr& texture, const std::wstring& message) {
  // The placeholder uses the offline asset size.
  RenderPlaceholderTextAt(*this, texture, message, kavo::project::AbstractAsset::OfflineWidth(),
                          kavo::project::AbstractAsset::OfflineHeight());
  return texture;
}

TexturePtr Renderer::RenderPlaceholderSolid() {
  return RenderPlaceholderSolidAt(*this, kavo::project::AbstractAsset::OfflineWidth(),
                                  kavo::project::AbstractAsset::OfflineHeight());
}

}  // namespace kavo::lumo::lib
