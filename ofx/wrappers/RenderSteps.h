#pragma once
// The GL and image steps the OpenFX 2D and transition renders share: the
// framebuffer attachment and texture units the host expects around calls
// into a plug-in, the copy of a picture into the target, the clip an
// identity answer names and the check for writes outside CPU images.
#include <memory>
#include <string>
#include <vector>

#include "kavo/KavoRenderRecords.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/properties/Enumerations.h"

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::pendrel::OFX {

class AbstractContextPair;
class ClipInstance;
class OpenGLContext;
class ImageInstance;
class PluginContextInstance;
struct ClipImageRequest;

namespace renderstep {

// Colour attachment 0 of the bound framebuffer.
void AttachTarget(const tagKavoTexture& target);
void Detach();
// Unit 0 with 2D texturing on and `source` bound: what the host expects
// after a call into an effect.
void BindSource(const tagKavoTexture& source);
// Unit 0 with 2D texturing off and nothing bound.
void UnbindTexturing();
// The same on unit 1, then on unit 0 (left selected).
void UnbindBothUnits();
void FlushAndFinish();
// True when making `context` current would change nothing: it is current on
// this thread with the same surfaces and has no framebuffer of its own to
// bind.
bool IsCurrentAsIs(const OpenGLContext& context);
bool IsAborted(const lumo::lib::Renderer* renderer);

// The host context's framebuffer for the call: the one bound, or one of
// our own while the host has none bound (its attachments are ours then):
// the pair's, when given, else one made for the call.
class HostFramebuffer {
 public:
  explicit HostFramebuffer(AbstractContextPair* pair = nullptr);
  // Called with the host context current.
  void Release();
  bool Owned() const { return own_ != 0; }
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

 private:
  unsigned int own_ = 0;
  bool kept_ = false;  // the pair's: unbound, not deleted
};

// Draws `texture` over the target, in the pair's host context (made current).
void CopyIntoTarget(AbstractContextPair& pair, const tagKavoTexture& texture, const tagKavoTexture& target,
                    const float* clipMatrix, int width, int height);

// `texture`, a picture of the effect's layer, into a target of `width` x
// `height` units that grew beside the layer by `placement`: at the layer's
// own place, unscaled, transparent around it; as CopyIntoTarget without
// growth (or for a placement of another size).
void CopyPlacedIntoTarget(AbstractContextPair& pair, const tagKavoTexture& texture, const tagKavoTexture& target,
                          const float* clipMatrix, int width, int height,
                          const PluginContextInstance::OutputPlacement& placement);

// The clip an identity answer names: that name, else the first input the
// effect's own layer feeds; null for an empty name.
std::shared_ptr<ClipInstance> IdentityClip(PluginContextInstance& ofx, const std::string& name);

// The identity copy: the image of the clip named `clipName` at
// `identityTime` (see IdentityClip), else `fallback`, placed in the
// request's output texture in the host context (CopyPlacedIntoTarget).
void CopyIdentity(AbstractContextPair& pair, PluginContextInstance& ofx, const ClipImageRequest& request,
                  const std::string& clipName, double identityTime, const tagKavoTexture& fallback);

// Releases CPU images the plug-in left out, so that writes outside them are
// known before the images go; true when one was found.
bool AnyWriteOutside(const std::vector<std::shared_ptr<ImageInstance>>& images);

// After the render action: lets the images go (one line for a write outside
// them) and, when the plug-in failed or wrote outside, puts `fallback` in the
// target, placed as `placement` says (CopyPlacedIntoTarget), whatever the
// plug-in left being no picture. True when it did.
bool SettleRender(bool rendered, const std::string& pluginId, std::vector<std::shared_ptr<ImageInstance>>& images,
                  AbstractContextPair& pair, const tagKavoTexture& fallback, const tagKavoTexture& target,
                  const float* clipMatrix, int width, int height,
                  const PluginContextInstance::OutputPlacement& placement = {});

// An output the plug-in declared unpremultiplied or opaque, made what the
// host keeps (premultiplied) in `target`, in the pair's host context (made
// current): colour times alpha, or alpha 1. Nothing for a premultiplied one.
void PremultiplyTarget(AbstractContextPair& pair, const tagKavoTexture& target,
                       Properties::ImageEffectPreMultiplicationEnum declared);

}  // namespace renderstep
}  // namespace kavo::pendrel::OFX
