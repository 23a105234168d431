/*
 * Builds the host record and suite tables that plug-ins receive, and answers their suite requests.
 * FillSuiteTables allocates and fills one record. FindSuite looks a table up by name and version,
 * and fetchSuite is the entry plug-ins call: it checks the host handle before looking up.
 * OFXGlobalHost owns the record through a unique pointer made once in its initializer, so the
 * record's address stays fixed for the host's life. Every property-set call on the host is
 * forwarded to the record's descriptor, which makes the host's property set and the descriptor one
 * and the same.
 */
#include "ofx/host/OFXGlobalHost.h"

#include <cstring>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {

std::unique_ptr<HostSuiteTables> FillSuiteTables(OFXGlobalHost* owner, const std::string& label, bool isBackground,
                                                 void* osHandle) {
  // Heap allocation keeps every table at one address for as long as the owner keeps the record.
  auto record = std::make_unique<HostSuiteTables>(label, isBackground, osHandle);
  record->owner = owner;
  // Plug-ins hand this back to fetchSuite and the property suite, where it
  // must be the address the live-handle registry holds.
  record->host.host = reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(owner));
  record->host.fetchSuite = &fetchSuite;
  // Each call writes the host's functions into this record's own table.
  FillPropertySuite(record->propertySuite);
  FillParameterSuite(record->parameterSuite);
  FillTimeLineSuite(record->timeLineSuite);
  FillProgressSuite(record->progressSuite);
  FillImageEffectSuite(record->imageEffectSuite);
  FillMultiThreadSuite(record->multiThreadSuite);
  FillMessageSuite(record->messageSuite);
  FillMemorySuite(record->memorySuite);
  FillInteractSuite(record->interactSuite);
  FillOpenGLRenderSuite(record->openGLRenderSuite);
  FillKelvro3DSuite(record->kelvro3DSuite);
  return record;
}

const void* FindSuite(const HostSuiteTables& record, const char* name, int version) {
  if (name == nullptr) return nullptr;
  struct Served {
    const char* name;
    const void* table;
    int highestVersion;
  };
  // Built on each call from the record's addresses; the third value is the highest version served.
  const Served served[] = {
      {kOfxPropertySuite, &record.propertySuite, 1},
      {kOfxParameterSuite, &record.parameterSuite, 1},
      {kOfxTimeLineSuite, &record.timeLineSuite, 1},
      {kOfxProgressSuite, &record.progressSuite, 1},
      {kOfxImageEffectSuite, &record.imageEffectSuite, 1},
      {kOfxMultiThreadSuite, &record.multiThreadSuite, 1},
      {kOfxMessageSuite, &record.messageSuite, 2},
      {kOfxMemorySuite, &record.memorySuite, 1},
      {kOfxInteractSuite, &record.interactSuite, 1},
      {kOfxOpenGLRenderSuite, &record.openGLRenderSuite, 1},
      {kOfxKelvro3DSuite, &record.kelvro3DSuite, 1},
  };
  // The first name match decides. For example, the message suite at version 2 gives its table, at
  // version 3 gives null, and the property suite at version 2 gives null.
  for (const Served& suite : served) {
    if (std::strcmp(name, suite.name) != 0) continue;
    return version >= 1 && version <= suite.highestVersion ? suite.table : nullptr;
  }
  return nullptr;
}

const void* fetchSuite(OfxPropertySetHandle host, const char* suiteName, int suiteVersion) {
  // No exception may reach the plug-in across the C interface, so any throw below becomes null.
  try {
    if (suiteName == nullptr) return nullptr;
    // A handle that is not a live global host comes back null here.
    OFXGlobalHost* global = AcceptHandleAs<OFXGlobalHost>(host, HandleKindGlobalHost);
    if (global == nullptr) return nullptr;
    return FindSuite(global->Tables(), suiteName, suiteVersion);
  } catch (...) {
    return nullptr;
  }
}

OFXGlobalHost::OFXGlobalHost(const std::string& label, bool isBackground, void* osHandle)
    : tables_(FillSuiteTables(this, label, isBackground, osHandle)) {
  // Only a complete host answers fetchSuite.
  AddKind(HandleKindGlobalHost);
}

OFXGlobalHost::~OFXGlobalHost() = default;

// Each property call below only forwards to the descriptor, with its status unchanged.
OfxStatus OFXGlobalHost::SetPointer(const char* name, int index, void* value) {
  return tables_->descriptor.SetPointer(name, index, value);
}
OfxStatus OFXGlobalHost::SetString(const char* name, int index, const char* value) {
  return tables_->descriptor.SetString(name, index, value);
}
OfxStatus OFXGlobalHost::SetDouble(const char* name, int index, double value) {
  return tables_->descriptor.SetDouble(name, index, value);
}
OfxStatus OFXGlobalHost::SetInt(const char* name, int index, int value) {
  return tables_->descriptor.SetInt(name, index, value);
}
OfxStatus OFXGlobalHost::SetPointerN(const char* name, int count, void* const* values) {
  return tables_->descriptor.SetPointerN(name, count, values);
}
OfxStatus OFXGlobalHost::SetStringN(const char* name, int count, const char* const* values) {
  return tables_->descriptor.SetStringN(name, count, values);
}
OfxStatus OFXGlobalHost::SetDoubleN(const char* name, int count, const double* values) {
  return tables_->descriptor.SetDoubleN(name, count, values);
}
OfxStatus OFXGlobalHost::SetIntN(const char* name, int count, const int* values) {
  return tables_->descriptor.SetIntN(name, count, values);
}
OfxStatus OFXGlobalHost::GetPointer(const char* name, int index, void** value) {
  return tables_->descriptor.GetPointer(name, index, value);
}
OfxStatus OFXGlobalHost::GetString(const char* name, int index, const char** value) {
  return tables_->descriptor.GetString(name, index, value);
}
OfxStatus OFXGlobalHost::GetDouble(const char* name, int index, double* value) {
  return tables_->descriptor.GetDouble(name, index, value);
}
OfxStatus OFXGlobalHost::GetInt(const char* name, int index, int* value) {
  return tables_->descriptor.GetInt(name, index, value);
}
OfxStatus OFXGlobalHost::GetPointerN(const char* name, int count, void** values) {
  return tables_->descriptor.GetPointerN(name, count, values);
}
OfxStatus OFXGlobalHost::GetStringN(const char* name, int count, const char** values) {
  return tables_->descriptor.GetStringN(name, count, values);
}
OfxStatus OFXGlobalHost::GetDoubleN(const char* name, int count, double* values) {
  return tables_->descriptor.GetDoubleN(name, count, values);
}
OfxStatus OFXGlobalHost::GetIntN(const char* name, int count, int* values) {
  return tables_->descriptor.GetIntN(name, count, values);
}
OfxStatus OFXGlobalHost::Reset(const char* name) { return tables_->descriptor.Reset(name); }
OfxStatus OFXGlobalHost::GetDimension(const char* name, int* count) {
  return tables_->descriptor.GetDimension(name, count);
}

}  // namespace kavo::pendrel::OFX
