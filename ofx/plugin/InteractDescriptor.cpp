/*
 * Gives the overlay interact's property set alpha on and a 32-bit depth, copies its state between
 * descriptors, and sends its describe action at most once, through CallInteractEntry.
 */
#include "ofx/plugin/InteractDescriptor.h"

namespace kavo::pendrel::OFX {

InteractDescriptor::InteractDescriptor() {
  hasAlpha_[0] = 1;
  bitDepth_[0] = 32;
  AddIntProperty(&hasAlpha_, true);
  AddIntProperty(&bitDepth_, true);
  AddStringProperty(&slaveToParam_, false);
}

InteractDescriptor::~InteractDescriptor() = default;

void InteractDescriptor::CopyFrom(const InteractDescriptor& other) {
  if (&other == this) return;
  hasAlpha_ = other.hasAlpha_;
  bitDepth_ = other.bitDepth_;
  slaveToParam_ = other.slaveToParam_;
  mainEntry_ = other.mainEntry_;
  // The described flag and the status travel together, so a copy never describes the interact
  // again.
  described_ = other.described_;
  describeStatus_ = other.describeStatus_;
}

OfxStatus InteractDescriptor::Describe(const std::string& identifier) {
  if (described_) return describeStatus_;
  if (mainEntry_ == nullptr) return kOfxStatErrUnknown;
  // The flag is set before the call. A describe that throws is stored as kOfxStatErrFatal and is
  // never sent again; later calls return that stored status.
  described_ = true;
  describeStatus_ = CallInteractEntry(mainEntry_, kOfxActionDescribe, this, nullptr, identifier);
  return describeStatus_;
}

}  // namespace kavo::pendrel::OFX
