/*
 * Registers the page's child list and page order as string properties of the parameter.
 * CreateInstance gives the new copy the base parameter state and the child list.
 */
#include "ofx/params/PageParameter.h"

namespace kavo::pendrel::OFX {

PageParameter::PageParameter(ParamSet* set, const std::string& name, bool descriptor)
    : NoValueOperations<Parameter>(set, kOfxParamTypePage, name, descriptor) {
  AddStringProperty(&pageChild_, false);
  AddStringProperty(&pageOrder_, false);
}

PageParameter::~PageParameter() = default;

std::shared_ptr<Parameter> PageParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<PageParameter>(owner, Name(), descriptor);
  copy->Parameter::Assign(*this);
  copy->pageChild_.Values() = pageChild_.Values();
  return copy;
}

}  // namespace kavo::pendrel::OFX
