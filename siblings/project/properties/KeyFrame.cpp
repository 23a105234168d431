#include "siblings/project/properties/KeyFrame.h"

namespace kavo::project {

void KeyFrame::SetValue(const PropertyValue& value) {
  value_ = value;  // the variant assigns in place for the same alternative
  changed_ = true;
  if (auto observer = observer_.lock()) observer->NotifyObservers(true);
}

}  // namespace kavo::project
