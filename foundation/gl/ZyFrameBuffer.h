#pragma once
// GL framebuffer wrapper with 18 attachment slots (colour 0-15, depth,
// stencil) that keep the attached texture or render buffer alive.
#include <array>
#include <cstdint>
#include <memory>

namespace zytl::gl {

class ZyTexture;
class ZyRenderBuffer;

class ZyFrameBuffer {
 public:
  static constexpr int kSlotCount = 18;
  static constexpr int kDepthSlot = 16;
  static constexpr int kStencilSlot = 17;

  // Generates the GL framebuffer, binds it once to GL_FRAMEBUFFER and
  // unbinds it.
  ZyFrameBuffer();
  // Deletes the GL framebuffer and releases what the slots keep.
  ~ZyFrameBuffer();
  ZyFrameBuffer(const ZyFrameBuffer&) = delete;
  ZyFrameBuffer& operator=(const ZyFrameBuffer&) = delete;

  uint32_t Name() const { return name_; }
  uint32_t Target() const { return target_; }
  // Binds the framebuffer to `target` and makes it the current target.
  void Bind(uint32_t target);
  void SetTarget(uint32_t target) { target_ = target; }

  // Attachment points other than GL_COLOR_ATTACHMENT0-15, GL_DEPTH_ATTACHMENT
  // and GL_STENCIL_ATTACHMENT throw std::invalid_argument.
  void AttachTexture(const std::shared_ptr<ZyTexture>& texture, uint32_t attachment);
  void AttachRenderBuffer(const std::shared_ptr<ZyRenderBuffer>& renderBuffer, uint32_t attachment);
  // An empty slot makes no GL call.
  void Detach(uint32_t attachment);
  // glBindFramebuffer(target, 0); the target is GL_FRAMEBUFFER again.
  void Unbind();

  const std::shared_ptr<ZyTexture>& TextureAt(uint32_t attachment) const;
  const std::shared_ptr<ZyRenderBuffer>& RenderBufferAt(uint32_t attachment) const;

  // Slot of an attachment point, or -1.
  static int SlotForAttachment(uint32_t attachment);

 private:
  struct Slot {
    std::shared_ptr<ZyTexture> texture;
    std::shared_ptr<ZyRenderBuffer> renderBuffer;
  };
  Slot& SlotFor(uint32_t attachment);

  uint32_t name_ = 0;
  std::array<Slot, kSlotCount> slots_;
  uint32_t target_;
};

}  // namespace zytl::gl
