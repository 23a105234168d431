#pragma once
// Parameters with a value in the project: the animation and evaluation
// properties, the keyframe operations, the single write path and the pieces
// every value control is built from.
#include <string>
#include <type_traits>

#include "ofx/params/ControlParam.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {
class PropertyValueRange;
}

namespace kavo::pendrel::OFX {

class ValueParameter : public ControlParam {
 public:
  ValueParameter(ParamSet* set, const char* typeString, const std::string& name, bool descriptor);
  ~ValueParameter() override;

  // Refreshes "OfxParamPropIsAnimating" from the key count before it is read.
  void OnBeforeGet(const char* name, int indexOrCount, void* out) override;
  void OnPropertySet(const char* name) override;

  OfxStatus GetNumKeys(unsigned int* count) override;
  OfxStatus GetKeyTime(unsigned int index, double* time) override;
  OfxStatus GetKeyIndex(double time, int direction, int* index) override;
  OfxStatus DeleteKey(double time) override;
  OfxStatus DeleteAllKeys() override;
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  using ControlParam::Assign;
  // ControlParam::Assign plus the animation and evaluation properties.
  virtual ValueParameter& Assign(const ValueParameter& source);

  // The keyframe operations on an explicit property key.
  OfxStatus GetNumKeysOf(const std::string& key, unsigned int* count);
  OfxStatus GetKeyTimeOf(const std::string& key, unsigned int index, double* time);
  OfxStatus GetKeyIndexOf(const std::string& key, double time, int direction, int* index);
  OfxStatus DeleteKeyOf(const std::string& key, double time);
  OfxStatus DeleteAllKeysOf(const std::string& key);
  // The source's keys inside `range` (all when null), moved by `offset`
  // frames, onto `key`.
  OfxStatus CopyKeysFrom(const std::string& key, const std::string& sourceKey, double offset,
                         const OfxRangeD* range);
  // Switches the change notifications of `key` off when the plug-in does not
  // want to evaluate on change.
  void ApplyEvaluateOnChange(const std::string& key);

  // Of the effect's context: its layer's source, its composition or the
  // editing sequence; 1 when none says otherwise, and for 0 or a value that
  // is not finite.
  double PixelAspectRatio() const;
  // Whether positions of this effect are stored corrected for it.
  bool AppliesPixelAspect() const;

  // The single write path of every value class: the application's callbacks
  // while it records the effect instance's edits, else the effect instance's
  // property directly (the static value, or a key when animated or asked
  // for at a time of an animatable property).
  template <class T>
  OfxStatus SetValueAtTimeAs(const T& value, double time, const std::string& key, bool atTime) {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
                      std::is_same_v<T, project::KavoColor> || std::is_same_v<T, project::Point2D> ||
                      std::is_same_v<T, std::wstring>,
                  "the value types parameters store");
    return WriteValueAtTime(project::PropertyValue(value), time, key, atTime);
  }

  bool Animates() const { return animates_.Value(); }
  bool EvaluatesOnChange() const { return evaluateOnChange_.Value(); }

 protected:
  // The effect instance's property manager, or null; `effect` receives the
  // instance.
  std::shared_ptr<project::PropertyManager> EffectProperties(project::AbstractPluginInstance** effect) const;
  // 0 when the plug-in may change the effect instance now, else 9: no owner
  // or manager, or the application is applying a change of its own.
  OfxStatus CheckWriteAllowed() const;

  // Pieces of BuildUI. The property of `key` (animatable unless the
  // parameter does not animate); false when the project refused it.
  bool CreateValueProperty(const PropertyManagerPtr& properties, const std::string& key,
                           const project::PropertyValue& defaultValue, const project::PropertyValueRange* range) const;
  void ApplyNotificationSetting(const PropertyManagerPtr& properties, const std::string& key) const;
  // 0x01 animates, 0x02 hidden (secret, disabled or host-controlled), 0x40
  // in place of 0x01 when it cannot undo.
  int ValueControlFlags() const;

  Properties::ParamAnimates animates_;
  Properties::ParamIsAnimating isAnimating_;
  Properties::ParamIsAutoKeying isAutoKeying_;
  Properties::ParamPersistant persistant_;
  Properties::ParamEvaluateOnChange evaluateOnChange_;
  Properties::ParamPluginMayWrite pluginMayWrite_;
  Properties::ParamCacheInvalidation cacheInvalidation_;

 private:
  OfxStatus WriteValueAtTime(const project::PropertyValue& value, double time, const std::string& key, bool atTime);
};

}  // namespace kavo::pendrel::OFX
