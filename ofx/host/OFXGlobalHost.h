#pragma once
// The one OpenFX host of a plug-in manager: the OfxHost record every plug-in
// receives through setHost, the host's read-only property set, and the
// function tables of the suites it serves. The record and the tables stay at
// the same addresses until the host is destroyed, so plug-ins may keep them.
#include <memory>
#include <string>

#include "ofx/host/EffectHostDescriptor.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

namespace kavo::pendrel::OFX {

class OFXGlobalHost;

// Owned by its global host, never copied.
struct HostSuiteTables {
  HostSuiteTables(const std::string& label, bool isBackground, void* osHandle)
      : descriptor(label, isBackground, osHandle) {}
  HostSuiteTables(const HostSuiteTables&) = delete;
  HostSuiteTables& operator=(const HostSuiteTables&) = delete;

  OFXGlobalHost* owner = nullptr;
  OfxHost host{};
  EffectHostDescriptor descriptor;
  OfxPropertySuiteV1 propertySuite{};
  OfxParameterSuiteV1 parameterSuite{};
  OfxTimeLineSuiteV1 timeLineSuite{};
  OfxProgressSuiteV1 progressSuite{};
  OfxImageEffectSuiteV1 imageEffectSuite{};
  OfxMultiThreadSuiteV1 multiThreadSuite{};
  // Version 1 is this table's first member.
  OfxMessageSuiteV2 messageSuite{};
  OfxMemorySuiteV1 memorySuite{};
  OfxInteractSuiteV1 interactSuite{};
  OfxImageEffectOpenGLRenderSuiteV1 openGLRenderSuite{};
  OfxKelvro3DSuiteV1 kelvro3DSuite{};
};

// A new record for `owner`: the host record points back at the owner and at
// fetchSuite, the descriptor holds the given values, every table is full.
std::unique_ptr<HostSuiteTables> FillSuiteTables(OFXGlobalHost* owner, const std::string& label, bool isBackground,
                                                 void* osHandle);

// The table served under `name` and `version`, or null. Names compare as
// exact bytes; "OfxMessageSuite" is served as versions 1 and 2, every other
// suite as version 1 only.
const void* FindSuite(const HostSuiteTables& record, const char* name, int version);

// The OfxHost entry: null unless `host` is a live global host and the suite
// is served. Never throws. C++ linkage on purpose: an exported C symbol of
// this name would interpose on a plug-in's own.
const void* fetchSuite(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);

// A read-only property set (kind 0x1 | 0x100) whose contents are the
// descriptor's.
class OFXGlobalHost : public AbstractOFXPropertySet {
 public:
  // `label` is UTF-8; `osHandle` the application's window (may be null).
  OFXGlobalHost(const std::string& label, bool isBackground, void* osHandle);
  ~OFXGlobalHost() override;

  OFXGlobalHost(const OFXGlobalHost&) = delete;
  OFXGlobalHost& operator=(const OFXGlobalHost&) = delete;

  // What every plug-in's setHost receives.
  OfxHost* Host() { return &tables_->host; }
  const HostSuiteTables& Tables() const { return *tables_; }
  EffectHostDescriptor& Descriptor() { return tables_->descriptor; }

  // Replaces "OfxPropHostOSHandle" in place; safe while plug-ins read it.
  void SetHostOSHandle(void* handle) { tables_->descriptor.SetHostOSHandle(handle); }

  OfxStatus SetPointer(const char* name, int index, void* value) override;
  OfxStatus SetString(const char* name, int index, const char* value) override;
  OfxStatus SetDouble(const char* name, int index, double value) override;
  OfxStatus SetInt(const char* name, int index, int value) override;
  OfxStatus SetPointerN(const char* name, int count, void* const* values) override;
  OfxStatus SetStringN(const char* name, int count, const char* const* values) override;
  OfxStatus SetDoubleN(const char* name, int count, const double* values) override;
  OfxStatus SetIntN(const char* name, int count, const int* values) override;
  OfxStatus GetPointer(const char* name, int index, void** value) override;
  OfxStatus GetString(const char* name, int index, const char** value) override;
  OfxStatus GetDouble(const char* name, int index, double* value) override;
  OfxStatus GetInt(const char* name, int index, int* value) override;
  OfxStatus GetPointerN(const char* name, int count, void** values) override;
  OfxStatus GetStringN(const char* name, int count, const char** values) override;
  OfxStatus GetDoubleN(const char* name, int count, double* values) override;
  OfxStatus GetIntN(const char* name, int count, int* values) override;
  OfxStatus Reset(const char* name) override;
  OfxStatus GetDimension(const char* name, int* count) override;

 private:
  std::unique_ptr<HostSuiteTables> tables_;
};

}  // namespace kavo::pendrel::OFX
