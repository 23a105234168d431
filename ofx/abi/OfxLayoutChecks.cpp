// Plug-ins are compiled against the published OpenFX records, so ours must
// have the same size and member offsets on x86-64.
#include <cstddef>

#include "ofxCore.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace {

static_assert(sizeof(OfxStatus) == 4, "OfxStatus is an int");
static_assert(sizeof(OfxTime) == 8, "OfxTime is a double");
static_assert(sizeof(OfxRangeI) == 8 && offsetof(OfxRangeI, max) == 4, "OfxRangeI layout");
static_assert(sizeof(OfxRangeD) == 16 && offsetof(OfxRangeD, max) == 8, "OfxRangeD layout");
static_assert(sizeof(OfxPointI) == 8 && offsetof(OfxPointI, y) == 4, "OfxPointI layout");
static_assert(sizeof(OfxPointD) == 16 && offsetof(OfxPointD, y) == 8, "OfxPointD layout");
static_assert(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, y1) == 4 && offsetof(OfxRectI, x2) == 8 &&
                  offsetof(OfxRectI, y2) == 12,
              "OfxRectI layout");
static_assert(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, y1) == 8 && offsetof(OfxRectD, x2) == 16 &&
                  offsetof(OfxRectD, y2) == 24,
              "OfxRectD layout");

static_assert(sizeof(OfxHost) == 16 && offsetof(OfxHost, fetchSuite) == 8, "OfxHost layout");
static_assert(sizeof(OfxPlugin) == 48, "OfxPlugin size");
static_assert(offsetof(OfxPlugin, pluginApi) == 0 && offsetof(OfxPlugin, apiVersion) == 8 &&
                  offsetof(OfxPlugin, pluginIdentifier) == 16 && offsetof(OfxPlugin, pluginVersionMajor) == 24 &&
                  offsetof(OfxPlugin, pluginVersionMinor) == 28 && offsetof(OfxPlugin, setHost) == 32 &&
                  offsetof(OfxPlugin, mainEntry) == 40,
              "OfxPlugin layout");

constexpr std::size_t kSlot = sizeof(void*);

static_assert(sizeof(OfxPropertySuiteV1) == 18 * kSlot, "property suite: 18 functions");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointer) == 0 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetString) == 1 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetDouble) == 2 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetInt) == 3 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetPointerN) == 4 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetStringN) == 5 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetDoubleN) == 6 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propSetIntN) == 7 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetPointer) == 8 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetString) == 9 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDouble) == 10 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetInt) == 11 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetPointerN) == 12 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetStringN) == 13 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDoubleN) == 14 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetIntN) == 15 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propReset) == 16 * kSlot, "");
static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * kSlot, "");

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

}  // namespace
