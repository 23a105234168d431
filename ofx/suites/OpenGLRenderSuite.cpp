// "OfxImageEffectOpenGLRenderSuite" 1. Handles are checked here; clip
// textures come with the OpenGL render suite's behaviour, and until then
// accepted calls answer kOfxStatErrUnsupported. flushResources has nothing
// to flush and says so.
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus ClipLoadTexture(OfxImageClipHandle clip, OfxTime, const char*, const OfxRectD*,
                          OfxPropertySetHandle* textureHandle) {
  return GuardEntry([&] {
    const bool accepted = AcceptHandleAs<AbstractOFXPropertySet>(clip, HandleKindClip) != nullptr;
    return accepted && textureHandle != nullptr ? kNotServedYet : kOfxStatErrBadHandle;
  });
}
OfxStatus ClipFreeTexture(OfxPropertySetHandle texture) {
  return GuardEntry([&] {
    return AcceptHandleAs<AbstractOFXPropertySet>(texture, HandleKindGLImage) != nullptr ? kNotServedYet
                                                                                           : kOfxStatErrBadHandle;
  });
}
OfxStatus FlushResources() { return kOfxStatErrUnknown; }

}  // namespace

void FillOpenGLRenderSuite(OfxImageEffectOpenGLRenderSuiteV1& suite) {
  suite.clipLoadTexture = &ClipLoadTexture;
  suite.clipFreeTexture = &ClipFreeTexture;
  suite.flushResources = &FlushResources;
}

}  // namespace kavo::pendrel::OFX
