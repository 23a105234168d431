/*
 * Adds the Integer3D-only pieces to the shared integer component template: CopyFrom accepts only
 * another Integer3D parameter and copies component by component, and CreateInstance clones a fresh
 * object through CopyOwnProperties.
 */
#include "ofx/params/Integer3DParameter.h"

namespace kavo::pendrel::OFX {

Integer3DParameter::~Integer3DParameter() = default;

OfxStatus Integer3DParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  auto* other = dynamic_cast<Integer3DParameter*>(source);
  if (other == nullptr) return kOfxStatErrBadHandle;
  return CopyComponentsFrom(*other, offset, range);
}

std::shared_ptr<Parameter> Integer3DParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<Integer3DParameter>(owner, Name(), descriptor);
  CopyOwnProperties(*copy);
  return copy;
}

}  // namespace kavo::pendrel::OFX
