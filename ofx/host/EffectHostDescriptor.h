#pragma once
// What an OpenFX plug-in reads of its host before it describes itself: the
// host's identity and capabilities, all read-only. Only the window handle
// changes after construction, when the application hands in a new one.
#include <atomic>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

namespace Properties {

// "OfxPropHostOSHandle": replaced by the application while plug-ins on other
// threads may be reading it, so the value is atomic.
class SharedHostOSHandle : public AbstractOFXProperty<void*> {
 public:
  explicit SharedHostOSHandle(void* handle) : value_(handle) {}

  OfxStatus SetValue(int index, void* value) override;
  OfxStatus SetValueN(int count, void* const* values) override;
  OfxStatus GetValue(int index, void** value) override;
  OfxStatus GetValueN(int count, void** values) override;
  OfxStatus Reset() override;
  OfxStatus GetDimension(int* count) override;
  const char* Name() const override { return kOfxPropHostOSHandle; }

  void* Value() const { return value_.load(std::memory_order_acquire); }
  void SetDirect(void* handle) { value_.store(handle, std::memory_order_release); }

 private:
  std::atomic<void*> value_;
};

}  // namespace Properties

class EffectHostDescriptor : public PropertyMap {
 public:
  // The host's OpenFX name and version as plug-ins see them.
  static constexpr const char* kHostName = "com.TORVENIX.KELVRO";
  static constexpr int kVersionMajor = 2;
  static constexpr int kVersionMinor = 2;

  // `label` is UTF-8; `osHandle` is the application's window (may be null).
  EffectHostDescriptor(const std::string& label, bool isBackground, void* osHandle);
  ~EffectHostDescriptor() override;

  const std::string& HostLabel() const { return label_; }
  void* HostOSHandle() const { return osHandle_.Value(); }
  void SetHostOSHandle(void* handle) { osHandle_.SetDirect(handle); }

 private:
  std::string label_;

  Properties::APIVersion apiVersion_;
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label labelProperty_;
  Properties::Version version_;
  Properties::VersionLabel versionLabel_;
  Properties::ImageEffectHostIsBackground isBackground_;
  Properties::ImageEffectSupportsOverlays supportsOverlays_;
  Properties::ImageEffectSupportsMultiResolution supportsMultiResolution_;
  Properties::ImageEffectSupportsTiles supportsTiles_;
  Properties::ImageEffectTemporalClipAccess temporalClipAccess_;
  Properties::ImageEffectSupportedComponents supportedComponents_;
  Properties::ImageEffectSupportedContexts supportedContexts_;
  Properties::ImageEffectSupportsMultipleClipDepths multipleClipDepths_;
  Properties::ImageEffectSupportsMultipleClipPARs multipleClipPARs_;
  Properties::ImageEffectSetableFrameRate setableFrameRate_;
  Properties::ImageEffectSetableFielding setableFielding_;
  Properties::ParamHostSupportsCustomInteract supportsCustomInteract_;
  Properties::ParamHostSupportsStringAnimation supportsStringAnimation_;
  Properties::ParamHostSupportsChoiceAnimation supportsChoiceAnimation_;
  Properties::ParamHostSupportsBooleanAnimation supportsBooleanAnimation_;
  Properties::ParamHostSupportsCustomAnimation supportsCustomAnimation_;
  Properties::ParamHostMaxParameters maxParameters_;
  Properties::ParamHostMaxPages maxPages_;
  Properties::ParamHostPageRowColumnCount pageRowColumnCount_;
  Properties::SharedHostOSHandle osHandle_;
  Properties::ParamHostSupportsParametricAnimation supportsParametricAnimation_;
  Properties::ImageEffectSupportedPixelDepths supportedPixelDepths_;
  Properties::ImageEffectInstanceSequentialRender sequentialRender_;
  Properties::ImageEffectOpenGLRenderSupported openGLRenderSupported_;
};

}  // namespace kavo::pendrel::OFX
