/*
 * Keeps properties in four maps, one per value type, each sorted by name and searched by binary
 * search, plus a fifth map from name to a read-only flag. Entries hold raw pointers and views of
 * the properties' own names, so each property added must outlive the map. Setters refuse null or
 * read-only names before the lookup and call OnPropertySet only after an OK answer; getters call
 * OnBeforeGet first. All five maps draw memory from the resource given at construction.
 */
#include "ofx/propertysets/PropertyMap.h"

#include <algorithm>

namespace kavo::pendrel::OFX {

// With no resource given, the maps allocate through the global new and delete.
PropertyMap::PropertyMap() : PropertyMap(std::pmr::new_delete_resource()) {}

// All five maps share this one resource, which must outlive the map.
PropertyMap::PropertyMap(std::pmr::memory_resource* room)
    : ints_(room), doubles_(room), pointers_(room), strings_(room), readOnly_(room) {}

PropertyMap::~PropertyMap() = default;

namespace {

template <class Map>
auto LowerBound(Map& map, std::string_view key) {
  // Assign keeps every map in ascending key order, which is what makes this binary search valid.
  return std::lower_bound(map.begin(), map.end(), key,
                          [](const auto& entry, std::string_view k) { return entry.first < k; });
}

// Entered under the view of `name`, which must live as long as the entry:
// an existing entry takes the new view too, since the string behind the old
// one may go with the property it belonged to.
template <class Map, class V>
void Assign(Map& map, const char* name, V value) {
  // Most sets hold a dozen or two names: room for them at once.
  if (map.capacity() == 0) map.reserve(16);
  const std::string_view key(name);
  // Names entered in order append without a search.
  if (map.empty() || map.back().first < key) {
    map.emplace_back(key, value);
    return;
  }
  // With keys {"a","c"} and a new "b": "c" is not below "b", the search stops at "c", which
  // differs, so "b" goes in before it, giving {"a","b","c"}; a new "d" would have been appended
  // above.
  auto it = LowerBound(map, key);
  if (it != map.end() && it->first == key) {
    it->first = key;
    it->second = value;
    return;
  }
  map.emplace(it, key, value);
}

template <class Map, class P>
void Enter(Map& map, P* property) {
  // A null property or a nameless one is ignored, and the Add*Property callers then skip the
  // read-only flag too.
  if (property == nullptr) return;
  const char* name = property->Name();
  if (name == nullptr) return;
  Assign(map, name, property);
}

template <class Map>
auto FindEntry(Map& map, std::string_view key) {
  auto it = LowerBound(map, key);
  return it != map.end() && it->first == key ? it : map.end();
}

template <class Map>
auto Find(Map& map, const char* name) -> decltype(map.begin()->second) {
  // name must not be null, since it becomes a string_view; every caller checks it first.
  auto it = FindEntry(map, std::string_view(name));
  return it == map.end() ? nullptr : it->second;
}

template <class Map>
bool Contains(const Map& map, std::string_view key) {
  return FindEntry(map, key) != map.end();
}

}  // namespace

void PropertyMap::AddIntProperty(AbstractOFXProperty<int>* property, bool readOnly) {
  Enter(ints_, property);
  // The read-only flag is keyed by name alone, so all four types share it and a later add of the
  // same name under any type replaces it; adding a name twice to one type replaces the property.
  if (property && property->Name()) Assign(readOnly_, property->Name(), readOnly);
}

void PropertyMap::AddDoubleProperty(AbstractOFXProperty<double>* property, bool readOnly) {
  Enter(doubles_, property);
  if (property && property->Name()) Assign(readOnly_, property->Name(), readOnly);
}

void PropertyMap::AddStringProperty(AbstractOFXProperty<const char*>* property, bool readOnly) {
  Enter(strings_, property);
  if (property && property->Name()) Assign(readOnly_, property->Name(), readOnly);
}

void PropertyMap::AddPointerProperty(AbstractOFXProperty<void*>* property, bool readOnly) {
  Enter(pointers_, property);
  if (property && property->Name()) Assign(readOnly_, property->Name(), readOnly);
}

bool PropertyMap::Holds(const char* name) const {
  // A null name is held nowhere; callers refuse null before MissingStatus is reached.
  if (name == nullptr) return false;
  const std::string_view key(name);
  return Contains(ints_, key) || Contains(doubles_, key) || Contains(pointers_, key) || Contains(strings_, key);
}

OfxStatus PropertyMap::MissingStatus(const char* name) const {
  return Holds(name) ? kOfxStatErrBadHandle : kOfxStatErrUnknown;
}

bool PropertyMap::IsReadOnly(const char* name) const {
  if (name == nullptr) return false;
  // A name never flagged counts as writable.
  auto it = FindEntry(readOnly_, std::string_view(name));
  return it != readOnly_.end() && it->second;
}

template <class T>
OfxStatus PropertyMap::Set(Map<T>& map, const char* name, int index, T value) {
  // Null and read-only names are refused before the lookup, so writing a read-only name answers
  // bad handle even under the wrong type. OnPropertySet runs only after the property accepts the
  // value; a refused set notifies nothing.
  if (name == nullptr || IsReadOnly(name)) return kOfxStatErrBadHandle;
  AbstractOFXProperty<T>* property = Find(map, name);
  if (property == nullptr) return MissingStatus(name);
  const OfxStatus status = property->SetValue(index, value);
  if (status != kOfxStatOK) return status;
  OnPropertySet(name);
  return kOfxStatOK;
}

template <class T>
OfxStatus PropertyMap::SetN(Map<T>& map, const char* name, int count, const T* values) {
  if (name == nullptr || IsReadOnly(name)) return kOfxStatErrBadHandle;
  AbstractOFXProperty<T>* property = Find(map, name);
  if (property == nullptr) return MissingStatus(name);
  const OfxStatus status = property->SetValueN(count, values);
  if (status != kOfxStatOK) return status;
  OnPropertySet(name);
  return kOfxStatOK;
}

template <class T>
OfxStatus PropertyMap::Get(Map<T>& map, const char* name, int index, T* value) {
  if (name == nullptr) return kOfxStatErrBadHandle;
  // The hook runs before the lookup and the read, so it sees every get with a name, including
  // those for names the map lacks.
  OnBeforeGet(name, index, static_cast<void*>(value));
  AbstractOFXProperty<T>* property = Find(map, name);
  if (property == nullptr) return MissingStatus(name);
  return property->GetValue(index, value);
}

template <class T>
OfxStatus PropertyMap::GetN(Map<T>& map, const char* name, int count, T* values) {
  if (name == nullptr) return kOfxStatErrBadHandle;
  OnBeforeGet(name, count, static_cast<void*>(values));
  AbstractOFXProperty<T>* property = Find(map, name);
  if (property == nullptr) return MissingStatus(name);
  return property->GetValueN(count, values);
}

OfxStatus PropertyMap::SetPointer(const char* name, int index, void* value) {
  return Set(pointers_, name, index, value);
}
OfxStatus PropertyMap::SetString(const char* name, int index, const char* value) {
  return Set(strings_, name, index, value);
}
OfxStatus PropertyMap::SetDouble(const char* name, int index, double value) {
  return Set(doubles_, name, index, value);
}
OfxStatus PropertyMap::SetInt(const char* name, int index, int value) { return Set(ints_, name, index, value); }
OfxStatus PropertyMap::SetPointerN(const char* name, int count, void* const* values) {
  return SetN(pointers_, name, count, values);
}
OfxStatus PropertyMap::SetStringN(const char* name, int count, const char* const* values) {
  return SetN(strings_, name, count, values);
}
OfxStatus PropertyMap::SetDoubleN(const char* name, int count, const double* values) {
  return SetN(doubles_, name, count, values);
}
OfxStatus PropertyMap::SetIntN(const char* name, int count, const int* values) {
  return SetN(ints_, name, count, values);
}
OfxStatus PropertyMap::GetPointer(const char* name, int index, void** value) {
  return Get(pointers_, name, index, value);
}
std::string PropertyMap::FirstString(const char* name) const {
  // Gives an owned copy of the value at index 0, or an empty string when the name is missing, of
  // another type, refused, or holds a null pointer.
  const char* value = nullptr;
  // Reading changes nothing; the getters are not const only because the
  // property-set interface's are not.
  if (const_cast<PropertyMap*>(this)->GetString(name, 0, &value) != kOfxStatOK || value == nullptr) return {};
  return value;
}

OfxStatus PropertyMap::GetString(const char* name, int index, const char** value) {
  return Get(strings_, name, index, value);
}
OfxStatus PropertyMap::GetDouble(const char* name, int index, double* value) {
  return Get(doubles_, name, index, value);
}
OfxStatus PropertyMap::GetInt(const char* name, int index, int* value) { return Get(ints_, name, index, value); }
OfxStatus PropertyMap::GetPointerN(const char* name, int count, void** values) {
  return GetN(pointers_, name, count, values);
}
OfxStatus PropertyMap::GetStringN(const char* name, int count, const char** values) {
  return GetN(strings_, name, count, values);
}
OfxStatus PropertyMap::GetDoubleN(const char* name, int count, double* values) {
  return GetN(doubles_, name, count, values);
}
OfxStatus PropertyMap::GetIntN(const char* name, int count, int* values) { return GetN(ints_, name, count, values); }

OfxStatus PropertyMap::Reset(const char* name) {
  // Types are tried in pointer, string, double, int order. A name found in no map answers unknown
  // directly, since all four were searched; OnPropertySet follows only an OK reset.
  if (name == nullptr || IsReadOnly(name)) return kOfxStatErrBadHandle;
  OfxStatus status = kOfxStatErrBadHandle;
  if (auto* p = Find(pointers_, name)) {
    status = p->Reset();
  } else if (auto* s = Find(strings_, name)) {
    status = s->Reset();
  } else if (auto* d = Find(doubles_, name)) {
    status = d->Reset();
  } else if (auto* i = Find(ints_, name)) {
    status = i->Reset();
  } else {
    return kOfxStatErrUnknown;
  }
  if (status == kOfxStatOK) OnPropertySet(name);
  return status;
}

OfxStatus PropertyMap::GetDimension(const char* name, int* count) {
  // No read-only check and no hook here: the dimension comes from the first type holding the name,
  // and a missing name zeroes the count when one is given.
  if (name == nullptr) return kOfxStatErrBadHandle;
  if (auto* p = Find(pointers_, name)) return p->GetDimension(count);
  if (auto* s = Find(strings_, name)) return s->GetDimension(count);
  if (auto* d = Find(doubles_, name)) return d->GetDimension(count);
  if (auto* i = Find(ints_, name)) return i->GetDimension(count);
  if (count != nullptr) *count = 0;
  return kOfxStatErrUnknown;
}

// Both hooks do nothing here, so a plain map only stores and reads.
void PropertyMap::OnBeforeGet(const char*, int, void*) {}
void PropertyMap::OnPropertySet(const char*) {}

}  // namespace kavo::pendrel::OFX
