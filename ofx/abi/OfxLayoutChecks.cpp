// Plug-ins are compiled against the published OpenFX records, so ours must
// have the same size and member offsets on x86-64.
#include <cstddef>
#include <type_traits>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxPixels.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

namespace {

// Every suite function returns OfxStatus by value, so its width is part of each call's ABI; 4
// bytes here matches a 32-bit int on x86-64.
static_assert(sizeof(OfxStatus) == 4, "OfxStatus is an int");
// Times cross the boundary as 8-byte doubles, both as plain arguments and inside the OfxTime
// parameters checked further down.
static_assert(sizeof(OfxTime) == 8, "OfxTime is a double");
// Two 4-byte ints with no padding: min at 0, max at 4, total 8.
static_assert(sizeof(OfxRangeI) == 8 && offsetof(OfxRangeI, max) == 4, "OfxRangeI layout");
// The double version of the range: min at 0, max at 8, total 16, with no padding between the
// members.
static_assert(sizeof(OfxRangeD) == 16 && offsetof(OfxRangeD, max) == 8, "OfxRangeD layout");
// Same packing as OfxRangeI: x at 0 and y at 4, so an array of points is a flat run of ints.
static_assert(sizeof(OfxPointI) == 8 && offsetof(OfxPointI, y) == 4, "OfxPointI layout");
// Two 8-byte doubles, x at 0 and y at 8, total 16.
static_assert(sizeof(OfxPointD) == 16 && offsetof(OfxPointD, y) == 8, "OfxPointD layout");
// Four 4-byte ints x1, y1, x2, y2 at 0, 4, 8 and 12; 16 bytes means no trailing padding.
static_assert(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, y1) == 4 && offsetof(OfxRectI, x2) == 8 &&
                  offsetof(OfxRectI, y2) == 12,
              "OfxRectI layout");
// The same four corners as doubles, 8 bytes apart: 0, 8, 16 and 24, total 32.
static_assert(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, y1) == 8 && offsetof(OfxRectD, x2) == 16 &&
                  offsetof(OfxRectD, y2) == 24,
              "OfxRectD layout");

// Pixels are read in place from image rows.
static_assert(sizeof(OfxRGBAColourB) == 4 && offsetof(OfxRGBAColourB, a) == 3, "OfxRGBAColourB layout");
// 16-bit channels: alpha at 6 and size 8 mean four 2-byte channels with no gap, so a pixel of a
// row of width w starts at byte 8·i.
static_assert(sizeof(OfxRGBAColourS) == 8 && offsetof(OfxRGBAColourS, a) == 6, "OfxRGBAColourS layout");
// Float channels: four 4-byte values with alpha last at 12, one pixel per 16 bytes.
static_assert(sizeof(OfxRGBAColourF) == 16 && offsetof(OfxRGBAColourF, a) == 12, "OfxRGBAColourF layout");
// Double channels: alpha at 24, one pixel per 32 bytes.
static_assert(sizeof(OfxRGBAColourD) == 32 && offsetof(OfxRGBAColourD, a) == 24, "OfxRGBAColourD layout");
// Size 3 rather than 4 shows no padding is added to the 3-byte RGB pixel, so pixel i of a row
// starts at byte 3·i.
static_assert(sizeof(OfxRGBColourB) == 3 && offsetof(OfxRGBColourB, b) == 2, "OfxRGBColourB layout");
// Three 2-byte channels: blue at 4, total 6, again with no padding.
static_assert(sizeof(OfxRGBColourS) == 6 && offsetof(OfxRGBColourS, b) == 4, "OfxRGBColourS layout");
// Three floats: blue at 8, 12 bytes a pixel.
static_assert(sizeof(OfxRGBColourF) == 12 && offsetof(OfxRGBColourF, b) == 8, "OfxRGBColourF layout");
// Three doubles: blue at 16, 24 bytes a pixel.
static_assert(sizeof(OfxRGBColourD) == 24 && offsetof(OfxRGBColourD, b) == 16, "OfxRGBColourD layout");
// The YUVA records follow the same per-channel packing as RGBA: 8-bit alpha at 3, 4 bytes a pixel.
static_assert(sizeof(OfxYUVAColourB) == 4 && offsetof(OfxYUVAColourB, a) == 3, "OfxYUVAColourB layout");
// 16-bit YUVA: alpha at 6, 8 bytes a pixel.
static_assert(sizeof(OfxYUVAColourS) == 8 && offsetof(OfxYUVAColourS, a) == 6, "OfxYUVAColourS layout");
// Float YUVA: alpha at 12, 16 bytes a pixel.
static_assert(sizeof(OfxYUVAColourF) == 16 && offsetof(OfxYUVAColourF, a) == 12, "OfxYUVAColourF layout");

// Two pointer-sized members: the host handle at 0 and fetchSuite at 8, the slot a plug-in reads to
// obtain every suite.
static_assert(sizeof(OfxHost) == 16 && offsetof(OfxHost, fetchSuite) == 8, "OfxHost layout");
// A plug-in hands this record to the host, so its full 48 bytes must match, trailing padding
// included.
static_assert(sizeof(OfxPlugin) == 48, "OfxPlugin size");
// apiVersion at 8 is followed by pluginIdentifier at 16, so 4 bytes of alignment padding sit after
// it; the two version numbers share bytes 24 to 31 before the two function pointers at 32 and 40.
static_assert(offsetof(OfxPlugin, pluginApi) == 0 && offsetof(OfxPlugin, apiVersion) == 8 &&
                  offsetof(OfxPlugin, pluginIdentifier) == 16 && offsetof(OfxPlugin, pluginVersionMajor) == 24 &&
                  offsetof(OfxPlugin, pluginVersionMinor) == 28 && offsetof(OfxPlugin, setHost) == 32 &&
                  offsetof(OfxPlugin, mainEntry) == 40,
              "OfxPlugin layout");

// Each suite below is a record made only of function pointers, so every member takes one slot: 8
// bytes on x86-64.
constexpr std::size_t kSlot = sizeof(void*);

// The size pins the member count and the offsets pin the order: 18 slots make 144 bytes, and a
// member swapped with its neighbour would send a plug-in's call to the wrong function.
static_assert(sizeof(OfxPropertySuiteV1) == 18 * kSlot, "property suite: 18 functions");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointer) == 0 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetString) == 1 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetDouble) == 2 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetInt) == 3 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointerN) == 4 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetStringN) == 5 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetDoubleN) == 6 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetIntN) == 7 * kSlot, "");
// The getters start at slot 8 and mirror the setters in slots 0 to 7 in the same type order.
static_assert(offsetof(OfxPropertySuiteV1, propGetPointer) == 8 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetString) == 9 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDouble) == 10 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetInt) == 11 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetPointerN) == 12 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetStringN) == 13 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDoubleN) == 14 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetIntN) == 15 * kSlot, "");
// The two members outside the get/set pattern take the last slots, 16 and 17.
static_assert(offsetof(OfxPropertySuiteV1, propReset) == 16 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * kSlot, "");

// Also 18 slots, so 144 bytes; each offset below fixes a member's position.
static_assert(sizeof(OfxParameterSuiteV1) == 18 * kSlot, "parameter suite: 18 functions");
static_assert(offsetof(OfxParameterSuiteV1, paramDefine) == 0 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetHandle) == 1 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramSetGetPropertySet) == 2 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetPropertySet) == 3 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetValue) == 4 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetValueAtTime) == 5 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetDerivative) == 6 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetIntegral) == 7 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramSetValue) == 8 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramSetValueAtTime) == 9 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetNumKeys) == 10 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyTime) == 11 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyIndex) == 12 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteKey) == 13 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteAllKeys) == 14 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramCopy) == 15 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramEditBegin) == 16 * kSlot, "");
static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 17 * kSlot, "");

// Three slots, 24 bytes.
static_assert(sizeof(OfxTimeLineSuiteV1) == 3 * kSlot, "OfxTimeLineSuiteV1: 3 functions");
static_assert(offsetof(OfxTimeLineSuiteV1, getTime) == 0 * kSlot, "");
static_assert(offsetof(OfxTimeLineSuiteV1, gotoTime) == 1 * kSlot, "");
static_assert(offsetof(OfxTimeLineSuiteV1, getTimeBounds) == 2 * kSlot, "");

// Three slots, in call order start, update, end.
static_assert(sizeof(OfxProgressSuiteV1) == 3 * kSlot, "OfxProgressSuiteV1: 3 functions");
static_assert(offsetof(OfxProgressSuiteV1, progressStart) == 0 * kSlot, "");
static_assert(offsetof(OfxProgressSuiteV1, progressUpdate) == 1 * kSlot, "");
static_assert(offsetof(OfxProgressSuiteV1, progressEnd) == 2 * kSlot, "");

// Thirteen slots, 104 bytes; abort sits between the clip functions and the image-memory ones at
// slot 8.
static_assert(sizeof(OfxImageEffectSuiteV1) == 13 * kSlot, "OfxImageEffectSuiteV1: 13 functions");
static_assert(offsetof(OfxImageEffectSuiteV1, getPropertySet) == 0 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, getParamSet) == 1 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipDefine) == 2 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetHandle) == 3 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetPropertySet) == 4 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetImage) == 5 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipReleaseImage) == 6 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetRegionOfDefinition) == 7 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, abort) == 8 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryAlloc) == 9 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryFree) == 10 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryLock) == 11 * kSlot, "");
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryUnlock) == 12 * kSlot, "");

// Nine slots: four thread queries followed by five mutex functions from slot 4.
static_assert(sizeof(OfxMultiThreadSuiteV1) == 9 * kSlot, "OfxMultiThreadSuiteV1: 9 functions");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThread) == 0 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadNumCPUs) == 1 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIndex) == 2 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 3 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 4 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexDestroy) == 5 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexLock) == 6 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexUnLock) == 7 * kSlot, "");
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 8 * kSlot, "");

// A single slot holding message.
static_assert(sizeof(OfxMessageSuiteV1) == 1 * kSlot, "OfxMessageSuiteV1: 1 functions");
static_assert(offsetof(OfxMessageSuiteV1, message) == 0 * kSlot, "");

// V2 keeps message in slot 0, the V1 layout, and adds the persistent-message pair in slots 1 and
// 2.
static_assert(sizeof(OfxMessageSuiteV2) == 3 * kSlot, "OfxMessageSuiteV2: 3 functions");
static_assert(offsetof(OfxMessageSuiteV2, message) == 0 * kSlot, "");
static_assert(offsetof(OfxMessageSuiteV2, setPersistentMessage) == 1 * kSlot, "");
static_assert(offsetof(OfxMessageSuiteV2, clearPersistentMessage) == 2 * kSlot, "");

// Two slots: allocate at 0 and free at 1.
static_assert(sizeof(OfxMemorySuiteV1) == 2 * kSlot, "OfxMemorySuiteV1: 2 functions");
static_assert(offsetof(OfxMemorySuiteV1, memoryAlloc) == 0 * kSlot, "");
static_assert(offsetof(OfxMemorySuiteV1, memoryFree) == 1 * kSlot, "");

// Three slots, 24 bytes.
static_assert(sizeof(OfxInteractSuiteV1) == 3 * kSlot, "OfxInteractSuiteV1: 3 functions");
static_assert(offsetof(OfxInteractSuiteV1, interactSwapBuffers) == 0 * kSlot, "");
static_assert(offsetof(OfxInteractSuiteV1, interactRedraw) == 1 * kSlot, "");
static_assert(offsetof(OfxInteractSuiteV1, interactGetPropertySet) == 2 * kSlot, "");

// Three slots: load at 0, free at 1, flush at 2.
static_assert(sizeof(OfxImageEffectOpenGLRenderSuiteV1) == 3 * kSlot, "OfxImageEffectOpenGLRenderSuiteV1: 3 functions");
static_assert(offsetof(OfxImageEffectOpenGLRenderSuiteV1, clipLoadTexture) == 0 * kSlot, "");
static_assert(offsetof(OfxImageEffectOpenGLRenderSuiteV1, clipFreeTexture) == 1 * kSlot, "");
static_assert(offsetof(OfxImageEffectOpenGLRenderSuiteV1, flushResources) == 2 * kSlot, "");

// Nine slots: four camera functions, four lights functions, then clipGetTransform last at slot 8.
static_assert(sizeof(OfxKelvro3DSuiteV1) == 9 * kSlot, "OfxKelvro3DSuiteV1: 9 functions");
static_assert(offsetof(OfxKelvro3DSuiteV1, cameraDefine) == 0 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, cameraGetHandle) == 1 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, cameraGetPropertySet) == 2 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, cameraGetTransform) == 3 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, lightsDefine) == 4 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, lightsGetHandle) == 5 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, lightsGetPropertySet) == 6 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, lightsGetTransform) == 7 * kSlot, "");
static_assert(offsetof(OfxKelvro3DSuiteV1, clipGetTransform) == 8 * kSlot, "");
// The prototypes plug-ins call through: argument types, const-ness, pointer
// levels and the variadic ones.
template <class Member, class Expected>
constexpr bool kSame = std::is_same_v<Member, Expected>;

// std::is_same_v demands an exact match, so const on a pointee or an extra pointer level fails the
// build; here the string value is returned through a char**.
static_assert(kSame<decltype(OfxPropertySuiteV1::propGetString),
                    OfxStatus (*)(OfxPropertySetHandle, const char*, int, char**)>, "");
// Both levels of the string array are const, so a const char** declaration would fail this check.
static_assert(kSame<decltype(OfxPropertySuiteV1::propSetStringN),
                    OfxStatus (*)(OfxPropertySetHandle, const char*, int, const char* const*)>, "");
// Only the handle is typed; everything after it goes through the ellipsis, which the exact match
// keeps in place.
static_assert(kSame<decltype(OfxParameterSuiteV1::paramGetValue), OfxStatus (*)(OfxParamHandle, ...)>, "");
// The source range arrives through a const OfxRangeD*, which the checks above fix at 16 bytes.
static_assert(kSame<decltype(OfxParameterSuiteV1::paramCopy),
                    OfxStatus (*)(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*)>, "");
// The region comes in as a const OfxRectD* and the image comes back through an
// OfxPropertySetHandle*.
static_assert(kSame<decltype(OfxImageEffectSuiteV1::clipGetImage),
                    OfxStatus (*)(OfxImageClipHandle, OfxTime, const OfxRectD*, OfxPropertySetHandle*)>, "");
// abort returns a plain int rather than a status.
static_assert(kSame<decltype(OfxImageEffectSuiteV1::abort), int (*)(OfxImageEffectHandle)>, "");
// The byte count is passed by value as size_t, 8 bytes on x86-64.
static_assert(kSame<decltype(OfxImageEffectSuiteV1::imageMemoryAlloc),
                    OfxStatus (*)(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*)>, "");
// The locked memory comes back through a void**.
static_assert(kSame<decltype(OfxImageEffectSuiteV1::imageMemoryLock), OfxStatus (*)(OfxImageMemoryHandle, void**)>,
              "");
// The instance is an untyped void*, and the two bounds are written through double pointers.
static_assert(kSame<decltype(OfxTimeLineSuiteV1::getTimeBounds), OfxStatus (*)(void*, double*, double*)>, "");
static_assert(kSame<decltype(OfxProgressSuiteV1::progressUpdate), OfxStatus (*)(void*, double)>, "");
// The nested callback type is compared too: it receives two unsigned ints and the same void* that
// multiThread is given.
static_assert(kSame<decltype(OfxMultiThreadSuiteV1::multiThread),
                    OfxStatus (*)(void (*)(unsigned int, unsigned int, void*), unsigned int, void*)>, "");
// Takes no arguments and returns int.
static_assert(kSame<decltype(OfxMultiThreadSuiteV1::multiThreadIsSpawnedThread), int (*)()>, "");
// The new mutex comes back through OfxMutexHandle*, and an int follows it.
static_assert(kSame<decltype(OfxMultiThreadSuiteV1::mutexCreate), OfxStatus (*)(OfxMutexHandle*, int)>, "");
// Unlike mutexCreate, the handle here is passed by value.
static_assert(kSame<decltype(OfxMultiThreadSuiteV1::mutexTryLock), OfxStatus (*)(OfxMutexHandle)>, "");
// Three const char* arguments, then the variadic format arguments.
static_assert(kSame<decltype(OfxMessageSuiteV2::message),
                    OfxStatus (*)(void*, const char*, const char*, const char*, ...)>, "");
// V1's message must have exactly V2's prototype, so slot 0 of both suites is called the same way.
static_assert(kSame<decltype(OfxMessageSuiteV1::message), decltype(OfxMessageSuiteV2::message)>, "");
// Same out-pointer pattern as imageMemoryLock: the block comes back through a void**.
static_assert(kSame<decltype(OfxMemorySuiteV1::memoryAlloc), OfxStatus (*)(void*, size_t, void**)>, "");
static_assert(kSame<decltype(OfxInteractSuiteV1::interactGetPropertySet),
                    OfxStatus (*)(OfxInteractHandle, OfxPropertySetHandle*)>, "");
// A const char* sits between the time and the region, ahead of the out handle.
static_assert(kSame<decltype(OfxImageEffectOpenGLRenderSuiteV1::clipLoadTexture),
                    OfxStatus (*)(OfxImageClipHandle, OfxTime, const char*, const OfxRectD*, OfxPropertySetHandle*)>,
              "");
// Takes no arguments, not even a handle.
static_assert(kSame<decltype(OfxImageEffectOpenGLRenderSuiteV1::flushResources), OfxStatus (*)()>, "");
// An int comes between the lights handle and the time.
static_assert(kSame<decltype(OfxKelvro3DSuiteV1::lightsGetTransform),
                    OfxStatus (*)(OfxKelvroLightsHandle, int, OfxTime, OfxPropertySetHandle*)>, "");
// Suites come back as const void*, looked up by a const char* and an int.
static_assert(kSame<decltype(OfxHost::fetchSuite), const void* (*)(OfxPropertySetHandle, const char*, int)>, "");
// The plug-in's setHost takes a non-const OfxHost*, unlike the exported OfxSetHost checked next.
static_assert(kSame<decltype(OfxPlugin::setHost), void (*)(OfxHost*)>, "");
// Taking the address gives the exported function's pointer type, which must take a const OfxHost*
// and return OfxStatus.
static_assert(kSame<decltype(&OfxSetHost), OfxStatus (*)(const OfxHost*)>, "");

}  // namespace
