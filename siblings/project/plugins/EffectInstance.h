#pragma once
// An effect applied to a layer or a sequence clip.
#include <array>

#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/plugins/PluginInstance.h"

namespace kavo::project {

class EffectInstance : public PluginInstance {
 public:
  // `parentID`: the layer or clip carrying the effect; `parentTimelineID`:
  // the composition or editor sequence holding that object.
  EffectInstance(InstanceKind kind, const zytl::ZyID& id, std::shared_ptr<AbstractPlugin> plugin,
                 AbstractPluginManager* manager, const zytl::ZyID& parentID, const zytl::ZyID& parentTimelineID,
                 std::shared_ptr<PropertyManager> properties = nullptr)
      : PluginInstance(kind, id, std::move(plugin), manager, std::move(properties)),
        parentID_(parentID),
        parentTimelineID_(parentTimelineID) {}

  const zytl::ZyID& ParentID() const { return parentID_; }
  const zytl::ZyID& ParentTimelineID() const { return parentTimelineID_; }
  void SetParentID(const zytl::ZyID& id) { parentID_ = id; }
  void SetParentTimelineID(const zytl::ZyID& id) { parentTimelineID_ = id; }
  // Width and height of the layer carrying the effect in the manager's
  // project for this instance (the composition's size for a layer drawn
  // over the whole frame); 0 x 0 when there is no such layer.
  zytl::matl::ZyVector<2, float> GetParentLayerSize() const;
  // The part of its layer the effect is asked to draw, as the application
  // set it (four floats it hands on to its render manager); zeros for all.
  const std::array<float, 4>& Rectangle() const { return rectangle_; }
  void SetRectangle(const std::array<float, 4>& rectangle) { rectangle_ = rectangle; }

 private:
  zytl::ZyID parentID_;
  zytl::ZyID parentTimelineID_;
  std::array<float, 4> rectangle_{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace kavo::project
