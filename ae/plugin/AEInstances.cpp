// An effect instance's sequence data: made, let go, saved into the project
// and restored from it. The data is a handle of the host's handle memory
// kept in the instance's own data pointer.
#include <cstring>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/memory/AEMemoryManager.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "ae/plugin/EnteredEffectInstance.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"

namespace kavo::pendrel {
namespace {

PF_Handle DataOf(project::AbstractPluginInstance* instance) {
  return static_cast<PF_Handle>(instance->PluginInstanceData());
}

}  // namespace

PF_Err AEPluginFile::SendInstanceCommand(PFProg& prog, PF_Cmd command, PF_Handle sequenceData, bool keepGlobal,
                                         PF_Handle& returned) {
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  in.effect_ref = prog.Ref();
  d_->HandGlobal(in, out);
  in.sequence_data = sequenceData;
  out.sequence_data = sequenceData;
  const PF_Err result = CallEntryPoint(command, &in, &out, nullptr, nullptr, nullptr);
  if (keepGlobal) d_->KeepGlobal(out.global_data);
  // Without an entry point the record keeps the data it was given.
  returned = out.sequence_data;
  return result;
}

void AEPluginFile::SetupInstance(project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return;
  EnsurePluginSetup();
  EnteredEffectInstance entered(d_->manager, instance);
  PFProg prog(PF_Cmd_SEQUENCE_SETUP, d_->manager, this, instance);
  PF_Handle data = nullptr;
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_SETUP, nullptr, true, data);
  instance->SetPluginInstanceData(data);
  // Flattened and expanded once at once, so that a plug-in whose flat and
  // live forms differ finds its live form from the start.
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_FLATTEN, DataOf(instance), true, data);
  instance->SetPluginInstanceData(data);
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_RESETUP, DataOf(instance), true, data);
  instance->SetPluginInstanceData(data);
}

void AEPluginFile::ShutdownInstance(project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return;
  EnsurePluginSetup();
  EnteredEffectInstance entered(d_->manager, instance);
  PFProg prog(PF_Cmd_SEQUENCE_SETDOWN, d_->manager, this, instance);
  PF_Handle data = nullptr;
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_SETDOWN, DataOf(instance), true, data);
  // The sequence data is gone after set-down, whatever handle the plug-in
  // hands back (commonly the one it has just disposed of): a later call on
  // the instance must never be given a dead handle.
  instance->SetPluginInstanceData(nullptr);
  // A later instance at the same address starts afresh.
  ForgetEventState(instance);
}

void AEPluginFile::SerializeInstanceData(project::AbstractPluginInstance* instance, project::XmlDocument& document,
                                         project::XmlNode& node) {
  if (instance == nullptr) return;
  EnsurePluginSetup();
  const PF_Handle live = DataOf(instance);
  if (live == nullptr) return;
  EnteredEffectInstance entered(d_->manager, instance);
  const std::shared_ptr<AEMemoryManager> memory = AEMemoryManagerInstance();
  auto write = [&](PF_Handle handle) {
    const uint64_t size = memory->GetHandleSize(handle);
    const auto* bytes = static_cast<const unsigned char*>(memory->LockHandle(handle));
    instance->WriteInstanceBytes(document, node, bytes, static_cast<int>(size > INT32_MAX ? INT32_MAX : size));
    memory->UnlockHandle(handle);
  };

  PFProg prog(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, d_->manager, this, instance);
  PF_Handle flat = nullptr;
  const PF_Err result = SendInstanceCommand(prog, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, live, false, flat);
  if (result == PF_Err_NONE && flat != nullptr && flat != live) {
    // A flat copy: the live data stays as it is.
    write(flat);
    memory->DisposeHandle(flat);
    return;
  }
  prog.command = PF_Cmd_SEQUENCE_FLATTEN;
  PF_Handle current = nullptr;
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_FLATTEN, live, false, current);
  // Recorded at once: should the plug-in fail below, the instance holds the
  // handle that is alive, never the one flattening replaced.
  instance->SetPluginInstanceData(current);
  if (current != nullptr) write(current);
  prog.command = PF_Cmd_SEQUENCE_RESETUP;
  PF_Handle expanded = nullptr;
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_RESETUP, current, false, expanded);
  instance->SetPluginInstanceData(expanded);
}

void AEPluginFile::DeserializeInstanceData(project::AbstractPluginInstance* instance, const unsigned char* bytes,
                                           int count) {
  if (instance == nullptr || bytes == nullptr || count <= 0) return;
  EnsurePluginSetup();
  const std::shared_ptr<AEMemoryManager> memory = AEMemoryManagerInstance();
  PF_Handle restored = reinterpret_cast<PF_Handle>(memory->NewHandle(static_cast<uint64_t>(count)));
  if (restored != nullptr) {
    std::memcpy(memory->LockHandle(restored), bytes, static_cast<size_t>(count));
    memory->UnlockHandle(restored);
  }
  EnteredEffectInstance entered(d_->manager, instance);
  PFProg prog(PF_Cmd_SEQUENCE_FLATTEN, d_->manager, this, instance);
  if (const PF_Handle old = DataOf(instance)) {
    PF_Handle flat = nullptr;
    SendInstanceCommand(prog, PF_Cmd_SEQUENCE_FLATTEN, old, false, flat);
    memory->DisposeHandle(flat);
    instance->SetPluginInstanceData(nullptr);
  }
  if (restored == nullptr) return;
  prog.command = PF_Cmd_SEQUENCE_RESETUP;
  PF_Handle data = nullptr;
  SendInstanceCommand(prog, PF_Cmd_SEQUENCE_RESETUP, restored, false, data);
  instance->SetPluginInstanceData(data);
}

void AEPluginFile::RegisterParentingChainLayerPicker(const char* name) {
  std::lock_guard<std::mutex> lock(d_->pickersMutex);
  d_->parentingChainPickers.push_back(name);
}

std::vector<const char*> AEPluginFile::ParentingChainLayerPickers() const {
  std::lock_guard<std::mutex> lock(d_->pickersMutex);
  return d_->parentingChainPickers;
}

}  // namespace kavo::pendrel
