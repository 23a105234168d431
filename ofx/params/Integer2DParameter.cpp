/*
 * Adds the Integer2D-only pieces to the shared integer component template: CopyFrom accepts only
 * another Integer2D parameter and copies component by component, and CreateInstance clones a fresh
 * object through CopyOwnProperties.
 */
#include "ofx/params/Integer2DParameter.h"

namespace kavo::pendrel::OFX {

Integer2DParameter::~Integer2DParameter() = default;

OfxStatus Integer2DParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  auto* other = dynamic_cast<Integer2DParameter*>(source);
  if (other == nullptr) return kOfxStatErrBadHandle;
  return CopyComponentsFrom(*other, offset, range);
}

std::shared_ptr<Parameter> Integer2DParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<Integer2DParameter>(owner, Name(), descriptor);
  CopyOwnProperties(*copy);
  return copy;
}

}  // namespace kavo::pendrel::OFX
