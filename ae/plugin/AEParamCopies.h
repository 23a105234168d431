#pragma once
// The parameter copies an instance command hands the plug-in, and the
// write-back of the copies it flags as changed.
#include <vector>

#include "AE_Effect.h"
#include "ae/params/AETime.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class AEPluginFile;
class PFProg;

// Copies of every stored definition, those from index 1 on checked out
// (without pixels) at `time` unless `checkout` is false, and the array of
// pointers the plug-in gets. Checked in again when the copies go.
class AEParamCopies {
 public:
  AEParamCopies(AEPluginFile& file, PFProg& prog, const AETime& time, bool checkout = true);
  ~AEParamCopies();
  AEParamCopies(const AEParamCopies&) = delete;
  AEParamCopies& operator=(const AEParamCopies&) = delete;

  PF_ParamDef** Array() { return pointers_.empty() ? nullptr : pointers_.data(); }
  const std::vector<PF_ParamDef>& Copies() const { return copies_; }

 private:
  AEPluginFile& file_;
  PFProg& prog_;
  std::vector<PF_ParamDef> copies_;
  std::vector<bool> checkedOut_;
  std::vector<PF_ParamDef*> pointers_;
};

// The copies flagged PF_ChangeFlag_CHANGED_VALUE into the instance's
// properties at `ms`: through the application while it takes the
// instance's edits, else directly. Types that are not written back (layer,
// path, ...) are left out.
void WriteBackChangedParams(AEPluginFile& file, const PFProg& prog, project::AbstractPluginInstance* instance,
                            project::AbstractPluginManager::Callbacks& callbacks,
                            const std::vector<PF_ParamDef>& copies, int ms);

}  // namespace kavo::pendrel
