#pragma once
// The property set of the host's long-lived OpenFX objects. The properties
// are members of the derived object, which registers them in its constructor;
// the maps only index them by name (unsigned byte order) and type, with one
// read-only flag per name.
//
// A name the set does not hold answers kOfxStatErrUnknown, as the property
// suite promises: plug-ins probe optional properties that way and take any
// other answer as an error. A name held only under another type stays a bad
// handle, and so does a set or reset of a read-only name.
#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ofx/properties/AbstractOFXProperty.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"

namespace kavo::pendrel::OFX {

class PropertyMap : public AbstractOFXPropertySet {
 public:
  PropertyMap();
  ~PropertyMap() override;

  PropertyMap(const PropertyMap&) = delete;
  PropertyMap& operator=(const PropertyMap&) = delete;

  // Enters the property under its Name in the map of its type, replacing one
  // of the same name there, and sets the name's read-only flag.
  void AddIntProperty(AbstractOFXProperty<int>* property, bool readOnly);
  void AddDoubleProperty(AbstractOFXProperty<double>* property, bool readOnly);
  // Also for enumeration properties.
  void AddStringProperty(AbstractOFXProperty<const char*>* property, bool readOnly);
  void AddPointerProperty(AbstractOFXProperty<void*>* property, bool readOnly);

  // The first value of a string property; empty when there is none.
  std::string FirstString(const char* name) const;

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

  // Runs before every get, also for names the set does not hold; derived
  // classes refresh a property here. `out` is the caller's out pointer.
  virtual void OnBeforeGet(const char* name, int indexOrCount, void* out);
  // Runs after every successful set or reset.
  virtual void OnPropertySet(const char* name);

  bool IsReadOnly(const char* name) const;
  // Whether any of the four maps holds the name.
  bool Holds(const char* name) const;

  // Room for the maps of a set made per call, so that entering its names
  // allocates nothing; it must outlive the maps (a base before this one).
  template <std::size_t Bytes>
  struct MapRoom {
    alignas(std::max_align_t) std::byte bytes[Bytes];
    std::pmr::monotonic_buffer_resource resource{bytes, Bytes, std::pmr::new_delete_resource()};
  };

 protected:
  explicit PropertyMap(std::pmr::memory_resource* room);

 private:
  // The answer for a name the map of a call's type lacks.
  OfxStatus MissingStatus(const char* name) const;

  // The key views the name of the property entered last under it (the
  // property outlives its entry, as its pointer must), so that building a
  // set allocates no name; a replacement re-keys the entry to the new
  // property's name. string_view compares as unsigned bytes, the order
  // strcmp gives. Sorted vectors rather than trees: the image sets are
  // built per fetch, and a tree costs an allocation per name.
  template <class V>
  using FlatMap = std::pmr::vector<std::pair<std::string_view, V>>;
  template <class T>
  using Map = FlatMap<AbstractOFXProperty<T>*>;

  template <class T>
  OfxStatus Set(Map<T>& map, const char* name, int index, T value);
  template <class T>
  OfxStatus SetN(Map<T>& map, const char* name, int count, const T* values);
  template <class T>
  OfxStatus Get(Map<T>& map, const char* name, int index, T* value);
  template <class T>
  OfxStatus GetN(Map<T>& map, const char* name, int count, T* values);

  Map<int> ints_;
  Map<double> doubles_;
  Map<void*> pointers_;
  Map<const char*> strings_;
  FlatMap<bool> readOnly_;
};

}  // namespace kavo::pendrel::OFX
