#pragma once
// The two- and three-dimensional parameters: one property per component
// (key ":_x", ":_y", ":_z"), component labels, key operations that look at
// the first value property only, and copies component by component.
#include <string>
#include <vector>

#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class ComponentParameter : public ValueParameter {
 public:
  ComponentParameter(ParamSet* set, const char* typeString, const std::string& name, bool descriptor,
                     int dimensions);
  ~ComponentParameter() override;

  // Secret, enabled and evaluate-on-change for every value property.
  void OnPropertySet(const char* name) override;

  OfxStatus GetNumKeys(unsigned int* count) override;
  OfxStatus GetKeyTime(unsigned int index, double* time) override;
  OfxStatus GetKeyIndex(double time, int direction, int* index) override;
  OfxStatus DeleteKey(double time) override;
  OfxStatus DeleteAllKeys() override;

  int Dimensions() const { return dimensions_; }
  // The properties the values live in, x first: one per component unless a
  // class keeps them in one.
  virtual std::vector<std::string> ValueKeys() const;

 protected:
  std::vector<std::string> ComponentKeys() const;
  // Copies the keys of each component from the source's, x first, and
  // answers the first status that is not 0.
  OfxStatus CopyComponentsFrom(const ComponentParameter& source, double offset, const OfxRangeD* range);
  // The group node the components' controls go under, kept as UINode.
  NodePtr AppendGroupNode(const NodePtr& parent, const std::wstring& label);
  std::wstring DimensionLabel(int component) const;

  Properties::ParamDimensionLabel dimensionLabel_;

 private:
  const int dimensions_;
};

}  // namespace kavo::pendrel::OFX
