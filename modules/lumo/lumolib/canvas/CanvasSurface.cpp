/*
 * Implements the surface's framebuffer attachment, canvas swaps, override handling and canvas
 * preparation. The back canvas's texture is kept at colour attachment 0 of frameBuffer_, and the
 * active canvas (override_ when set, else current_) is bound on texture unit 0. Most methods first
 * unbind the old read texture, then change the slots by exchanging canvas contents rather than
 * pointers, then rebind and reattach so GL and the slots agree again. Prepare makes any
 * replacement canvases before touching a slot. IsCanvasTextureBound and IsBackCanvasAttached ask
 * GL instead of relying on recorded state.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/CanvasSurface.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasGLSteps.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;

namespace {

// Material kinds whose saved picture is copied rather than restored.
constexpr int32_t kMaterialKind3DEffectLayer = 0;
constexpr int32_t kMaterialKindTextBox = 9;
constexpr int32_t kMaterialKindModel3D = 12;

using canvas_steps::RequireCanvas;
using canvas_steps::UnbindTarget;

// Selects unit 0, where the active canvas texture lives, so the unbind or bind that follows hits
// that unit and not whichever unit a blend draw left selected.
void ActiveTextureUnit0() { canvas_steps::SelectUnit(GL_TEXTURE0); }

// Clamps an unsigned size into the int32 range so it cannot wrap negative: 3000000000 becomes
// 2147483647, while 1920 stays 1920.
int32_t ToInt(uint32_t value) {
  return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::shared_ptr<ZyFrameBuffer> MakeFrameBuffer() { return std::make_shared<ZyFrameBuffer>(); }

CanvasSurface::CanvasSurface(std::shared_ptr<ResourceManager> resources, CanvasPtr current, CanvasPtr back,
                             std::shared_ptr<ZyFrameBuffer> frameBuffer,
                             std::shared_ptr<ZyFrameBuffer> multisampleFrameBuffer, int32_t bitsPerChannel)
    : resources_(std::move(resources)),
      current_(std::move(current)),
      back_(std::move(back)),
      frameBuffer_(std::move(frameBuffer)),
      multisampleFrameBuffer_(std::move(multisampleFrameBuffer)),
      bitsPerChannel_(bitsPerChannel) {
  // Called only for its check: an unsupported bit-depth code throws here, before any other
  // argument is examined. The returned format is discarded.
  InternalFormatForBitsPerChannel(bitsPerChannel);
  RequireCanvas(current_);
  RequireCanvas(back_);
  // The two slots must be distinct objects, because passes read one texture and write the other
  // and SwapContents exchanges between them.
  if (current_ == back_) throw std::invalid_argument("CanvasSurface: current and back must be two canvases");
  if (!frameBuffer_ || !multisampleFrameBuffer_) throw std::invalid_argument("CanvasSurface: no framebuffer given");
}

void CanvasSurface::SetBitsPerChannel(int32_t bitsPerChannel) {
  // Validated first, so a refused code leaves bitsPerChannel_ unchanged.
  InternalFormatForBitsPerChannel(bitsPerChannel);
  bitsPerChannel_ = bitsPerChannel;
}

void CanvasSurface::Bind() {
  // Bound before attaching, since AttachActiveCanvas checks and changes the attachments of the
  // bound framebuffer.
  frameBuffer_->Bind(GL_FRAMEBUFFER);
  AttachActiveCanvas();
}

void CanvasSurface::Unbind(bool rebind) {
  // Detach runs while the framebuffer is still bound, so the attachment it empties is this
  // framebuffer's. Only then is framebuffer 0 restored.
  Detach(rebind);
  frameBuffer_->Unbind();
}

void CanvasSurface::AttachActiveCanvas() {
  // Already attached, it stays: a detach and attach again would end a
  // software rasteriser's batch of draws into it.
  const bool attached = IsBackCanvasAttached();
  // Emptied first so the back texture replaces whatever was at the slot.
  if (!attached) frameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
  ActiveTextureUnit0();
  ActiveCanvas()->BindTexture();
  if (!attached) {
    frameBuffer_->AttachTexture(back_->texture, GL_COLOR_ATTACHMENT0);
  } else if (frameBuffer_->Target() != GL_READ_FRAMEBUFFER) {
    // The back texture was already attached and the binding is for drawing, so the coming draw
    // changes its pixels and its mipmaps are marked stale. A read-only binding leaves them valid.
    back_->texture->mipmapsValid = false;
  }
}

bool CanvasSurface::IsBackCanvasAttached() const {
  const std::shared_ptr<zytl::gl::ZyTexture>& texture = back_->texture;
  // The cheap record check comes first; GL is queried only when the record already agrees.
  if (!texture || frameBuffer_->TextureAt(GL_COLOR_ATTACHMENT0) != texture) return false;
  // GL is asked too: plug-in adapters detach from whatever framebuffer is
  // bound without telling the surface.
  const GLenum target = frameBuffer_->Target();
  GLint bound = 0;
  // Asks for the binding of the target the framebuffer was bound on. A GL_FRAMEBUFFER bind counts
  // as the draw binding.
  glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // Zero is the default framebuffer, so nothing of this surface can be attached there.
  if (bound == 0 || static_cast<GLuint>(bound) != frameBuffer_->Name()) return false;
  GLint type = GL_NONE, name = 0, level = -1;
  glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  // A renderbuffer or an empty slot fails; the name and level queries below are only meaningful
  // for a texture attachment.
  if (type != GL_TEXTURE) return false;
  glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
  // Both the GL name and mip level 0 must match. The same texture attached at another level would
  // receive writes the canvas does not read.
  return static_cast<GLuint>(name) == texture->name && level == 0;
}

void CanvasSurface::Detach(bool rebind) {
  ActiveTextureUnit0();
  // Unbinds the active canvas's target, which is the override's when one is set.
  UnbindTarget(ActiveCanvas()->TextureTarget());
  if (rebind) {
    GLint bound = -1;
    // GL_FRAMEBUFFER_BINDING reports the draw binding. Binding only when it differs avoids a
    // redundant bind.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLCheckRuntimeErrors();
    if (bound != static_cast<GLint>(frameBuffer_->Name())) frameBuffer_->Bind(GL_FRAMEBUFFER);
  }
  // Done last, after the optional rebind has made this framebuffer the bound one.
  frameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
}

void CanvasSurface::SwapCanvases() {
  ActiveTextureUnit0();
  // The override is the texture actually on unit 0, so it is the one unbound. It is dropped
  // because after the swap current_ holds the picture just drawn.
  if (override_) {
    UnbindTarget(override_->TextureTarget());
    override_.reset();
  } else {
    UnbindTarget(current_->TextureTarget());
  }
  // Exchanges contents, not pointers: current_ and back_ keep their objects while their textures
  // trade places.
  current_->SwapContents(*back_);
  frameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
  current_->BindTexture();
  // back_ now holds the previous current texture, which becomes the new draw target.
  frameBuffer_->AttachTexture(back_->texture, GL_COLOR_ATTACHMENT0);
}

void CanvasSurface::SwapWithCanvas(CanvasPtr canvas) {
  RequireCanvas(canvas);
  current_->SwapContents(*canvas);
  // There is no unbind here; callers such as Prepare unbind the old texture first. The bind uses
  // whichever unit is selected.
  current_->BindTexture();
}

void CanvasSurface::SwapActiveCanvas(CanvasPtr canvas) {
  RequireCanvas(canvas);
  // With an override set, the exchange is with the override and current_ is left as it was. Either
  // way current_ ends bound.
  if (override_) {
    override_->SwapContents(*canvas);
    override_.reset();
  } else {
    current_->SwapContents(*canvas);
  }
  current_->BindTexture();
}

void CanvasSurface::AttachCanvas(CanvasPtr canvas) {
  RequireCanvas(canvas);
  // Attached before the exchange, so the attached texture is the canvas's old one, which
  // SwapContents then hands to back_; back_ and attachment 0 agree again. Calling it a second time
  // trades them back and reattaches the original back texture.
  frameBuffer_->AttachTexture(canvas->texture, GL_COLOR_ATTACHMENT0);
  canvas->SwapContents(*back_);
}

void CanvasSurface::SetOverrideCanvas(CanvasPtr canvas) {
  RequireCanvas(canvas);
  override_ = std::move(canvas);
  ActiveTextureUnit0();
  // Current's texture is unbound from unit 0 before the override takes its place.
  UnbindTarget(current_->TextureTarget());
  override_->BindTexture();
}

void CanvasSurface::SetOverrideCanvasAndBind(CanvasPtr canvas) {
  RequireCanvas(canvas);
  override_ = std::move(canvas);
  ActiveTextureUnit0();
  // Unlike SetOverrideCanvas, current_'s texture is not unbound first. Binding the override
  // replaces it only when both use the same target.
  override_->BindTexture();
}

void CanvasSurface::ClearOverrideCanvas() { override_.reset(); }

void CanvasSurface::RestoreOverrideCanvas(CanvasPtr saved) {
  RequireCanvas(saved);
  if (override_) {
    // The same texture name means the override is already restored, so nothing is rebound.
    if (override_->TextureName() == saved->TextureName()) return;
    override_ = std::move(saved);
    ActiveTextureUnit0();
    override_->BindTexture();
    return;
  }
  // With no override, the full set is done, which also unbinds current_.
  SetOverrideCanvas(std::move(saved));
}

void CanvasSurface::CopyIntoCanvas(CanvasPtr saved, int32_t materialKind, uint32_t width, uint32_t height,
                                   Renderer& renderer) {
  RequireCanvas(saved);
  // Only these three kinds copy pixels; every other kind reuses `saved` as the override.
  if (materialKind != kMaterialKind3DEffectLayer && materialKind != kMaterialKindTextBox &&
      materialKind != kMaterialKindModel3D) {
    RestoreOverrideCanvas(std::move(saved));
    return;
  }
  const int32_t quality = renderer.Settings().qualityIndex;
  QualityFactor(quality);  // refused before anything changes
  // Grows the active and back textures to at least width x height (clamped to int32) in the back
  // texture's format, without keeping the old picture.
  PrepareCanvasLike(false, width, height, ToInt(width), ToInt(height), renderer.GetResourceManager(), quality);
  // After preparation current_ is the copy target, so any override still set is dropped and
  // current_ is rebound.
  if (override_) {
    override_.reset();
    current_->BindTexture();
  }
  // CopyFromCanvas is given both framebuffers to use itself, so the surface framebuffer is first
  // detached and unbound.
  Detach(false);
  frameBuffer_->Unbind();
  current_->CopyFromCanvas(*saved, *frameBuffer_, *multisampleFrameBuffer_, quality);
  // Afterwards the bound state is restored with the back texture attached.
  frameBuffer_->Bind(GL_FRAMEBUFFER);
  AttachActiveCanvas();
}

void CanvasSurface::PrepareBackCanvas(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                                      int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources,
                                      int32_t quality) {
  // The code is checked before the surface changes.
  const uint32_t format = InternalFormatForBitsPerChannel(bitsPerChannel_);
  // Larger: a texture bigger than requested in either dimension is replaced by one of exactly the
  // requested size. Against 1024x1024, a 2048x1024 texture is replaced and a 512x512 one is kept.
  Prepare(Replace::Larger, format, SizeMode_Exact, keepOld, width, height, textureWidth, textureHeight, resources,
          quality);
}

void CanvasSurface::PrepareCanvasLike(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                                      int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources,
                                      int32_t quality) {
  // Smaller: only a texture too small in either dimension is replaced. Against an 800x600 request,
  // 1024x512 is replaced because 512 < 600, and 1024x1024 is kept.
  Prepare(Replace::Smaller, back_->texture->internalFormat, SizeMode_AtLeast, keepOld, width, height, textureWidth,
          textureHeight, resources, quality);
}

void CanvasSurface::PrepareExactCanvas(bool keepOld, uint32_t width, uint32_t height, int32_t textureWidth,
                                       int32_t textureHeight, const std::shared_ptr<ResourceManager>& resources,
                                       int32_t quality) {
  // OtherSize: any mismatch is replaced, so against 1000x1000 both 1024x1024 and 512x512 are.
  Prepare(Replace::OtherSize, back_->texture->internalFormat, SizeMode_ExactAtLeastMinimum, keepOld, width, height,
          textureWidth, textureHeight, resources, quality);
}

void CanvasSurface::Prepare(Replace when, uint32_t internalFormat, int32_t sizePolicy, bool keepOld, uint32_t width,
                            uint32_t height, int32_t textureWidth, int32_t textureHeight,
                            const std::shared_ptr<ResourceManager>& resources, int32_t quality) {
  // The quality index is checked first, so a bad index throws before any canvas is made.
  QualityFactor(quality);
  auto replaced = [&](const Canvas& canvas) {
    const int32_t w = canvas.texture->width;
    const int32_t h = canvas.texture->height;
    switch (when) {
      case Replace::Larger:
        return w > textureWidth || h > textureHeight;
      case Replace::Smaller:
        return w < textureWidth || h < textureHeight;
      case Replace::OtherSize:
        return w != textureWidth || h != textureHeight;
    }
    // Unreachable for the three enum values. It gives the lambda a return on every path.
    return false;
  };
  // New canvases are made before the surface changes, so a pool that
  // refuses leaves the surface (and the texture bindings) as they were.
  auto makeCanvas = [&]() {
    // Null resources gives MakePooledCanvas a null pool.
    ResourcePool* pool = resources ? resources->Pool().get() : nullptr;
    CanvasPtr made =
        MakePooledCanvas(pool, textureWidth, textureHeight, internalFormat, sizePolicy, GL_RGBA, GL_UNSIGNED_BYTE);
    // The logical size is width x height inside a texture that may be larger.
    made->SetSize(width, height, quality);
    return made;
  };
  // The active and back canvases are judged separately. When both need replacing, two canvases are
  // made, both before any slot changes.
  CanvasPtr newActive = replaced(*ActiveCanvas()) ? makeCanvas() : nullptr;
  CanvasPtr newBack = replaced(*back_) ? makeCanvas() : nullptr;

  if (newActive) {
    // The old active texture is unbound on the currently selected unit before the exchange.
    UnbindTarget(ActiveCanvas()->TextureTarget());
    // The override is dropped so SwapWithCanvas exchanges with current_, not the override. The old
    // override is held so it can be restored.
    CanvasPtr oldOverride = std::move(override_);
    override_.reset();
    SwapWithCanvas(newActive);  // newActive now holds the old current picture
    if (keepOld) {
      // With keepOld, an old override stays the override. Otherwise newActive, which now holds the
      // old current picture, takes that role, so passes still read the previous image while
      // current_ has the new texture.
      override_ = oldOverride ? std::move(oldOverride) : std::move(newActive);
      ActiveTextureUnit0();
      UnbindTarget(current_->TextureTarget());
      override_->BindTexture();
    }
  }
  if (newBack) {
    UnbindTarget(ActiveCanvas()->TextureTarget());
    // Puts the new texture at attachment 0 and moves it into back_; newBack keeps the old back
    // texture.
    AttachCanvas(newBack);
    // Rebinds the read texture that was unbound just before.
    ActiveCanvas()->BindTexture();
  }
}

bool CanvasSurface::IsCanvasTextureBound() const {
  // The selected unit is saved because the checks below switch units and must restore it.
  GLint savedUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
  GLCheckRuntimeErrors();
  // Bindings are per unit, so the unit is selected before reading its 2D, rectangle and cube map
  // bindings.
  auto bindingsOf = [](GLenum unit, GLint (&names)[3]) {
    glActiveTexture(unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &names[0]);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &names[1]);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &names[2]);
    GLCheckRuntimeErrors();
  };
  auto holds = [](const GLint (&names)[3], uint32_t name) {
    // Name 0 never matches, so a canvas whose texture has no GL name never counts as bound.
    return name != 0 && std::find(std::begin(names), std::end(names), static_cast<GLint>(name)) != std::end(names);
  };

  bool unitsPass = true;
  GLint names[3] = {0, 0, 0};
  bindingsOf(GL_TEXTURE0, names);
  // Unit 0 must hold the current or override texture on one of the three targets.
  unitsPass = holds(names, current_->TextureName()) || (override_ && holds(names, override_->TextureName()));
  if (unitsPass) {
    // A stray binding on one or two targets of a unit is tolerated: the
    // only caller re-binds the surface when this fails.
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    GLCheckRuntimeErrors();
    // At most 16 units are checked, or fewer when GL reports fewer.
    const GLint units = std::min<GLint>(maxUnits, 16);
    for (GLint unit = 1; unit < units && unitsPass; ++unit) {
      bindingsOf(GL_TEXTURE0 + static_cast<GLenum>(unit), names);
      // Only a unit with all three targets bound fails. For example, 2D and cube map bound with
      // rectangle empty passes.
      if (names[0] != 0 && names[1] != 0 && names[2] != 0) unitsPass = false;
    }
  }
  // A query leaves the selected unit as it found it, whatever it answers.
  glActiveTexture(static_cast<GLenum>(savedUnit));
  GLCheckRuntimeErrors();
  if (!unitsPass) return false;

  GLint framebuffer = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  GLCheckRuntimeErrors();
  // The bound draw framebuffer must be this surface's.
  if (framebuffer != static_cast<GLint>(frameBuffer_->Name())) return false;

  auto attached = [](GLenum attachment) {
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLCheckRuntimeErrors();
    return name;
  };
  // Attachment 0 must be the back texture.
  if (attached(GL_COLOR_ATTACHMENT0) != static_cast<GLint>(back_->TextureName())) return false;
  GLint drawBuffers = 0;
  GLint colorAttachments = 0;
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &colorAttachments);
  GLCheckRuntimeErrors();
  // Further colour attachments, up to the smaller of the two limits, must be empty. With 8 draw
  // buffers and 8 attachments, slots 1 to 7 are checked.
  const GLint colours = std::min(drawBuffers, colorAttachments);
  for (GLint i = 1; i < colours; ++i) {
    if (attached(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i)) != 0) return false;
  }
  // The depth and stencil attachments must be empty as well.
  return attached(GL_DEPTH_ATTACHMENT) == 0 && attached(GL_STENCIL_ATTACHMENT) == 0;
}

}  // namespace kavo::lumo::lib
