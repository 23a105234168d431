#pragma once
// A transition between two clips of the editor sequence.
#include "siblings/project/plugins/PluginInstance.h"

namespace kavo::project {

class Transition : public PluginInstance {
 public:
  Transition(const zytl::ZyID& id, std::shared_ptr<AbstractPlugin> plugin, AbstractPluginManager* manager,
             const zytl::ZyID& fromObject, const zytl::ZyID& toObject, int relativeStartFrame, int length,
             std::shared_ptr<PropertyManager> properties = nullptr)
      : PluginInstance(KindTransition, id, std::move(plugin), manager, std::move(properties)),
        from_(fromObject),
        to_(toObject),
        relativeStartFrame_(relativeStartFrame),
        length_(length) {}

  // The outgoing clip; null at the start of the sequence.
  const zytl::ZyID& FromObject() const { return from_; }
  const zytl::ZyID& ToObject() const { return to_; }
  // Start relative to the clip it is placed on, in frames.
  int RelativeStartFrame() const { return relativeStartFrame_; }
  int Length() const { return length_; }

 private:
  zytl::ZyID from_;
  zytl::ZyID to_;
  int relativeStartFrame_;
  int length_;
};

}  // namespace kavo::project
