/*
 * Answers the property suite's calls by finding the name in the list of the call's own type and
 * forwarding the call to that property, whose status comes back unchanged. Add*Property appends a
 * raw pointer to its list and parks the shared pointer in owners_; properties built by Emplace
 * live in room_ and are torn down here by walking their headers. Lookups are linear, so the first
 * property added under a name answers. A name missing from the call's list goes through
 * MissingStatus.
 */
#include "ofx/propertysets/GeneralOFXPropertySet.h"

#include <cstring>
#include <utility>

namespace kavo::pendrel::OFX {

namespace {

// Length first, then the bytes.
bool SameName(const char* a, std::size_t aLength, const char* b) {
  // A property without a name never matches. Looking for "Foo" (length 3), a property named
  // "Foobar" fails on 6 ≠ 3 before memcmp reads any bytes.
  if (b == nullptr) return false;
  return std::strlen(b) == aLength && std::memcmp(a, b, aLength) == 0;
}

}  // namespace

template <class T>
AbstractOFXProperty<T>* GeneralOFXPropertySet::List<T>::Find(const char* name) const {
  // A null name finds nothing, so the forwarding calls fall through to MissingStatus, which
  // answers bad handle for it.
  if (name == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  // In-place entries first, then the overflow vector, which together keep insertion order, so of
  // two properties with one name the earlier wins; null entries, left by adding an empty shared
  // pointer, are skipped.
  for (std::size_t i = 0; i < count; ++i) {
    AbstractOFXProperty<T>* property = first[i];
    if (property != nullptr && SameName(name, length, property->Name())) return property;
  }
  for (AbstractOFXProperty<T>* property : more) {
    if (property != nullptr && SameName(name, length, property->Name())) return property;
  }
  return nullptr;
}

GeneralOFXPropertySet::GeneralOFXPropertySet() = default;

void GeneralOFXPropertySet::Keep(std::shared_ptr<void> owner) {
  // An empty pointer keeps nothing; its list entry is then null and Find skips it.
  if (!owner) return;
  // A parameter set's own properties come this way, a dozen or so.
  if (owners_.capacity() == 0) owners_.reserve(8);
  owners_.push_back(std::move(owner));
}

GeneralOFXPropertySet::~GeneralOFXPropertySet() {
  // Walks the blocks Emplace laid out from the start of room_, each a header followed by its
  // object; header->size steps to the next header. With 16-byte alignment, a 16-byte header and a
  // 40-byte property give 16 + 48 = 64, so the next header sits at 64. Shared properties go later,
  // with owners_.
  for (std::size_t at = 0; at < used_;) {
    const Header* header = std::launder(reinterpret_cast<const Header*>(room_ + at));
    header->destroy(room_ + at + Rounded(sizeof(Header)));
    at += header->size;
  }
}

// The raw pointer is taken before the move empties the shared pointer; the list only points, while
// owners_ keeps the object alive as long as the set.
void GeneralOFXPropertySet::AddPointerProperty(std::shared_ptr<AbstractOFXProperty<void*>> property) {
  pointers_.Append(property.get());
  Keep(std::move(property));
}
void GeneralOFXPropertySet::AddStringProperty(std::shared_ptr<AbstractOFXProperty<const char*>> property) {
  strings_.Append(property.get());
  Keep(std::move(property));
}
void GeneralOFXPropertySet::AddDoubleProperty(std::shared_ptr<AbstractOFXProperty<double>> property) {
  doubles_.Append(property.get());
  Keep(std::move(property));
}
void GeneralOFXPropertySet::AddIntProperty(std::shared_ptr<AbstractOFXProperty<int>> property) {
  ints_.Append(property.get());
  Keep(std::move(property));
}

AbstractOFXProperty<void*>* GeneralOFXPropertySet::FindPointerProperty(const char* name) const {
  return pointers_.Find(name);
}
AbstractOFXProperty<const char*>* GeneralOFXPropertySet::FindStringProperty(const char* name) const {
  return strings_.Find(name);
}
AbstractOFXProperty<double>* GeneralOFXPropertySet::FindDoubleProperty(const char* name) const {
  return doubles_.Find(name);
}
AbstractOFXProperty<int>* GeneralOFXPropertySet::FindIntProperty(const char* name) const {
  return ints_.Find(name);
}

bool GeneralOFXPropertySet::Holds(const char* name) const {
  return FindPointerProperty(name) != nullptr || FindStringProperty(name) != nullptr ||
         FindDoubleProperty(name) != nullptr || FindIntProperty(name) != nullptr;
}

// SetInt("width") on a set holding "width" only as a double finds no int property, Holds is true,
// and the answer is bad handle; a name held nowhere answers unknown.
OfxStatus GeneralOFXPropertySet::MissingStatus(const char* name) const {
  return name == nullptr || Holds(name) ? kOfxStatErrBadHandle : kOfxStatErrUnknown;
}

// Only the list of the call's own type is searched; index, count and value checks are left to the
// property.
#define PENDREL_FORWARD(Find, call)                  \
  do {                                               \
    auto* property = Find(name);                     \
    if (property == nullptr) return MissingStatus(name); \
    return property->call;                           \
  } while (false)

OfxStatus GeneralOFXPropertySet::SetPointer(const char* name, int index, void* value) {
  PENDREL_FORWARD(FindPointerProperty, SetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::SetString(const char* name, int index, const char* value) {
  PENDREL_FORWARD(FindStringProperty, SetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::SetDouble(const char* name, int index, double value) {
  PENDREL_FORWARD(FindDoubleProperty, SetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::SetInt(const char* name, int index, int value) {
  PENDREL_FORWARD(FindIntProperty, SetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::SetPointerN(const char* name, int count, void* const* values) {
  PENDREL_FORWARD(FindPointerProperty, SetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::SetStringN(const char* name, int count, const char* const* values) {
  PENDREL_FORWARD(FindStringProperty, SetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::SetDoubleN(const char* name, int count, const double* values) {
  PENDREL_FORWARD(FindDoubleProperty, SetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::SetIntN(const char* name, int count, const int* values) {
  PENDREL_FORWARD(FindIntProperty, SetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::GetPointer(const char* name, int index, void** value) {
  PENDREL_FORWARD(FindPointerProperty, GetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::GetString(const char* name, int index, const char** value) {
  PENDREL_FORWARD(FindStringProperty, GetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::GetDouble(const char* name, int index, double* value) {
  PENDREL_FORWARD(FindDoubleProperty, GetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::GetInt(const char* name, int index, int* value) {
  PENDREL_FORWARD(FindIntProperty, GetValue(index, value));
}
OfxStatus GeneralOFXPropertySet::GetPointerN(const char* name, int count, void** values) {
  PENDREL_FORWARD(FindPointerProperty, GetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::GetStringN(const char* name, int count, const char** values) {
  PENDREL_FORWARD(FindStringProperty, GetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::GetDoubleN(const char* name, int count, double* values) {
  PENDREL_FORWARD(FindDoubleProperty, GetValueN(count, values));
}
OfxStatus GeneralOFXPropertySet::GetIntN(const char* name, int count, int* values) {
  PENDREL_FORWARD(FindIntProperty, GetValueN(count, values));
}

#undef PENDREL_FORWARD

// Types are tried in pointer, string, double, int order and the first holding the name is reset; a
// null name matches none and ends in bad handle.
OfxStatus GeneralOFXPropertySet::Reset(const char* name) {
  if (auto* p = FindPointerProperty(name)) return p->Reset();
  if (auto* s = FindStringProperty(name)) return s->Reset();
  if (auto* d = FindDoubleProperty(name)) return d->Reset();
  if (auto* i = FindIntProperty(name)) return i->Reset();
  return MissingStatus(name);
}

// Once all four lists have missed, the count is zeroed when given, and MissingStatus can only
// answer unknown, since Holds searches the same four lists.
OfxStatus GeneralOFXPropertySet::GetDimension(const char* name, int* count) {
  if (name == nullptr) return kOfxStatErrBadHandle;
  if (auto* p = FindPointerProperty(name)) return p->GetDimension(count);
  if (auto* s = FindStringProperty(name)) return s->GetDimension(count);
  if (auto* d = FindDoubleProperty(name)) return d->GetDimension(count);
  if (auto* i = FindIntProperty(name)) return i->GetDimension(count);
  if (count != nullptr) *count = 0;
  return MissingStatus(name);
}

}  // namespace kavo::pendrel::OFX
