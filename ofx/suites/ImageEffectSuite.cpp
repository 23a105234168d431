// "OfxImageEffectSuite" 1. Handles are checked here. The property set,
// parameter set, define and get-handle entries go to the plug-in, context or
// instance they are given, a clip hands out itself as its property set and
// its images through the clip-image code.
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/ImageEffect.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofx/suites/MemoryBlocks.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

ImageEffect* AsImageEffect(const void* handle) { return AcceptHandleAs<ImageEffect>(handle, HandleKindImageEffect); }
PluginContextInstance* AsInstance(const void* handle) {
  return AcceptHandleAs<PluginContextInstance>(handle, HandleKindImageEffect);
}

// A described plug-in is tried first, then an instance, and whichever is accepted writes its own
// property set. A null out pointer is a bad handle only once the effect is accepted. An effect
// that is not accepted is a bad handle either way.
OfxStatus GetPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* propHandle) {
  return GuardEntry([&] {
    if (ImageEffect* described = AsImageEffect(effect)) {
      if (propHandle == nullptr) return kOfxStatErrBadHandle;
      *propHandle = PropertySetHandleOf(&described->GetPropertySet());
      return kOfxStatOK;
    }
    if (PluginContextInstance* instance = AsInstance(effect)) {
      if (propHandle == nullptr) return kOfxStatErrBadHandle;
      *propHandle = PropertySetHandleOf(&instance->GetPropertySet());
      return kOfxStatOK;
    }
    return kOfxStatErrBadHandle;
  });
}
// Same order and checks as GetPropertySet, but it writes the parameter set of the plug-in or the
// instance.
OfxStatus GetParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* paramSet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AsImageEffect(effect)) {
      if (paramSet == nullptr) return kOfxStatErrBadHandle;
      *paramSet = ParamSetHandleOf(&described->GetParamSet());
      return kOfxStatOK;
    }
    if (PluginContextInstance* instance = AsInstance(effect)) {
      if (paramSet == nullptr) return kOfxStatErrBadHandle;
      *paramSet = ParamSetHandleOf(&instance->GetParamSet());
      return kOfxStatOK;
    }
    return kOfxStatErrBadHandle;
  });
}
// Only a handle accepted as ImageEffect reaches ClipDefine. The name and the out pointer are left
// for ImageEffect::ClipDefine to check.
OfxStatus ClipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AsImageEffect(effect)) return described->ClipDefine(name, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// As in ClipDefine, the name and both out pointers are checked by ImageEffect::ClipGetHandle, not
// here.
OfxStatus ClipGetHandle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AsImageEffect(effect)) return described->ClipGetHandle(name, clip, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// A clip is its own property set.
OfxStatus ClipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle) {
  return GuardEntry([&] {
    ClipInstance* instance = AcceptHandleAs<ClipInstance>(clip, HandleKindClip);
    // A rejected clip and a null out pointer both answer a bad handle, and nothing is written.
    if (instance == nullptr || propHandle == nullptr) return kOfxStatErrBadHandle;
    *propHandle = PropertySetHandleOf(instance);
    return kOfxStatOK;
  });
}
OfxStatus ClipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                       OfxPropertySetHandle* imageHandle) {
  return GuardEntry([&] {
    ClipInstance* instance = AcceptHandleAs<ClipInstance>(clip, HandleKindClip);
    // The region is not checked here, so it may be null when ClipInstance::GetImage takes over.
    if (instance == nullptr || imageHandle == nullptr) return kOfxStatErrBadHandle;
    return instance->GetImage(time, region, imageHandle);
  });
}
// kOfxStatFailed when the plug-in wrote outside the image's memory.
OfxStatus ClipReleaseImage(OfxPropertySetHandle image) {
  return GuardEntry([&] {
    auto* cpu = AcceptHandleAs<ImageInstancePropertySet>(image, HandleKindCPUImage);
    if (cpu == nullptr) return kOfxStatErrBadHandle;
    cpu->ClearForRelease();
    ImageInstance* owner = cpu->Image();
    // A set with no image behind it has nothing more to release, so it answers OK.
    if (owner == nullptr) return kOfxStatOK;
    // The result of ReleaseImage is kept and returned only after the action has been told. A
    // damaged image is therefore still released from the action.
    const bool intact = owner->ReleaseImage();
    if (const std::shared_ptr<ClipInstance> clipOfImage = owner->clip.lock()) {
      // The action holds the image by its own pointer; this one only finds it.
      const std::shared_ptr<void> key(std::shared_ptr<void>(), owner);
      // This step is skipped when the clip no longer exists or has no owning instance. The answer
      // still comes from ReleaseImage.
      if (PluginContextInstance* instance = clipOfImage->Owner()) instance->ReleaseFromCurrentAction(key);
    }
    return intact ? kOfxStatOK : kOfxStatFailed;
  });
}
// At `time`, for the project instance the calling thread's action serves.
OfxStatus ClipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds) {
  return GuardEntry([&] {
    ClipInstance* instance = AcceptHandleAs<ClipInstance>(clip, HandleKindClip);
    if (instance == nullptr || bounds == nullptr) return kOfxStatErrBadHandle;
    PluginContextInstance* owner = instance->Owner();
    // A clip with no owning instance is asked with a null effect instance rather than failing
    // here.
    return instance->GetRegionOfDefinition(owner != nullptr ? owner->CurrentEffectInstance() : nullptr, time, bounds);
  });
}
// 1 only while a render action runs and the render was aborted; a bad
// handle keeps rendering.
int Abort(OfxImageEffectHandle effect) {
  return GuardValue(0, [&] {
    const ImageEffect* described = AsImageEffect(effect);
    // Both tests must hold, so an abort requested while no render action runs answers 0.
    return described != nullptr && described->IsInRenderAction() && described->IsAbortRequested() ? 1 : 0;
  });
}
// Image memory is the memory suite's blocks; the effect handle is only a
// hint. Locking hands out the block itself.
OfxStatus ImageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* memory) {
  return GuardEntry([&] {
    if (memory == nullptr) return kOfxStatErrBadHandle;
    void* block = nullptr;
    // AllocateBlock writes null on every failure, so the handle written below is null whenever the
    // status is not OK. A request for zero bytes still gets a block of its own.
    const OfxStatus status = AllocateBlock(bytes, &block);
    *memory = static_cast<OfxImageMemoryHandle>(block);
    return status;
  });
}
OfxStatus ImageMemoryFree(OfxImageMemoryHandle memory) {
  // A handle that was never handed out, or was already freed, answers a bad handle and is left
  // untouched.
  return GuardEntry([&] { return FreeBlock(memory); });
}
OfxStatus ImageMemoryLock(OfxImageMemoryHandle memory, void** data) {
  return GuardEntry([&] {
    // The handle is the block's address, so locking hands back the same pointer. There is no lock
    // count, so any live block can be locked any number of times.
    if (data == nullptr || !IsLiveBlock(memory)) return kOfxStatErrBadHandle;
    *data = memory;
    return kOfxStatOK;
  });
}
OfxStatus ImageMemoryUnlock(OfxImageMemoryHandle memory) {
  // Unlocking only checks that the block is live, so a block that was never locked still answers
  // OK.
  return GuardEntry([&] { return IsLiveBlock(memory) ? kOfxStatOK : kOfxStatErrBadHandle; });
}

}  // namespace

// Points each entry of the version-1 table at this file's function of the same role.
void FillImageEffectSuite(OfxImageEffectSuiteV1& suite) {
  suite.getPropertySet = &GetPropertySet;
  suite.getParamSet = &GetParamSet;
  suite.clipDefine = &ClipDefine;
  suite.clipGetHandle = &ClipGetHandle;
  suite.clipGetPropertySet = &ClipGetPropertySet;
  suite.clipGetImage = &ClipGetImage;
  suite.clipReleaseImage = &ClipReleaseImage;
  suite.clipGetRegionOfDefinition = &ClipGetRegionOfDefinition;
  suite.abort = &Abort;
  suite.imageMemoryAlloc = &ImageMemoryAlloc;
  suite.imageMemoryFree = &ImageMemoryFree;
  suite.imageMemoryLock = &ImageMemoryLock;
  suite.imageMemoryUnlock = &ImageMemoryUnlock;
}

}  // namespace kavo::pendrel::OFX
