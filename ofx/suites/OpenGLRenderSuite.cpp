// "OfxImageEffectOpenGLRenderSuite" 1. Handles are checked here; clips load
// their textures through the clip-image code. flushResources has nothing to
// flush, so nothing fails.
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/ImageInstancePropertySet_GL.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus ClipLoadTexture(OfxImageClipHandle clip, OfxTime time, const char* format, const OfxRectD* region,
                          OfxPropertySetHandle* textureHandle) {
  return GuardEntry([&] {
    ClipInstance* instance = AcceptHandleAs<ClipInstance>(clip, HandleKindClip);
    // A null textureHandle is refused before the clip is asked for anything.
    if (instance == nullptr || textureHandle == nullptr) return kOfxStatErrBadHandle;
    return instance->LoadTexture(time, format, region, textureHandle);
  });
}
OfxStatus ClipFreeTexture(OfxPropertySetHandle texture) {
  return GuardEntry([&] {
    auto* image = AcceptHandleAs<ImageInstancePropertySet_GL>(texture, HandleKindGLImage);
    if (image == nullptr) return kOfxStatErrBadHandle;
    // Cleared before the owning image is looked up, so this also happens when there is no owner.
    image->ClearForRelease();
    ImageInstance* owner = image->Image();
    if (owner == nullptr) return kOfxStatOK;
    if (const std::shared_ptr<ClipInstance> clip = owner->clip.lock()) {
      // The aliasing constructor gives a pointer that owns nothing and points at `owner`. It
      // serves only as the lookup key for the current action's holdings and does not keep the
      // image alive.
      const std::shared_ptr<void> key(std::shared_ptr<void>(), owner);
      if (PluginContextInstance* instance = clip->Owner()) instance->ReleaseFromCurrentAction(key);
    }
    return kOfxStatOK;
  });
}
// Always answers OK, since there is nothing to flush.
OfxStatus FlushResources() { return kOfxStatOK; }

}  // namespace

void FillOpenGLRenderSuite(OfxImageEffectOpenGLRenderSuiteV1& suite) {
  suite.clipLoadTexture = &ClipLoadTexture;
  suite.clipFreeTexture = &ClipFreeTexture;
  suite.flushResources = &FlushResources;
}

}  // namespace kavo::pendrel::OFX
