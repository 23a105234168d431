// The parameter definitions of an After Effects-style plug-in file: where
// add_param stores them, how an index names its property, and the shared
// handlers of arbitrary-data parameters.
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "ae/host/PFProg.h"
#include "ae/params/AEArbitraryDataHandler.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel {

int AEPluginFile::RegisterAEParameter(PF_ParamDef* def, int index) {
  if (def == nullptr) return -1;
  // index -1 appends; the only other accepted index is the current size, so passing 0, 1, 2 in
  // order all succeed.
  const size_t next = d_->params.size();
  // The plug-in's index only ever names the next place: any other would
  // grow the list to it or wrap around.
  if (index != -1 && (index < 0 || static_cast<size_t>(index) != next)) return -1;
  // An id of 0 is replaced by the position and written back into the plug-in's def too: the third
  // parameter with id 0 gets id 2. The property name is this id in decimal.
  if (def->uu.id == 0) def->uu.id = static_cast<A_long>(next);
  d_->params.push_back(*def);
  return static_cast<int>(next);
}

bool AEPluginFile::ParamDefinition(int index, PF_ParamDef& def) const {
  if (index < 0 || static_cast<size_t>(index) >= d_->params.size()) return false;
  def = d_->params[static_cast<size_t>(index)];
  return true;
}

std::string AEPluginFile::GetPropertyNameFromIndex(int index) const {
  A_long id = 0;
  // Empty text when ParamID fails for the index.
  return ParamID(index, id) ? std::to_string(id) : std::string();
}

int AEPluginFile::GetIndexFromPropertyName(const std::string& name) const {
  // Linear search for the first parameter whose id text matches: "7" finds the one with id 7, and
  // no match gives -1.
  for (size_t i = 0; i < d_->params.size(); ++i)
    if (std::to_string(d_->params[i].uu.id) == name) return static_cast<int>(i);
  return -1;
}

void AEPluginFile::RegisterScaleBasedProperty(const std::string& name) { d_->scaleBasedNames.push_back(name); }

bool AEPluginFile::IsScaleBasedProperty(const std::string& name) const {
  for (const std::string& n : d_->scaleBasedNames)
    if (n == name) return true;
  return false;
}

PF_CustomUIInfo AEPluginFile::CustomUIInfo() const { return d_->customUIInfo; }

void AEPluginFile::SetCustomUIInfo(const PF_CustomUIInfo& info) { d_->customUIInfo = info; }

namespace {

std::shared_ptr<AEArbitraryDataHandler> HandlerFor(AEPluginFile& file, AEPluginFile::Private& d,
                                                   const PF_ArbitraryDef& def) {
  std::lock_guard<std::mutex> lock(d.arbHandlersMutex);
  // One handler per arbitrary id per file, made on first use under the mutex; later defs with the
  // same id get it back, with the refcon and pad of the first.
  auto& slot = d.arbHandlers[def.id];
  if (!slot) slot = std::make_shared<AEArbitraryDataHandler>(&file, def.refconPV, def.id, def.pad);
  return slot;
}

}  // namespace

project::CustomProperty AEPluginFile::ToCustomPropertyValue(const PF_ArbitraryDef& def) {
  // Borrows the def's own handle without a plug-in call, while CreateCustomPropertyCopyFromValue
  // below asks the plug-in for a copy.
  return project::CustomProperty::Borrow(HandlerFor(*this, *d_, def), def.value);
}

project::CustomProperty AEPluginFile::CreateCustomPropertyCopyFromValue(const PF_ArbitraryDef& def) {
  const auto handler = HandlerFor(*this, *d_, def);
  // A null value yields a property with no data and no plug-in call.
  void* copy = def.value != nullptr ? handler->Copy(def.value) : nullptr;
  return project::CustomProperty(handler, copy);
}

void AEPluginFile::ReleaseArbitraryData() {
  // Must run before DetachArbitraryDataHandlers: after Detach, Dispose sends nothing, so the
  // plug-in could no longer free these handles. Property entries are named by uu.id, while
  // handlers are keyed by the arbitrary def's own id.
  for (size_t i = 0; i < d_->params.size(); ++i) {
    PF_ParamDef& def = d_->params[i];
    if (def.param_type != PF_Param_ARBITRARY_DATA) continue;
    const std::string name = std::to_string(def.uu.id);
    try {
      if (d_->properties && d_->properties->HasProperty(name)) {
        // Values of the file's own set go while the plug-in can still
        // dispose of them.
        d_->properties->SetStaticValue(name, project::CustomProperty());
        d_->properties->SetDefaultValue(name, project::CustomProperty());
        if (const auto keys = d_->properties->KeyFrames(name)) keys->Clear();
      }
      // The default handle was handed over with add_param.
      std::shared_ptr<AEArbitraryDataHandler> handler;
      {
        std::lock_guard<std::mutex> lock(d_->arbHandlersMutex);
        auto found = d_->arbHandlers.find(def.u.arb_d.id);
        if (found != d_->arbHandlers.end()) handler = found->second;
      }
      if (handler && def.u.arb_d.dephault != nullptr) {
        void* data = def.u.arb_d.dephault;
        handler->Dispose(data);
      }
    } catch (...) {
      // Going away regardless.
    }
    // Cleared even after a failure, so the stored definitions never hand the same handle to
    // Dispose twice.
    def.u.arb_d.dephault = nullptr;
    def.u.arb_d.value = nullptr;
  }
}

void AEPluginFile::DetachArbitraryDataHandlers() {
  std::lock_guard<std::mutex> lock(d_->arbHandlersMutex);
  // Every handler made for this file, including any still shared by values.
  for (auto& entry : d_->arbHandlers) entry.second->Detach();
}

PF_Err AEPluginFile::ArbDataCallback(PF_ArbParamsExtra* extra) {
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  // A minimal in_data with no time, no sequence data and the file's global data; a time_scale of
  // 1000 with steps of 1 counts time in thousandths of a second.
  in.quality = PF_Quality_HI;
  in.current_time = 0;
  in.time_step = 1;
  in.total_time = 0;
  in.local_time_step = 1;
  in.time_scale = 1000;
  in.global_data = d_->Global();
  in.sequence_data = nullptr;
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  out.global_data = in.global_data;
  // The prog lives for the whole call, so effect_ref stays valid while the plug-in runs.
  PFProg prog(PF_Cmd_ARBITRARY_CALLBACK, d_->manager, this, nullptr);
  in.effect_ref = prog.Ref();
  try {
    return CallEntryPoint(PF_Cmd_ARBITRARY_CALLBACK, &in, &out, nullptr, nullptr, extra);
  } catch (...) {
    // A library that will not load answers as a plug-in that failed.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

}  // namespace kavo::pendrel
