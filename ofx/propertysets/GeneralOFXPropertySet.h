#pragma once
// A free-standing property set holding property objects in four typed
// lists, in the order they were added: the arguments of an action, or a
// parameter set's own properties. The first property of a name answers.
// Every call answers what the property answered; a name the set does not
// hold answers kOfxStatErrUnknown (a dimension of 0), one held only under
// another type kOfxStatErrBadHandle.
//
// Properties made by the set itself (Emplace, Add) live in room inside the
// set and go with it: an action's arguments, built per call, then cost no
// allocation. Properties handed in as shared objects are shared as before.
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "ofx/properties/AbstractOFXProperty.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"

namespace kavo::pendrel::OFX {

class GeneralOFXPropertySet : public AbstractOFXPropertySet {
 public:
  GeneralOFXPropertySet();
  ~GeneralOFXPropertySet() override;

  GeneralOFXPropertySet(const GeneralOFXPropertySet&) = delete;
  GeneralOFXPropertySet& operator=(const GeneralOFXPropertySet&) = delete;

  void AddPointerProperty(std::shared_ptr<AbstractOFXProperty<void*>> property);
  void AddStringProperty(std::shared_ptr<AbstractOFXProperty<const char*>> property);
  void AddDoubleProperty(std::shared_ptr<AbstractOFXProperty<double>> property);
  void AddIntProperty(std::shared_ptr<AbstractOFXProperty<int>> property);

  // Makes a property of class P from the constructor arguments, owned by the
  // set, and adds it to the list of its type. The reference lives as long as
  // the set.
  template <class P, class... Args>
  P& Emplace(Args&&... args);
  // The same with the values set one index after the other, from 0.
  template <class P, class... Values>
  P& Add(Values... values) {
    P& property = Emplace<P>();
    int index = 0;
    (property.SetValue(index++, values), ...);
    return property;
  }

  OfxStatus SetPointer(const char* name, int index, void* value) override;
  OfxStatus SetString(const char* name, int index, const char* value) override;
  OfxStatus SetDouble(const char* name, int index, double value) override;
  OfxStatus SetInt(const char* name, int index, int value) override;
  OfxStatus SetPointerN(const char* name, int count, void* const* values) override;
  OfxStatus SetStringN(const char* name, int count, const char* const* values) override;
  OfxStatus SetDoubleN(const char* name, int count, const double* values) override;
  OfxStatus SetIntN(const char* name, int count, const int* values) override;
  OfxStatus GetPointer(const char* name, int index, void** value) override;
  OfxStatus GetString(const char* name, int index, const char** value) override;
  OfxStatus GetDouble(const char* name, int index, double* value) override;
  OfxStatus GetInt(const char* name, int index, int* value) override;
  OfxStatus GetPointerN(const char* name, int count, void** values) override;
  OfxStatus GetStringN(const char* name, int count, const char** values) override;
  OfxStatus GetDoubleN(const char* name, int count, double* values) override;
  OfxStatus GetIntN(const char* name, int count, int* values) override;
  OfxStatus Reset(const char* name) override;
  OfxStatus GetDimension(const char* name, int* count) override;

  // The first property of the type with exactly this name, or null.
  AbstractOFXProperty<void*>* FindPointerProperty(const char* name) const;
  AbstractOFXProperty<const char*>* FindStringProperty(const char* name) const;
  AbstractOFXProperty<double>* FindDoubleProperty(const char* name) const;
  AbstractOFXProperty<int>* FindIntProperty(const char* name) const;
  // Whether any of the four lists holds the name.
  bool Holds(const char* name) const;

 private:
  // The answer for a name the list of a call's type lacks.
  OfxStatus MissingStatus(const char* name) const;

  // In insertion order: the first entries in place, the rest behind them.
  // The entries only point; owners_ and room_ keep the objects.
  template <class T>
  struct List {
    static constexpr std::size_t kInPlace = 8;
    AbstractOFXProperty<T>* first[kInPlace];  // [0, count) in use
    std::size_t count = 0;
    std::vector<AbstractOFXProperty<T>*> more;

    void Append(AbstractOFXProperty<T>* entry) {
      if (count < kInPlace) {
        first[count++] = entry;
      } else {
        more.push_back(entry);
      }
    }
    AbstractOFXProperty<T>* Find(const char* name) const;
  };

  // Room for the properties the set makes, each behind a header that
  // destroys it; what does not fit is allocated on its own.
  struct alignas(alignof(std::max_align_t)) Header {
    void (*destroy)(void*);
    std::size_t size;  // of header and object together
  };
  static constexpr std::size_t kRoom = 1024;
  static constexpr std::size_t Rounded(std::size_t size) {
    return (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
  }

  template <class P>
  void Enter(P* property);
  void Keep(std::shared_ptr<void> owner);

  List<void*> pointers_;
  List<const char*> strings_;
  List<double> doubles_;
  List<int> ints_;
  // The properties handed in shared.
  std::vector<std::shared_ptr<void>> owners_;
  // Objects made in room_ from its start to used_, each after its Header.
  alignas(alignof(std::max_align_t)) unsigned char room_[kRoom];
  std::size_t used_ = 0;
};

template <class P>
void GeneralOFXPropertySet::Enter(P* property) {
  if constexpr (std::is_base_of_v<AbstractOFXProperty<void*>, P>) {
    pointers_.Append(property);
  } else if constexpr (std::is_base_of_v<AbstractOFXProperty<const char*>, P>) {
    strings_.Append(property);
  } else if constexpr (std::is_base_of_v<AbstractOFXProperty<double>, P>) {
    doubles_.Append(property);
  } else {
    static_assert(std::is_base_of_v<AbstractOFXProperty<int>, P>, "a property of one of the four types");
    ints_.Append(property);
  }
}

template <class P, class... Args>
P& GeneralOFXPropertySet::Emplace(Args&&... args) {
  static_assert(alignof(P) <= alignof(std::max_align_t), "no over-aligned properties");
  constexpr std::size_t need = Rounded(sizeof(Header)) + Rounded(sizeof(P));
  if (kRoom - used_ < need) {
    auto owner = std::make_shared<P>(std::forward<Args>(args)...);
    P* property = owner.get();
    Keep(std::move(owner));
    Enter(property);
    return *property;
  }
  unsigned char* at = room_ + used_;
  P* property = ::new (static_cast<void*>(at + Rounded(sizeof(Header)))) P(std::forward<Args>(args)...);
  ::new (static_cast<void*>(at)) Header{[](void* object) { static_cast<P*>(object)->~P(); }, need};
  used_ += need;
  Enter(property);
  return *property;
}

}  // namespace kavo::pendrel::OFX
