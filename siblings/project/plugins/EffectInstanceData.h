#pragma once
// The plug-in data a project effect instance keeps alive for a plug-in host
// that needs an object of its own per instance (an OpenFX instance). Native
// plug-ins keep their raw pointer instead.
namespace kavo::project {

class EffectInstanceData {
 public:
  EffectInstanceData() = default;
  EffectInstanceData(const EffectInstanceData&) = delete;
  EffectInstanceData& operator=(const EffectInstanceData&) = delete;
  virtual ~EffectInstanceData();
  // Which host made the data; the OpenFX host answers 1.
  virtual int DataKind() const = 0;
};

}  // namespace kavo::project
