#pragma once
// A free-standing property set owning shared property objects in four typed
// lists, in the order they were added: the arguments of an action, or a
// parameter set's own properties. The first property of a name answers.
// Every call answers what the property answered; a name the set does not
// hold answers kOfxStatErrUnknown (a dimension of 0), one held only under
// another type kOfxStatErrBadHandle.
#include <memory>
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

  struct Storage {
    std::vector<std::shared_ptr<AbstractOFXProperty<void*>>> pointers;
    std::vector<std::shared_ptr<AbstractOFXProperty<const char*>>> strings;
    std::vector<std::shared_ptr<AbstractOFXProperty<double>>> doubles;
    std::vector<std::shared_ptr<AbstractOFXProperty<int>>> ints;
  };
  // In the set itself: an action's arguments are built per call.
  Storage storage_;
};

}  // namespace kavo::pendrel::OFX
