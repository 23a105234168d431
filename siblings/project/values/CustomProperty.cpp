/*
 * Manages CustomProperty ownership: copies ask the handler for their own data, moves hand data and
 * ownership over, assignments build a temporary and swap with it, and only owned data is disposed.
 */
#include "siblings/project/values/CustomProperty.h"

#include <utility>

namespace kavo::project {

CustomProperty::Handler::~Handler() = default;

CustomProperty CustomProperty::Borrow(HandlerPtr handler, void* data) {
  CustomProperty value(std::move(handler), data);
  // Unowned, so Release never disposes the caller's data.
  value.owned_ = false;
  return value;
}

CustomProperty::CustomProperty(const CustomProperty& other)
    : TypeName(other.TypeName), Bytes(other.Bytes), handler_(other.handler_) {
  // A copy of a borrowed value owns its copy; one with a handler but no data stays null and
  // unowned.
  if (handler_ && other.data_ != nullptr) {
    data_ = handler_->Copy(other.data_);
    owned_ = true;
  }
}

CustomProperty::CustomProperty(CustomProperty&& other) noexcept
    : TypeName(std::move(other.TypeName)),
      Bytes(std::move(other.Bytes)),
      handler_(std::move(other.handler_)),
      data_(std::exchange(other.data_, nullptr)),
      owned_(std::exchange(other.owned_, false)) {}

CustomProperty& CustomProperty::operator=(const CustomProperty& other) {
  if (this != &other) {
    // Copying first means a throwing handler Copy leaves this value as it was; the old contents go
    // with the temporary.
    CustomProperty copy(other);
    Swap(copy);
  }
  return *this;
}

CustomProperty& CustomProperty::operator=(CustomProperty&& other) noexcept {
  if (this != &other) {
    CustomProperty taken(std::move(other));
    Swap(taken);
  }
  return *this;
}

CustomProperty::~CustomProperty() { Release(); }

void CustomProperty::Release() noexcept {
  if (!owned_ || !handler_ || data_ == nullptr) return;
  try {
    handler_->Dispose(data_);
  } catch (...) {
    // A destructor cannot report it; the data is lost either way.
  }
  data_ = nullptr;
}

void CustomProperty::Swap(CustomProperty& other) noexcept {
  TypeName.swap(other.TypeName);
  Bytes.swap(other.Bytes);
  handler_.swap(other.handler_);
  std::swap(data_, other.data_);
  std::swap(owned_, other.owned_);
}

bool operator==(const CustomProperty& a, const CustomProperty& b) {
  // A handler value never equals a tag value, and the same data pointer counts as equal without
  // asking the handler.
  if (a.handler_ || b.handler_) {
    if (a.handler_ != b.handler_) return false;
    if (a.data_ == nullptr || b.data_ == nullptr) return a.data_ == b.data_;
    return a.data_ == b.data_ || a.handler_->Equal(a.data_, b.data_);
  }
  return a.TypeName == b.TypeName && a.Bytes == b.Bytes;
}

}  // namespace kavo::project
