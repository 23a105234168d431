/*
 * Creates, resizes, fills and mipmaps 2D GL textures, and answers the format questions that
 * storage allocation needs. CreateGLTextureObject makes the GL object. The ZyTexture constructor
 * calls it and records the parameters in the inherited ZyTextureImpl fields, which
 * AllocateTextureStorage, Upload and GenerateMipmaps then read and update. Scope guards undo
 * bindings, the unpack alignment or a new object when a check throws. The destructor offers the GL
 * name to a release callback before it deletes anything.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyTexture.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/util/ScopeExit.h"
#include "platform/time/Clock.h"

namespace zytl::gl {
namespace {

// Runs before any GL call: a 0 x 16 size throws with GL_INVALID_VALUE and the text "Invalid
// texture size 0 x 16.".
void RequirePositiveSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) {
    throw ZyGLexception("Invalid texture size " + std::to_string(width) + " x " + std::to_string(height) + ".",
                        GL_INVALID_VALUE);
  }
}

bool IsDepthFormat(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
      return true;
    default:
      return false;
  }
}

bool IsDepthStencilFormat(uint32_t internalFormat) {
  return internalFormat == GL_DEPTH_STENCIL || internalFormat == GL_DEPTH24_STENCIL8 ||
         internalFormat == GL_DEPTH32F_STENCIL8;
}

// Channel count of an integer internal format, 0 for any other.
int IntegerFormatChannels(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_R8I: case GL_R8UI: case GL_R16I: case GL_R16UI: case GL_R32I: case GL_R32UI:
      return 1;
    case GL_RG8I: case GL_RG8UI: case GL_RG16I: case GL_RG16UI: case GL_RG32I: case GL_RG32UI:
      return 2;
    case GL_RGB8I: case GL_RGB8UI: case GL_RGB16I: case GL_RGB16UI: case GL_RGB32I: case GL_RGB32UI:
      return 3;
    case GL_RGBA8I: case GL_RGBA8UI: case GL_RGBA16I: case GL_RGBA16UI: case GL_RGBA32I: case GL_RGBA32UI:
    case GL_RGB10_A2UI:
      return 4;
    default:
      return 0;
  }
}

// The first caller's answer is cached for the whole process, so it reflects the context that was
// current at that call; std::call_once runs the query only once even when threads arrive together.
bool AnisotropyAvailable() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] { available = HasAnisotropicFiltering(); });
  return available;
}

}  // namespace

// Picks the largest of 8, 4, 2 and 1 that divides the row length: 12 bytes give 4, 6 give 2 and 7
// give 1. A zero or negative length keeps 4.
int32_t SetUnpackAlignment(int32_t rowByteCount) {
  int32_t alignment = 4;
  if (rowByteCount > 0) {
    if (rowByteCount % 8 == 0) alignment = 8;
    else if (rowByteCount % 4 == 0) alignment = 4;
    else if (rowByteCount % 2 == 0) alignment = 2;
    else alignment = 1;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  GLCheckRuntimeErrors();
  return alignment;
}

// Allocating with null data still needs a pixel format that GL accepts for the internal format.
// Depth, depth-stencil and stencil formats get their own. Integer formats get the *_INTEGER format
// of their channel count, so GL_RG16UI gives GL_RG_INTEGER. All other formats get GL_LUMINANCE.
uint32_t StorageDataFormat(uint32_t internalFormat) {
  if (IsDepthFormat(internalFormat)) return GL_DEPTH_COMPONENT;
  if (IsDepthStencilFormat(internalFormat)) return GL_DEPTH_STENCIL;
  if (internalFormat == GL_STENCIL_INDEX8) return GL_STENCIL_INDEX;
  switch (IntegerFormatChannels(internalFormat)) {
    case 1: return GL_RED_INTEGER;
    case 2: return GL_RG_INTEGER;
    case 3: return GL_RGB_INTEGER;
    case 4: return GL_RGBA_INTEGER;
    default: return GL_LUMINANCE;
  }
}

// Only depth-stencil formats need a packed type; every other format uses unsigned bytes.
uint32_t StorageDataType(uint32_t internalFormat) {
  if (internalFormat == GL_DEPTH32F_STENCIL8) return GL_FLOAT_32_UNSIGNED_INT_24_8_REV;
  if (IsDepthStencilFormat(internalFormat)) return GL_UNSIGNED_INT_24_8;
  return GL_UNSIGNED_BYTE;
}

// Errors pending from earlier calls are drained first, so the checks below see only this
// function's own errors. On success the texture is left unbound, wrapped with GL_CLAMP and
// filtered with `filter`, and the unpack alignment is back at 4.
uint32_t CreateGLTextureObject(uint32_t target, uint32_t internalFormat, int32_t width, int32_t height,
                               int32_t format, uint32_t type, int32_t rowByteCount, const void* pixels,
                               uint32_t filter) {
  RequirePositiveSize(width, height);
  DrainPendingGLErrors("texture allocation");
  GLuint name = 0;
  // Whichever check throws: no texture left behind, nothing left bound.
  ScopeExit undo([&] {
    glBindTexture(target, 0);
    if (name != 0) glDeleteTextures(1, &name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  });
  SetUnpackAlignment(rowByteCount);
  glGenTextures(1, &name);
  GLCheckRuntimeErrors();
  glBindTexture(target, name);
  GLCheckRuntimeErrors();
  // Mesa keeps a texture in the channel order of the pixels that made it,
  // and its 8-bit fast path (llvmpipe) swaps red and blue when a texture kept
  // as BGRA is drawn into another kept as BGRA through a program that tells
  // the channels apart (a premultiply, say): storage is made in RGBA order
  // whatever order the caller's pixels come in, and those are sent after.
  const bool reversed = format == GL_BGRA || format == GL_BGR;
  // Example: GL_BGRA pixels are not sent with glTexImage2D. Storage is made as GL_RGBA with
  // unsigned bytes and no data, and glTexSubImage2D then sends the pixels in their own format and
  // type.
  const GLenum storageFormat = format == GL_BGRA ? GL_RGBA : format == GL_BGR ? GL_RGB : static_cast<GLenum>(format);
  glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, storageFormat,
               reversed ? GL_UNSIGNED_BYTE : type, reversed ? nullptr : pixels);
  ThrowGLError();  // an allocation failure is never ignored
  if (reversed && pixels) {
    glTexSubImage2D(target, 0, 0, 0, width, height, static_cast<GLenum>(format), type, pixels);
    ThrowGLError();
  }
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
  GLCheckRuntimeErrors();
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
  GLCheckRuntimeErrors();
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  GLCheckRuntimeErrors();
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  GLCheckRuntimeErrors();
  // The normal path does the guard's unbind and alignment reset by hand. A throw from these last
  // checks still deletes the name through undo.
  glBindTexture(target, 0);
  GLCheckRuntimeErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  undo.Dismiss();
  return name;
}

// Contexts whose major version is above 2 list extensions by index. Other contexts, and version
// strings that cannot be parsed, take the single space-separated string.
bool HasAnisotropicFiltering() {
  static const char kName[] = "GL_EXT_texture_filter_anisotropic";
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  int minor = 0;
  char separator = 0;
  if (version != nullptr && std::sscanf(version, "%d%c%d", &major, &separator, &minor) >= 1 && major > 2) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (extension != nullptr && std::strcmp(extension, kName) == 0) return true;
    }
    return false;
  }
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions == nullptr) return false;
  const std::string all(extensions);
  size_t start = 0;
  // Whole tokens are compared, so a longer name that starts with kName never matches. The `<=`
  // lets the last token, which has no trailing space, be checked: "GL_A GL_B" gives the tokens
  // [0,4) and [5,9), then start becomes 10 and the loop stops.
  while (start <= all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    if (end - start == sizeof(kName) - 1 && all.compare(start, end - start, kName) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Example: 256 x 128 of GL_RGBA16F is 262144 bytes, multiplied by the coverage sample count when a
// multisample mode is set. Formats not listed give 0.
uint32_t ResourceByteSize(int32_t width, int32_t height, uint32_t internalFormat, uint32_t multisampleMode) {
  uint32_t bytesPerTexel = 0;
  switch (internalFormat) {
    case GL_RGBA:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH_COMPONENT32F:
      bytesPerTexel = 4;
      break;
    case GL_RGBA32F:
      bytesPerTexel = 16;
      break;
    case GL_RGBA16F:
      bytesPerTexel = 8;
      break;
    default:
      return 0;
  }
  uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * bytesPerTexel;
  if (multisampleMode != 0) size *= CoverageSamplesForMode(multisampleMode);
  return size;
}

ZyTexture::ZyTexture(uint32_t internalFormat_, int32_t width_, int32_t height_, int32_t format_, uint32_t type_,
                     int32_t rowByteCount, const void* pixels, uint32_t filter_) {
  // If this throws, no GL object remains. After this point, undo deletes the name if a later check
  // throws.
  name = CreateGLTextureObject(GL_TEXTURE_2D, internalFormat_, width_, height_, format_, type_, rowByteCount, pixels,
                               filter_);
  // No destructor runs for a constructor that throws.
  ScopeExit undo([this] {
    glDeleteTextures(1, &name);
    name = 0;
  });
  target = GL_TEXTURE_2D;
  internalFormat = internalFormat_;
  width = width_;
  height = height_;
  format = format_;
  type = type_;
  filter = filter_;
  contentWidth = width_;
  contentHeight = height_;
  // Only the driver's maximum is read here; no anisotropy parameter is set on the texture.
  if (AnisotropyAvailable()) {
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
    GLCheckRuntimeErrors();
  }
  undo.Dismiss();
}

// The callback runs first and at most once. If it sets name to 0, both the texture and its fence
// are left to it.
ZyTexture::~ZyTexture() {
  if (releaseCallback_) {
    releaseCallback_(name, this);
    releaseCallback_ = nullptr;
  }
  if (name != 0) {
    glDeleteTextures(1, &name);
    if (fence != nullptr) glDeleteSync(fence);
    name = 0;
    fence = nullptr;
  }
}

// shared_ptr deletes with plain delete, so `texture` must come from new and have no other owner.
// The destructor and the release callback run when the last copy goes.
std::shared_ptr<ZyTexture> ZyTexture::MakeShared(ZyTexture* texture) {
  // When the control block cannot be made, shared_ptr deletes the texture.
  return std::shared_ptr<ZyTexture>(texture);
}

namespace {

// Unit 0 with 2D texturing on and `name` bound, each call checked.
void BindOnUnitZero(uint32_t name) {
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
  glEnable(GL_TEXTURE_2D);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_2D, name);
  GLCheckRuntimeErrors();
}

}  // namespace

// Calling (100, 50, 0) on a 100 x 50 texture returns at once. Calling (200, 50, 0) reallocates
// with the stored format and discards the previous contents of level 0.
void ZyTexture::AllocateTextureStorage(int32_t newWidth, int32_t newHeight, uint32_t newInternalFormat) {
  if (newWidth == width && newHeight == height && (newInternalFormat == 0 || newInternalFormat == internalFormat)) {
    return;
  }
  RequirePositiveSize(newWidth, newHeight);
  const uint32_t useFormat = newInternalFormat != 0 ? newInternalFormat : internalFormat;
  // An error left pending by earlier calls must not be taken for a failure
  // of this allocation.
  DrainPendingGLErrors("texture storage allocation");
  ScopeExit unbind([] {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  });
  BindOnUnitZero(name);
  // The data pointer is null, so only storage is allocated, using a format and type that GL
  // accepts for useFormat.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(useFormat), newWidth, newHeight, 0, StorageDataFormat(useFormat),
               StorageDataType(useFormat), nullptr);
  // Checked whatever the switch says: the record must never claim storage
  // that GL did not allocate.
  ThrowGLError();
  internalFormat = useFormat;
  width = newWidth;
  height = newHeight;
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
  glDisable(GL_TEXTURE_2D);
  // The guard is dismissed after the manual unbind, so the final check can throw without unbinding
  // twice.
  unbind.Dismiss();
  GLCheckRuntimeErrors();
}

void ZyTexture::Upload(int32_t uploadWidth, int32_t uploadHeight, int32_t uploadFormat, uint32_t uploadType,
                       const void* pixels) {
  // Storage grows to exactly the upload size: a 256 x 64 texture given a 128 x 128 upload becomes
  // 128 x 128 and loses its old contents.
  if (width < uploadWidth || height < uploadHeight) AllocateTextureStorage(uploadWidth, uploadHeight, 0);
  ScopeExit unbind([] {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  });
  BindOnUnitZero(name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, uploadWidth, uploadHeight, static_cast<GLenum>(uploadFormat), uploadType,
                  pixels);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
  glDisable(GL_TEXTURE_2D);
  unbind.Dismiss();
  GLCheckRuntimeErrors();
}

void ZyTexture::GenerateMipmaps() {
  if (hasMipmaps && mipmapsValid) return;
  GLCheckRuntimeErrors();
  GLint savedUnit = GL_TEXTURE0;
  // These are saved so the caller's state comes back at the end. The binding is read after
  // switching to unit 0, so it is unit 0's binding that gets restored.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
  glActiveTexture(GL_TEXTURE0);
  GLint savedBinding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedBinding);

  // Both values stay at -1 when the queries fail, so attached is false when no framebuffer object
  // is bound.
  GLint attachedName = -1;
  GLint attachedType = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attachedName);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &attachedType);
  const bool attached = attachedType == GL_TEXTURE && static_cast<GLuint>(attachedName) == name;
  // The queries raise an error when no framebuffer object is bound.
  for (int i = 0; i < 21 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // An attached texture is detached while its mipmaps are generated and reattached at level 0
  // afterwards.
  if (attached) glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
  GLCheckRuntimeErrors();
  for (int i = 0; i < 101 && glGetError() != GL_NO_ERROR; ++i) {
  }

  glBindTexture(GL_TEXTURE_2D, name);
  GLint wrapS = 0, wrapT = 0, baseLevel = 0, maxLevel = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  // Generation runs with edge clamping over the levels from 0 upward. The saved wrap and level
  // limits are restored afterwards, so only the mipmap contents change.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  glGenerateMipmap(GL_TEXTURE_2D);
  GLCheckRuntimeErrors();
  hasMipmaps = true;
  mipmapsValid = true;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, baseLevel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedBinding));
  glActiveTexture(static_cast<GLenum>(savedUnit));
  GLCheckRuntimeErrors();

  if (attached) glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, 0);
  GLCheckRuntimeErrors();
}

// A null fence returns at once. Otherwise glWaitSync queues a wait on the GPU, and the calling
// thread does not block.
void ZyTexture::WaitFence() {
  if (fence == nullptr) return;
  GLCheckRuntimeErrors();
  glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
  glDeleteSync(fence);
  GLCheckRuntimeErrors();
  fence = nullptr;
}

// The old fence is waited for first, so a record never holds two. The new fence signals once every
// command this context has issued so far completes.
void ZyTexture::RenewFence() {
  WaitFence();
  fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  GLCheckRuntimeErrors();
  ownerThread = kavo::platform::CurrentThreadId();
}

// 64 x 64 of GL_RGBA gives 16384 bytes. Formats not listed, GL_DEPTH24_STENCIL8 among them, give
// 0, and no sample count is applied.
uint32_t ZyTexture::ByteSize() const {
  uint32_t bytesPerTexel = 0;
  switch (internalFormat) {
    case GL_RGBA:
    case GL_DEPTH_COMPONENT32F:
      bytesPerTexel = 4;
      break;
    case GL_RGBA16F:
      bytesPerTexel = 8;
      break;
    case GL_RGBA32F:
      bytesPerTexel = 16;
      break;
    default:
      return 0;
  }
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * bytesPerTexel;
}

}  // namespace zytl::gl
