// Every entry of every table the global host serves, called with handles a
// plug-in should not pass: none crashes, none reads what it was given, each
// answers its bad-handle status and writes nothing. Entries whose behaviour
// is not served yet answer kOfxStatErrUnsupported for a good handle, never
// success; served ones answer what a good handle without more gets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofx/propertysets/PropertyMap.h"
#include "tests/ofx/support/FakePluginManager.h"
#include "tests/ofx/support/TestIntParameter.h"

namespace kavo::pendrel::OFX {
namespace {

using ofxtest::FakePluginManager;
using ofxtest::TestIntParameter;

// Stand-ins carrying the kind bits of host objects the later suites serve.
class KindedSet : public PropertyMap {
 public:
  // A property map that carries only the kind bits it is given; the fixture uses it for the clip
  // and image handles, and the stale handle in the bad-handle test uses it with every kind bit
  // set.
  explicit KindedSet(uint32_t bits) { AddKind(bits); }
};
// An image-effect handle with only the image-effect kind bit, so it is neither a plug-in, a
// context nor an instance; the effect-taking entries are expected to refuse it.
class TestEffect : public ImageEffectHandle {
 public:
  TestEffect() { AddKind(HandleKindImageEffect); }
};
class TestInteract : public InteractHandle {
 public:
  TestInteract() { AddKind(HandleKindInteract); }
};
class TestCamera : public KelvroCameraHandle {
 public:
  TestCamera() { AddKind(HandleKindCamera); }
};
class TestLights : public KelvroLightsHandle {
 public:
  TestLights() { AddKind(HandleKindLights); }
};

// What an entry expects to be given.
enum class Expects { Nothing, PropertySet, ParamSet, Param, Effect, Instance, Clip, CPUImage, GLImage, Interact,
                     // Good maps each value to one fixture member handed over as the right handle,
                     // and Foreign maps it to a live member of another kind; Nothing maps to null,
                     // so for those entries the good call repeats the null call.
                     Camera, Lights };

// Out arguments all point in here; an entry that writes changes a byte.
struct Scratch {
  // The fill byte is not zero, so a write of a null pointer, a zero count or a zero status still
  // shows up as a changed byte.
  static constexpr unsigned char kFill = 0xA5;
  Scratch() { std::memset(bytes, kFill, sizeof bytes); }
  // Each slot is 16 bytes, giving four slots in 64 bytes: slot 0 starts at offset 0 and slot 1 at
  // offset 16. An OfxRectD of four doubles (32 bytes) written to slot 0 covers slots 0 and 1.
  template <class T>
  T* Out(int slot) {
    // The alignas(16) on the array keeps every slot aligned for the doubles and pointers the
    // entries may write.
    return reinterpret_cast<T*>(bytes + 16 * slot);
  }
  // Scans all 64 bytes rather than only the slots an entry passed, so a write anywhere in the
  // buffer counts against the entry.
  bool Untouched() const {
    for (unsigned char b : bytes)
      if (b != kFill) return false;
    return true;
  }
  // Four slots are enough for the widest entry, which passes two outputs in slots 0 and 1.
  alignas(16) unsigned char bytes[16 * 4];
};

// One row per slot of a host suite table: where it lives, which handle kind it needs, and the
// status it must return for bad and good handles.
struct Entry {
  std::string suite;
  std::string name;
  Expects expects;
  int badStatus;   // for a null, foreign, stale or made-up handle
  int goodStatus;  // for a handle of the expected kind
  // Receives the raw handle and casts it to the suite's own handle type; the status it returns is
  // compared against badStatus or goodStatus.
  std::function<int(void* handle, Scratch&)> call;
};

// Bumped by the function handed to multiThread.
std::atomic<int> threadFunctionCalls{0};

// A plain reinterpret_cast with no checks. Any recognition of the handle has to happen inside the
// host entry that receives it.
template <class H>
H As(void* handle) {
  return reinterpret_cast<H>(handle);
}

// Builds exactly one Entry per function slot of the eleven tables. EveryTableHasItsSlotsAllFilled
// checks that the total matches the summed slot counts, 84.
std::vector<Entry> AllEntries(const HostSuiteTables& t) {
  // The [=] lambdas below copy each referenced table, so the function pointers stay valid even if
  // the list outlives t.
  const OfxPropertySuiteV1& ps = t.propertySuite;
  const OfxParameterSuiteV1& pa = t.parameterSuite;
  const OfxImageEffectSuiteV1& ie = t.imageEffectSuite;
  const OfxTimeLineSuiteV1& tl = t.timeLineSuite;
  const OfxProgressSuiteV1& pr = t.progressSuite;
  const OfxMultiThreadSuiteV1& mt = t.multiThreadSuite;
  const OfxMessageSuiteV2& ms = t.messageSuite;
  const OfxMemorySuiteV1& me = t.memorySuite;
  const OfxInteractSuiteV1& in = t.interactSuite;
  const OfxImageEffectOpenGLRenderSuiteV1& gl = t.openGLRenderSuite;
  const OfxKelvro3DSuiteV1& k = t.kelvro3DSuite;
  using P = OfxPropertySetHandle;
  using PS = OfxParamSetHandle;
  using PH = OfxParamHandle;
  using E = OfxImageEffectHandle;
  using C = OfxImageClipHandle;
  // The status every entry must give for the four bad handles, except where a row names another
  // status.
  constexpr int kBad = kOfxStatErrBadHandle;
  // Served: their good paths are the describe, instance and parameter suite
  // tests'.
  constexpr int kServed = -1;
  // Any property name will do for the property entries, because each of them is expected to return
  // kBad whatever the name is.
  const char* const name = kOfxPropLabel;
  // These arrays are static, so the lambdas use them directly without capturing them. Each holds
  // one element, which matches the count of 1 passed to the N setters.
  static const char* const strings[] = {"a"};
  static void* const pointers[] = {nullptr};
  static const double doubles[] = {1.0};
  static const int ints[] = {1};
  // Captured by copy, so &region and &range inside a lambda point into that lambda's own copy.
  const OfxRectD region{0, 0, 1, 1};
  const OfxRangeD range{0, 1};

  return {
      // The property suite forwards to the set; its good path is the host's own test.
      {"property", "propSetPointer", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetPointer(As<P>(h), name, 0, nullptr); }},
      {"property", "propSetString", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetString(As<P>(h), name, 0, "x"); }},
      {"property", "propSetDouble", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetDouble(As<P>(h), name, 0, 1.0); }},
      {"property", "propSetInt", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetInt(As<P>(h), name, 0, 1); }},
      {"property", "propSetPointerN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetPointerN(As<P>(h), name, 1, pointers); }},
      {"property", "propSetStringN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetStringN(As<P>(h), name, 1, strings); }},
      {"property", "propSetDoubleN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetDoubleN(As<P>(h), name, 1, doubles); }},
      {"property", "propSetIntN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propSetIntN(As<P>(h), name, 1, ints); }},
      {"property", "propGetPointer", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetPointer(As<P>(h), name, 0, s.Out<void*>(0)); }},
      {"property", "propGetString", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetString(As<P>(h), name, 0, s.Out<char*>(0)); }},
      {"property", "propGetDouble", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetDouble(As<P>(h), name, 0, s.Out<double>(0)); }},
      {"property", "propGetInt", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetInt(As<P>(h), name, 0, s.Out<int>(0)); }},
      {"property", "propGetPointerN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetPointerN(As<P>(h), name, 1, s.Out<void*>(0)); }},
      {"property", "propGetStringN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetStringN(As<P>(h), name, 1, s.Out<char*>(0)); }},
      {"property", "propGetDoubleN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetDoubleN(As<P>(h), name, 1, s.Out<double>(0)); }},
      {"property", "propGetIntN", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ps.propGetIntN(As<P>(h), name, 1, s.Out<int>(0)); }},
      {"property", "propReset", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ps.propReset(As<P>(h), name); }},
      // Checked apart: a bad handle also writes a count of 0.
      {"property", "propGetDimension", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) {
         // Starts at 7, so a count the entry never touched can be told apart from one it zeroed.
         // The count lives on the lambda's stack, outside Scratch, so Untouched does not cover it.
         int count = 7;
         const int status = ps.propGetDimension(As<P>(h), name, &count);
         // Returns -1 when the count is not zero. -1 is never an expected bad status, so the
         // EXPECT_EQ fails.
         return count == 0 ? status : -1;
       }},

      {"parameter", "paramDefine", Expects::ParamSet, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramDefine(As<PS>(h), kOfxParamTypeInteger, "n", s.Out<P>(0)); }},
      {"parameter", "paramGetHandle", Expects::ParamSet, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetHandle(As<PS>(h), "n", s.Out<PH>(0), s.Out<P>(1)); }},
      {"parameter", "paramSetGetPropertySet", Expects::ParamSet, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramSetGetPropertySet(As<PS>(h), s.Out<P>(0)); }},
      {"parameter", "paramGetPropertySet", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetPropertySet(As<PH>(h), s.Out<P>(0)); }},
      {"parameter", "paramGetValue", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetValue(As<PH>(h), s.Out<int>(0)); }},
      {"parameter", "paramGetValueAtTime", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetValueAtTime(As<PH>(h), 1.0, s.Out<int>(0)); }},
      {"parameter", "paramGetDerivative", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetDerivative(As<PH>(h), 1.0, s.Out<double>(0)); }},
      {"parameter", "paramGetIntegral", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetIntegral(As<PH>(h), 1.0, 2.0, s.Out<double>(0)); }},
      {"parameter", "paramSetValue", Expects::Param, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramSetValue(As<PH>(h), 3); }},
      {"parameter", "paramSetValueAtTime", Expects::Param, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramSetValueAtTime(As<PH>(h), 1.0, 3); }},
      {"parameter", "paramGetNumKeys", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetNumKeys(As<PH>(h), s.Out<unsigned int>(0)); }},
      {"parameter", "paramGetKeyTime", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetKeyTime(As<PH>(h), 0, s.Out<OfxTime>(0)); }},
      {"parameter", "paramGetKeyIndex", Expects::Param, kBad, kServed,
       [=](void* h, Scratch& s) { return pa.paramGetKeyIndex(As<PH>(h), 1.0, 0, s.Out<int>(0)); }},
      {"parameter", "paramDeleteKey", Expects::Param, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramDeleteKey(As<PH>(h), 1.0); }},
      {"parameter", "paramDeleteAllKeys", Expects::Param, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramDeleteAllKeys(As<PH>(h)); }},
      {"parameter", "paramCopy", Expects::Param, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramCopy(As<PH>(h), As<PH>(h), 0.0, &range); }},
      {"parameter", "paramEditBegin", Expects::ParamSet, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramEditBegin(As<PS>(h), "edit"); }},
      {"parameter", "paramEditEnd", Expects::ParamSet, kBad, kServed,
       [=](void* h, Scratch&) { return pa.paramEditEnd(As<PS>(h)); }},

      {"timeline", "getTime", Expects::Instance, kBad, kServed,
       [=](void* h, Scratch& s) { return tl.getTime(h, s.Out<double>(0)); }},
      {"timeline", "gotoTime", Expects::Nothing, kOfxStatFailed, kOfxStatFailed,
       [=](void* h, Scratch&) { return tl.gotoTime(h, 3.0); }},
      // The instance serves no effect instance: no project, nothing written.
      {"timeline", "getTimeBounds", Expects::Instance, kBad, kOfxStatFailed,
       [=](void* h, Scratch& s) { return tl.getTimeBounds(h, s.Out<double>(0), s.Out<double>(1)); }},

      // The instance's own display answers until it shows one.
      {"progress", "progressStart", Expects::Instance, kBad, kOfxStatOK,
       [=](void* h, Scratch&) { return pr.progressStart(h, "label"); }},
      {"progress", "progressUpdate", Expects::Instance, kBad, kOfxStatOK,
       [=](void* h, Scratch&) { return pr.progressUpdate(h, 0.5); }},
      {"progress", "progressEnd", Expects::Instance, kBad, kOfxStatOK,
       [=](void* h, Scratch&) { return pr.progressEnd(h); }},

      // An effect handle that is no plug-in, context or instance is refused.
      {"image effect", "getPropertySet", Expects::Effect, kBad, kBad,
       [=](void* h, Scratch& s) { return ie.getPropertySet(As<E>(h), s.Out<P>(0)); }},
      {"image effect", "getParamSet", Expects::Effect, kBad, kBad,
       [=](void* h, Scratch& s) { return ie.getParamSet(As<E>(h), s.Out<PS>(0)); }},
      {"image effect", "clipDefine", Expects::Effect, kBad, kBad,
       [=](void* h, Scratch& s) { return ie.clipDefine(As<E>(h), "Source", s.Out<P>(0)); }},
      {"image effect", "clipGetHandle", Expects::Effect, kBad, kBad,
       [=](void* h, Scratch& s) { return ie.clipGetHandle(As<E>(h), "Source", s.Out<C>(0), s.Out<P>(1)); }},
      {"image effect", "clipGetPropertySet", Expects::Clip, kBad, kServed,
       [=](void* h, Scratch& s) { return ie.clipGetPropertySet(As<C>(h), s.Out<P>(0)); }},
      {"image effect", "clipGetImage", Expects::Clip, kBad, kServed,
       [=](void* h, Scratch& s) { return ie.clipGetImage(As<C>(h), 1.0, &region, s.Out<P>(0)); }},
      {"image effect", "clipReleaseImage", Expects::CPUImage, kBad, kServed,
       [=](void* h, Scratch&) { return ie.clipReleaseImage(As<P>(h)); }},
      {"image effect", "clipGetRegionOfDefinition", Expects::Clip, kBad, kServed,
       [=](void* h, Scratch& s) { return ie.clipGetRegionOfDefinition(As<C>(h), 1.0, s.Out<OfxRectD>(0)); }},
      {"image effect", "abort", Expects::Nothing, 0, 0, [=](void* h, Scratch&) { return ie.abort(As<E>(h)); }},
      // The effect is only a hint to the allocation: a null output is what
      // is refused here. Memory is known by its blocks (the memory tests).
      {"image effect", "imageMemoryAlloc", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ie.imageMemoryAlloc(As<E>(h), 64, nullptr); }},
      {"image effect", "imageMemoryFree", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ie.imageMemoryFree(As<OfxImageMemoryHandle>(h)); }},
      {"image effect", "imageMemoryLock", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch& s) { return ie.imageMemoryLock(As<OfxImageMemoryHandle>(h), s.Out<void*>(0)); }},
      {"image effect", "imageMemoryUnlock", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return ie.imageMemoryUnlock(As<OfxImageMemoryHandle>(h)); }},

      // No entry takes a host object: null outputs and unknown mutexes are
      // what is refused. Their good paths are the multithread tests'.
      {"multithread", "multiThread", Expects::Nothing, kOfxStatOK, kServed,
       [=](void* h, Scratch&) {
         // A zero thread count with the handle passed as the custom argument. The bad test expects
         // kOfxStatOK for all four handles and then checks that threadFunctionCalls stayed 0, so
         // the function must never run for zero threads. The lambda captures nothing, so it
         // converts to the plain function pointer the suite takes.
         return mt.multiThread([](unsigned int, unsigned int, void*) { ++threadFunctionCalls; }, 0, h);
       }},
      {"multithread", "multiThreadNumCPUs", Expects::Nothing, kBad, kBad,
       [=](void*, Scratch&) { return mt.multiThreadNumCPUs(nullptr); }},
      {"multithread", "multiThreadIndex", Expects::Nothing, kBad, kBad,
       [=](void*, Scratch&) { return mt.multiThreadIndex(nullptr); }},
      {"multithread", "multiThreadIsSpawnedThread", Expects::Nothing, 0, 0,
       [=](void*, Scratch&) { return mt.multiThreadIsSpawnedThread(); }},
      {"multithread", "mutexCreate", Expects::Nothing, kBad, kBad,
       [=](void*, Scratch&) { return mt.mutexCreate(nullptr, 1); }},
      // A null mutex is ignored (0).
      {"multithread", "mutexDestroy", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return h == nullptr ? kBad : mt.mutexDestroy(As<OfxMutexHandle>(h)); }},
      {"multithread", "mutexLock", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return mt.mutexLock(As<OfxMutexHandle>(h)); }},
      {"multithread", "mutexUnLock", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return mt.mutexUnLock(As<OfxMutexHandle>(h)); }},
      {"multithread", "mutexTryLock", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return mt.mutexTryLock(As<OfxMutexHandle>(h)); }},

      // No QApplication here: no box can be shown.
      {"message", "message", Expects::Nothing, kOfxStatFailed, kOfxStatFailed,
       [=](void* h, Scratch&) { return ms.message(h, kOfxMessageError, nullptr, "%s", "text"); }},
      // The instance serves no effect instance: nothing to show it in.
      {"message", "setPersistentMessage", Expects::Instance, kBad, kOfxStatErrUnknown,
       [=](void* h, Scratch&) { return ms.setPersistentMessage(h, kOfxMessageWarning, nullptr, "%d", 3); }},
      {"message", "clearPersistentMessage", Expects::Instance, kBad, kBad,
       [=](void* h, Scratch&) { return ms.clearPersistentMessage(h); }},

      {"memory", "memoryAlloc", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return me.memoryAlloc(h, 64, nullptr); }},
      {"memory", "memoryFree", Expects::Nothing, kBad, kBad,
       [=](void* h, Scratch&) { return me.memoryFree(h); }},

      // Swapping buffers is the application's business: 0 whatever it gets.
      {"interact", "interactSwapBuffers", Expects::Nothing, kOfxStatOK, kServed,
       [=](void* h, Scratch&) { return in.interactSwapBuffers(As<OfxInteractHandle>(h)); }},
      {"interact", "interactRedraw", Expects::Interact, kBad, kServed,
       [=](void* h, Scratch&) { return in.interactRedraw(As<OfxInteractHandle>(h)); }},
      {"interact", "interactGetPropertySet", Expects::Interact, kBad, kServed,
       [=](void* h, Scratch& s) { return in.interactGetPropertySet(As<OfxInteractHandle>(h), s.Out<P>(0)); }},

      {"OpenGL render", "clipLoadTexture", Expects::Clip, kBad, kServed,
       [=](void* h, Scratch& s) {
         // The output image goes to slot 0. Since Untouched checks the whole buffer, any write
         // here also fails the test.
         return gl.clipLoadTexture(As<C>(h), 1.0, kOfxBitDepthByte, &region, s.Out<P>(0));
       }},
      {"OpenGL render", "clipFreeTexture", Expects::GLImage, kBad, kServed,
       [=](void* h, Scratch&) { return gl.clipFreeTexture(As<P>(h)); }},
      // Nothing to flush, so nothing failed.
      {"OpenGL render", "flushResources", Expects::Nothing, kOfxStatOK, kOfxStatOK,
       [=](void*, Scratch&) { return gl.flushResources(); }},

      {"3D", "cameraDefine", Expects::Effect, kBad, kServed,
       [=](void* h, Scratch& s) { return k.cameraDefine(As<E>(h), kOfxKelvroDefaultCamera, s.Out<P>(0)); }},
      {"3D", "cameraGetHandle", Expects::Effect, kBad, kServed,
       [=](void* h, Scratch& s) {
         // Two outputs, the camera handle in slot 0 and its property set in slot 1. A write to
         // either one fails the Untouched check.
         return k.cameraGetHandle(As<E>(h), kOfxKelvroDefaultCamera, s.Out<OfxKelvroCameraHandle>(0), s.Out<P>(1));
       }},
      {"3D", "cameraGetPropertySet", Expects::Camera, kBad, kServed,
       [=](void* h, Scratch& s) { return k.cameraGetPropertySet(As<OfxKelvroCameraHandle>(h), s.Out<P>(0)); }},
      {"3D", "cameraGetTransform", Expects::Camera, kBad, kServed,
       [=](void* h, Scratch& s) { return k.cameraGetTransform(As<OfxKelvroCameraHandle>(h), 1.0, s.Out<P>(0)); }},
      {"3D", "lightsDefine", Expects::Effect, kBad, kServed,
       [=](void* h, Scratch& s) { return k.lightsDefine(As<E>(h), kOfxKelvroDefaultLights, s.Out<P>(0)); }},
      {"3D", "lightsGetHandle", Expects::Effect, kBad, kServed,
       [=](void* h, Scratch& s) {
         // Same layout as cameraGetHandle: lights handle in slot 0, property set in slot 1.
         return k.lightsGetHandle(As<E>(h), kOfxKelvroDefaultLights, s.Out<OfxKelvroLightsHandle>(0), s.Out<P>(1));
       }},
      {"3D", "lightsGetPropertySet", Expects::Lights, kBad, kServed,
       [=](void* h, Scratch& s) { return k.lightsGetPropertySet(As<OfxKelvroLightsHandle>(h), s.Out<P>(0)); }},
      {"3D", "lightsGetTransform", Expects::Lights, kBad, kServed,
       [=](void* h, Scratch& s) { return k.lightsGetTransform(As<OfxKelvroLightsHandle>(h), 0, 1.0, s.Out<P>(0)); }},
      {"3D", "clipGetTransform", Expects::Clip, kBad, kServed,
       [=](void* h, Scratch& s) { return k.clipGetTransform(As<C>(h), 1.0, s.Out<P>(0)); }},
  };
}

// Holds one live object of each kind. Members are built in declaration order: manager comes before
// instance, which takes its address twice, and params comes before param, which is built on it.
class SuiteEntries : public ::testing::Test {
 protected:
  // The handle of each kind as a plug-in receives it.
  void* Good(Expects expects) {
    // Each address goes through AbstractHandle* before becoming void*, so the plug-in sees the
    // address of the AbstractHandle base. That address can differ from the full object's address
    // when the base is not at offset zero.
    switch (expects) {
      // Entries that take no host object receive null here, so their goodStatus must equal their
      // status for the null bad handle.
      case Expects::Nothing: return nullptr;
      case Expects::PropertySet: return static_cast<AbstractHandle*>(&plainSet);
      case Expects::ParamSet: return static_cast<AbstractHandle*>(&params);
      case Expects::Param: return static_cast<AbstractHandle*>(param.get());
      case Expects::Effect: return static_cast<AbstractHandle*>(&effect);
      case Expects::Instance: return static_cast<AbstractHandle*>(&instance);
      case Expects::Clip: return static_cast<AbstractHandle*>(&clip);
      case Expects::CPUImage: return static_cast<AbstractHandle*>(&cpuImage);
      case Expects::GLImage: return static_cast<AbstractHandle*>(&glImage);
      case Expects::Interact: return static_cast<AbstractHandle*>(&interact);
      case Expects::Camera: return static_cast<AbstractHandle*>(&camera);
      case Expects::Lights: return static_cast<AbstractHandle*>(&lights);
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
  }

  // Live, but of another kind than `expects`.
  void* Foreign(Expects expects) {
    // For example, a Clip entry receives the plain property set, while PropertySet and Nothing
    // entries receive the parameter set. Either way the object is live, so only its kind differs
    // from what the entry wants.
    return expects == Expects::PropertySet || expects == Expects::Nothing ? Good(Expects::ParamSet)
                                                                          : Good(Expects::PropertySet);
  }

  // Only Tables() of the host is used here. Every entry list and table check is built from it.
  OFXGlobalHost host{"Host", false, nullptr};
  FakePluginManager manager;
  PluginContextInstance instance{&manager, &manager, nullptr};
  GeneralOFXPropertySet plainSet;
  ParamSet params;
  std::shared_ptr<TestIntParameter> param = std::make_shared<TestIntParameter>(&params, "Amount", true);
  TestEffect effect;
  // The clip and the two images are bare kinded sets.
  // ClipImageEntriesRefuseSetsThatOnlyCarryTheKindBit expects the clip-image entries to refuse
  // them despite their bits.
  KindedSet clip{HandleKindClip};
  KindedSet cpuImage{HandleKindCPUImage};
  KindedSet glImage{HandleKindGLImage};
  TestInteract interact;
  TestCamera camera;
  TestLights lights;
};

// Each entry is called with four bad handles. Each call must return the entry's badStatus and
// leave the scratch, the made-up int and the thread counter unchanged.
TEST_F(SuiteEntries, BadHandlesGetTheirStatusAndNothingIsWritten) {
  // A destroyed object of every kind: its address is only compared.
  void* const stale = [] {
    // Carries every kind bit, so the kind bits alone would let it pass any entry's kind test. The
    // unique_ptr frees it when the lambda returns, so only the dangling address survives.
    auto gone = std::make_unique<KindedSet>(HandleKindClip | HandleKindCPUImage | HandleKindGLImage |
                                            HandleKindParam | HandleKindParamSet | HandleKindImageEffect |
                                            HandleKindInteract | HandleKindCamera | HandleKindLights);
    // Cast the same way as Good, so the stale address has the same form as a live handle.
    return static_cast<void*>(static_cast<AbstractHandle*>(gone.get()));
  }();
  // Passed as the made-up handle. If any entry wrote through it, the check after that entry would
  // see a non-zero value.
  int notAHandle = 0;
  // Built once, so every entry's lambdas use the same copied tables.
  const std::vector<Entry> entries = AllEntries(host.Tables());
  for (const Entry& entry : entries) {
    // The foreign handle is chosen per entry, because what counts as foreign depends on the kind
    // the entry expects.
    const std::pair<const char*, void*> bad[] = {
        {"null", nullptr}, {"foreign", Foreign(entry.expects)}, {"stale", stale}, {"made up", &notAHandle}};
    for (const auto& [what, handle] : bad) {
      // A fresh scratch for each call, so a write by one call is not blamed on the next.
      Scratch scratch;
      EXPECT_EQ(entry.call(handle, scratch), entry.badStatus) << entry.suite << " " << entry.name << ", " << what;
      EXPECT_TRUE(scratch.Untouched()) << entry.suite << " " << entry.name << ", " << what;
    }
    // Checked after all four calls of each entry, so the failure names the entry that wrote
    // through the made-up handle.
    EXPECT_EQ(notAHandle, 0) << entry.name;
  }
  // Only multiThread could run the counting function, and it is always called with zero threads.
  EXPECT_EQ(threadFunctionCalls.load(), 0);
}

// Only entries with a fixed goodStatus are run with a good handle: the property rows and the
// kServed rows are skipped. The rest must return that status and write nothing.
TEST_F(SuiteEntries, GoodHandlesAreNeverAnsweredWithSuccessBeforeTheirSuiteIsServed) {
  for (const Entry& entry : AllEntries(host.Tables())) {
    if (entry.suite == "property") continue;  // served: the host's own tests
    // -1 is kServed; those rows' good paths are checked elsewhere.
    if (entry.goodStatus == -1) continue;      // served: tested where served
    Scratch scratch;
    // For Expects::Nothing entries this repeats the null call with the good expectation, which is
    // why those rows use the same status for bad and good.
    EXPECT_EQ(entry.call(Good(entry.expects), scratch), entry.goodStatus) << entry.suite << " " << entry.name;
    EXPECT_TRUE(scratch.Untouched()) << entry.suite << " " << entry.name;
  }
}

// The clip-image entries work on clips and images only: another set that
// carries their kind bit is no clip and no image.
TEST_F(SuiteEntries, ClipImageEntriesRefuseSetsThatOnlyCarryTheKindBit) {
  // Each call below gets a set that has the right kind bit but is not a real clip or image, and
  // each must return kOfxStatErrBadHandle.
  const HostSuiteTables& t = host.Tables();
  const OfxRectD region{0, 0, 1, 1};
  Scratch scratch;
  // Only a KindedSet with the clip bit; see the fixture.
  const auto clipHandle = As<OfxImageClipHandle>(Good(Expects::Clip));
  EXPECT_EQ(t.imageEffectSuite.clipGetImage(clipHandle, 1.0, &region, scratch.Out<OfxPropertySetHandle>(0)),
            kOfxStatErrBadHandle);
  // Passes a null bit depth, unlike the table row, and still expects the same refusal.
  EXPECT_EQ(t.openGLRenderSuite.clipLoadTexture(clipHandle, 1.0, nullptr, &region,
                                                scratch.Out<OfxPropertySetHandle>(0)),
            kOfxStatErrBadHandle);
  EXPECT_EQ(t.imageEffectSuite.clipReleaseImage(As<OfxPropertySetHandle>(Good(Expects::CPUImage))),
            kOfxStatErrBadHandle);
  EXPECT_EQ(t.openGLRenderSuite.clipFreeTexture(As<OfxPropertySetHandle>(Good(Expects::GLImage))),
            kOfxStatErrBadHandle);
  // Both outputs used slot 0 of one scratch, so this single check covers clipGetImage and
  // clipLoadTexture.
  EXPECT_TRUE(scratch.Untouched());
}

// Handles of the right kind that are still refused, either because an output is null or because
// the handle is an effect but not an instance.
TEST_F(SuiteEntries, OtherRefusalsOfAcceptedHandles) {
  const HostSuiteTables& t = host.Tables();
  const auto clipHandle = reinterpret_cast<OfxImageClipHandle>(Good(Expects::Clip));
  const OfxRectD region{0, 0, 1, 1};
  // Null outputs where the suite needs one.
  EXPECT_EQ(t.imageEffectSuite.clipGetPropertySet(clipHandle, nullptr), kOfxStatErrBadHandle);
  // The handle is again the fixture's bare kinded clip set.
  EXPECT_EQ(t.imageEffectSuite.clipGetImage(clipHandle, 0.0, &region, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(t.openGLRenderSuite.clipLoadTexture(clipHandle, 0.0, nullptr, nullptr, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(t.kelvro3DSuite.cameraGetPropertySet(reinterpret_cast<OfxKelvroCameraHandle>(Good(Expects::Camera)),
                                                 nullptr),
            kOfxStatErrBadHandle);
  EXPECT_EQ(t.kelvro3DSuite.lightsGetPropertySet(reinterpret_cast<OfxKelvroLightsHandle>(Good(Expects::Lights)),
                                                 nullptr),
            kOfxStatErrBadHandle);
  // getTime: a null output fails before the effect is looked at further; an
  // effect that is not an instance has no time.
  EXPECT_EQ(t.timeLineSuite.getTime(Good(Expects::Instance), nullptr), kOfxStatFailed);
  // An effect with a null output gives kOfxStatFailed, the same as the instance. So the
  // null-output check runs before the instance check.
  EXPECT_EQ(t.timeLineSuite.getTime(Good(Expects::Effect), nullptr), kOfxStatFailed);
  double time = -3;
  // With a real output, the bare effect gets kOfxStatErrBadHandle, and time must stay at -3.
  EXPECT_EQ(t.timeLineSuite.getTime(Good(Expects::Effect), &time), kOfxStatErrBadHandle);
  // Both bounds point at one double; the check on time further down shows neither was written.
  EXPECT_EQ(t.timeLineSuite.getTimeBounds(Good(Expects::Effect), &time, &time), kOfxStatErrBadHandle);
  EXPECT_EQ(t.messageSuite.setPersistentMessage(Good(Expects::Effect), kOfxMessageError, nullptr, "x"),
            kOfxStatErrBadHandle);
  EXPECT_EQ(t.messageSuite.clearPersistentMessage(Good(Expects::Effect)), kOfxStatErrBadHandle);
  // Confirms that neither getTime nor getTimeBounds wrote through the pointer after refusing the
  // effect.
  EXPECT_EQ(time, -3);
  // paramCopy needs both parameters.
  const auto good = reinterpret_cast<OfxParamHandle>(Good(Expects::Param));
  // A parameter set passed where a parameter is wanted.
  const auto bad = reinterpret_cast<OfxParamHandle>(Good(Expects::ParamSet));
  // Checked in both argument orders, so a bad source is refused just like a bad destination.
  EXPECT_EQ(t.parameterSuite.paramCopy(good, bad, 0.0, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(t.parameterSuite.paramCopy(bad, good, 0.0, nullptr), kOfxStatErrBadHandle);
  // A parameter is a property set, but not where a parameter set is wanted.
  EXPECT_EQ(t.parameterSuite.paramEditEnd(reinterpret_cast<OfxParamSetHandle>(good)), kOfxStatErrBadHandle);
}

// Every table of the host: its slot count and no empty slot.
template <class Table>
void ExpectFull(const Table& table, std::size_t slots, const char* what) {
  // The table's size must equal slots times pointer size. With every member pointer-sized, this
  // means no slot was added or dropped.
  EXPECT_EQ(sizeof(Table), slots * sizeof(void*)) << what;
  // Copies the table as raw words so each slot can be compared to zero without reading it through
  // its function-pointer type.
  std::vector<std::uintptr_t> words(sizeof(Table) / sizeof(std::uintptr_t));
  std::memcpy(words.data(), &table, sizeof(Table));
  // A zero word means an unfilled slot; the message gives its index.
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_NE(words[i], 0u) << what << " slot " << i;
}

// Checks each host table against its slot count and checks that no slot is empty.
TEST_F(SuiteEntries, EveryTableHasItsSlotsAllFilled) {
  const HostSuiteTables& t = host.Tables();
  ExpectFull(t.propertySuite, 18, "property");
  ExpectFull(t.parameterSuite, 18, "parameter");
  ExpectFull(t.timeLineSuite, 3, "timeline");
  ExpectFull(t.progressSuite, 3, "progress");
  ExpectFull(t.imageEffectSuite, 13, "image effect");
  ExpectFull(t.multiThreadSuite, 9, "multithread");
  ExpectFull(t.messageSuite, 3, "message");
  ExpectFull(t.memorySuite, 2, "memory");
  ExpectFull(t.interactSuite, 3, "interact");
  ExpectFull(t.openGLRenderSuite, 3, "OpenGL render");
  ExpectFull(t.kelvro3DSuite, 9, "3D");
  // The table test covers every slot.
  EXPECT_EQ(AllEntries(t).size(), 18u + 18 + 3 + 3 + 13 + 9 + 3 + 2 + 3 + 3 + 9);
  // Version 1 of the message suite is the first slot of version 2.
  const auto* v1 = static_cast<const OfxMessageSuiteV1*>(FindSuite(t, kOfxMessageSuite, 1));
  // Version 1 and version 2 share one message function.
  EXPECT_EQ(v1->message, t.messageSuite.message);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
