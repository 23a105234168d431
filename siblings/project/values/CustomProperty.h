#pragma once
// A value the project keeps for someone else. Two forms:
// - a type tag and opaque bytes, which the project copies, compares and
//   stores itself;
// - a handler and a data handle: the handler (shared by every value of one
//   kind) creates, copies, blends, compares, disposes and converts the data
//   to and from text; the project never looks inside.
// Every copy of a handler value owns its data (made by the handler's copy)
// and disposes of it when it goes. A borrowed value (Borrow) only points at
// data someone else owns; its copies own theirs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

struct CustomProperty {
  // The operations in their binding slot order; the destructor comes last.
  class Handler {
   public:
    virtual void* CreateDefault() = 0;
    virtual void* Copy(void* data) = 0;
    virtual void* Interpolate(void* a, void* b, float t) = 0;
    virtual bool Equal(void* a, void* b) = 0;
    // Clears `data` afterwards.
    virtual void Dispose(void*& data) = 0;
    virtual XmlString ToText(void* data) = 0;
    virtual void* FromText(const XmlString& text) = 0;
    virtual ~Handler();
  };
  using HandlerPtr = std::shared_ptr<Handler>;

  std::string TypeName;
  std::vector<uint8_t> Bytes;

  CustomProperty() = default;
  CustomProperty(std::string typeName, std::vector<uint8_t> bytes)
      : TypeName(std::move(typeName)), Bytes(std::move(bytes)) {}
  // Takes ownership of `data`.
  CustomProperty(HandlerPtr handler, void* data) : handler_(std::move(handler)), data_(data), owned_(true) {}
  // Points at `data` without owning it: the owner keeps it alive longer.
  static CustomProperty Borrow(HandlerPtr handler, void* data);

  CustomProperty(const CustomProperty& other);
  CustomProperty(CustomProperty&& other) noexcept;
  CustomProperty& operator=(const CustomProperty& other);
  CustomProperty& operator=(CustomProperty&& other) noexcept;
  ~CustomProperty();

  const HandlerPtr& GetHandler() const { return handler_; }
  void* Data() const { return data_; }
  bool OwnsData() const { return owned_; }

  // Handler values: the same handler and data its handler calls equal (or
  // both null); tag values: the same tag and bytes.
  friend bool operator==(const CustomProperty& a, const CustomProperty& b);
  friend bool operator!=(const CustomProperty& a, const CustomProperty& b) { return !(a == b); }

 private:
  void Release() noexcept;
  void Swap(CustomProperty& other) noexcept;

  HandlerPtr handler_;
  void* data_ = nullptr;
  bool owned_ = false;
};

}  // namespace kavo::project
