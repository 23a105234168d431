/*
 * Wraps a GL framebuffer object and keeps a shared reference to whatever texture or render buffer
 * is attached at each supported point, so that the attachment lives at least as long as it stays
 * attached. Attach and Detach act on target_, the target last given to Bind or SetTarget, so the
 * framebuffer must be bound there first. A slot holds at most one of the two kinds, and attaching
 * one kind clears the other.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyFrameBuffer.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"

namespace zytl::gl {

ZyFrameBuffer::ZyFrameBuffer() : target_(GL_FRAMEBUFFER) {
  glGenFramebuffers(1, &name_);
  GLCheckRuntimeErrors();
  // The first bind turns the generated name into an actual framebuffer object; a name that was
  // never bound is not one yet.
  glBindFramebuffer(GL_FRAMEBUFFER, name_);
  GLCheckRuntimeErrors();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLCheckRuntimeErrors();
}

ZyFrameBuffer::~ZyFrameBuffer() {
  // The GL object goes first, so the attached textures and render buffers are released only once
  // no framebuffer refers to them.
  if (name_ != 0) glDeleteFramebuffers(1, &name_);
  for (auto& slot : slots_) {
    slot.texture.reset();
    slot.renderBuffer.reset();
  }
}

int ZyFrameBuffer::SlotForAttachment(uint32_t attachment) {
  // Colour attachment enums are consecutive, so GL_COLOR_ATTACHMENT3 maps to slot 3; depth and
  // stencil take the two slots after the colours.
  if (attachment >= GL_COLOR_ATTACHMENT0 && attachment <= GL_COLOR_ATTACHMENT15) {
    return static_cast<int>(attachment - GL_COLOR_ATTACHMENT0);
  }
  if (attachment == GL_DEPTH_ATTACHMENT) return kDepthSlot;
  if (attachment == GL_STENCIL_ATTACHMENT) return kStencilSlot;
  return -1;
}

ZyFrameBuffer::Slot& ZyFrameBuffer::SlotFor(uint32_t attachment) {
  const int index = SlotForAttachment(attachment);
  if (index < 0) throw std::invalid_argument("ZyFrameBuffer: unsupported attachment point");
  return slots_[static_cast<size_t>(index)];
}

const std::shared_ptr<ZyTexture>& ZyFrameBuffer::TextureAt(uint32_t attachment) const {
  // SlotFor is reached through const_cast only to share the lookup and nothing is modified; an
  // unsupported point throws here too.
  return const_cast<ZyFrameBuffer*>(this)->SlotFor(attachment).texture;
}

const std::shared_ptr<ZyRenderBuffer>& ZyFrameBuffer::RenderBufferAt(uint32_t attachment) const {
  return const_cast<ZyFrameBuffer*>(this)->SlotFor(attachment).renderBuffer;
}

void ZyFrameBuffer::Bind(uint32_t target) {
  target_ = target;
  glBindFramebuffer(target, name_);
  GLCheckRuntimeErrors();
}

void ZyFrameBuffer::AttachTexture(const std::shared_ptr<ZyTexture>& texture, uint32_t attachment) {
  if (!texture) throw std::invalid_argument("ZyFrameBuffer: no texture to attach");
  Slot& slot = SlotFor(attachment);
  // Drawing into the texture makes its mipmaps stale, while a read-only binding leaves them valid.
  if (target_ != GL_READ_FRAMEBUFFER) texture->mipmapsValid = false;
  // Only mip level 0 is attached.
  glFramebufferTexture2D(target_, attachment, texture->target, texture->name, 0);
  GLCheckRuntimeErrors();
  slot.texture = texture;
  slot.renderBuffer.reset();
}

void ZyFrameBuffer::AttachRenderBuffer(const std::shared_ptr<ZyRenderBuffer>& renderBuffer, uint32_t attachment) {
  if (!renderBuffer) throw std::invalid_argument("ZyFrameBuffer: no render buffer to attach");
  Slot& slot = SlotFor(attachment);
  // Attaching a render buffer does not touch the texture's mipmap flag.
  glFramebufferRenderbuffer(target_, attachment, GL_RENDERBUFFER, renderBuffer->name);
  GLCheckRuntimeErrors();
  slot.renderBuffer = renderBuffer;
  slot.texture.reset();
}

void ZyFrameBuffer::Detach(uint32_t attachment) {
  Slot& slot = SlotFor(attachment);
  if (slot.texture) {
    // Detaching with name 0 still passes the texture target that the attachment was made with.
    glFramebufferTexture2D(target_, attachment, slot.texture->target, 0, 0);
    GLCheckRuntimeErrors();
    slot.texture.reset();
  } else if (slot.renderBuffer) {
    glFramebufferRenderbuffer(target_, attachment, GL_RENDERBUFFER, 0);
    GLCheckRuntimeErrors();
    slot.renderBuffer.reset();
  }
}

void ZyFrameBuffer::Unbind() {
  glBindFramebuffer(target_, 0);
  GLCheckRuntimeErrors();
  target_ = GL_FRAMEBUFFER;
}

}  // namespace zytl::gl
