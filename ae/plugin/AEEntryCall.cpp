// Entry calls of an After Effects-style plug-in file: loading the entry
// point, the one-time set-ups, the input record every call starts with and
// the nesting rule.
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ae/host/AECallbackTables.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {
namespace {

// The calling thread's plug-in calls, innermost last, across all files.
// Only the owning thread touches its stack, so it needs no lock.
thread_local std::vector<PF_InData*> currentInData;
// The calling thread's call depth per file. Per thread: the interface and
// render threads call one file at once, and only re-entry on one thread is
// limited.
thread_local std::unordered_map<const AEPluginFile::Private*, int> callDepths;

// The head of the event record PF_Cmd_EVENT carries: its context handle,
// then its event type.
struct EventExtraHead {
  void* contextH;
  PF_EventType e_type;
};

bool MayNest(PF_Cmd command, void* extra) {
  if (command == PF_Cmd_ARBITRARY_CALLBACK || command == PF_Cmd_SMART_PRE_RENDER || command == PF_Cmd_SMART_RENDER)
    return true;
  return command == PF_Cmd_EVENT && extra != nullptr &&
         static_cast<const EventExtraHead*>(extra)->e_type == PF_Event_DRAW;
}

class DepthGuard {
 public:
  explicit DepthGuard(const AEPluginFile::Private* file) : file_(file) { depth_ = ++callDepths[file_]; }
  ~DepthGuard() {
    // Erased at 0: a later file may reuse this record's address.
    auto it = callDepths.find(file_);
    if (it != callDepths.end() && --it->second <= 0) callDepths.erase(it);
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  int Depth() const { return depth_; }

 private:
  const AEPluginFile::Private* file_;
  int depth_;
};

class CurrentInDataGuard {
 public:
  explicit CurrentInDataGuard(PF_InData* in) { currentInData.push_back(in); }
  ~CurrentInDataGuard() { currentInData.pop_back(); }
  CurrentInDataGuard(const CurrentInDataGuard&) = delete;
  CurrentInDataGuard& operator=(const CurrentInDataGuard&) = delete;
};

// Why the effect is never called: said once, on standard output like the
// effect's other failures.
void Refuse(AEPluginFile::Private* file, const std::string& reason) {
  file->refused = true;
  std::fprintf(stdout, "Plugin error: %s: %s\n", file->matchName.c_str(), reason.c_str());
  std::fflush(stdout);
}

}  // namespace

bool AEPluginFile::IsRefused() const { return d_->refused.load(); }

PF_InData* AEPluginFile::GetCurrentInData() { return currentInData.empty() ? nullptr : currentInData.back(); }

bool AEPluginFile::HasEntryPoint() const { return d_->entryPoint.load() != nullptr; }

PF_Handle AEPluginFile::GlobalData() const { return d_->Global(); }

void AEPluginFile::BuildInteractCallbacks(PF_InData& in) const {
  FillInteractCallbacks(in.inter);
  in.quality = PF_Quality_LO;
  in.version.major = 13;
  in.version.minor = 1;
  in.serial_num = static_cast<A_long>(0x80000000u);
  in.appl_id = 0x46585443;  // 'FXTC'
  in.what_cpu = 3;
  in.what_fpu = 0;
}

PF_Err AEPluginFile::CallEntryPoint(PF_Cmd command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                    PF_LayerDef* /*output*/, void* extra) {
  if (!d_->setUp.load()) LoadEntryPoint();
  const PF_EffectEntryFunc entry = d_->entryPoint.load();
  if (entry == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

  PF_UtilCallbacks utils;
  FillUtilCallbacks(utils);
  in->utils = &utils;
  in->pica_basicP = BasicSuite();
  in->num_params = command == PF_Cmd_GLOBAL_SETDOWN ? 0 : static_cast<A_long>(d_->params.size());

  DepthGuard depth(d_);
  if (depth.Depth() != 1 && !MayNest(command, extra)) return PF_Err_NONE;
  CurrentInDataGuard current(in);
  try {
    return entry(command, in, out, params, nullptr, extra);
  } catch (...) {
    // A plug-in's exception must not unwind through the host's callers.
    std::fprintf(stdout, "Plugin exception: %s\n", d_->matchName.c_str());
    std::fflush(stdout);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err AEPluginFile::SendGlobalCommand(PF_Cmd command) {
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  PFProg prog(command, d_->manager, this, nullptr);
  in.effect_ref = prog.Ref();
  d_->HandGlobal(in, out);
  const PF_Err result = CallEntryPoint(command, &in, &out, nullptr, nullptr, nullptr);
  if (out.global_data != d_->Global()) d_->KeepGlobal(out.global_data);
  return result;
}

void AEPluginFile::LoadEntryPoint() {
  if (d_->globalSetupDone.load() || d_->refused.load()) return;
  std::lock_guard<std::recursive_mutex> lock(d_->setupMutex);
  // Resolved already: by another thread, or by this one whose global set-up
  // is coming back through the entry call. Or refused by another thread.
  if (d_->entryPoint.load() != nullptr || d_->refused.load()) return;
  if (d_->module == nullptr) {
    std::string error;
    d_->module = kavo::platform::OpenLibrary(kavo::platform::WideToFileName(d_->path), &error);
    if (d_->module == nullptr) throw std::runtime_error("LoadLibrary failed");
  }
  void* symbol = kavo::platform::FindSymbol(d_->module, d_->entryName.c_str());
  if (symbol == nullptr) {
    Refuse(d_, "no function " + d_->entryName + " in " + kavo::platform::WideToUtf8(d_->path));
    return;
  }
  d_->entryPoint = reinterpret_cast<PF_EffectEntryFunc>(symbol);
  // The global data is whatever a successful set-up returns; its other
  // answers are not read: the PiPL's flags stand.
  const PF_Err result = SendGlobalCommand(PF_Cmd_GLOBAL_SETUP);
  if (result != PF_Err_NONE) {
    // The effect said it cannot run: nothing more reaches it, not even the
    // global set-down, which would get the data of a set-up that failed.
    d_->entryPoint = nullptr;
    d_->KeepGlobal(nullptr);
    Refuse(d_, "global set-up answered " + std::to_string(result));
    return;
  }
  d_->globalSetupDone = true;
}

void AEPluginFile::EnsurePluginSetup() {
  if (d_->setUp.load()) return;
  std::lock_guard<std::recursive_mutex> lock(d_->setupMutex);
  if (d_->setUp.load()) return;
  try {
    LoadEntryPoint();
  } catch (...) {
    // A library that does not load is not tried again.
    d_->setUp = true;
  }
  if (d_->entryPoint.load() == nullptr) return;
  std::fprintf(stdout, "Plugin: %s\n", d_->matchName.c_str());
  std::fflush(stdout);
  d_->setUp = true;
  d_->params.clear();
  d_->params.push_back(PF_ParamDef{});
  SendGlobalCommand(PF_Cmd_PARAMS_SETUP);
}

}  // namespace kavo::pendrel
