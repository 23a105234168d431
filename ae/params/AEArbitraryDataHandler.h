#pragma once
// The project's handler of one arbitrary-data parameter of an After
// Effects-style plug-in: every operation is the plug-in's own, asked
// through PF_Cmd_ARBITRARY_CALLBACK. Values are the plug-in's handles.
#include <atomic>
#include <cstddef>

#include "AE_Effect.h"
#include "siblings/project/values/CustomProperty.h"

namespace kavo::pendrel {

class AEPluginFile;

class AEArbitraryDataHandler : public project::CustomProperty::Handler {
 public:
  // The most bytes the host takes for one printed or flattened value; a
  // plug-in asking for more gets the empty text.
  static constexpr size_t kMaxTextBytes = size_t(64) << 20;

  AEArbitraryDataHandler(AEPluginFile* file, void* refcon, A_short id, A_short pad)
      : file_(file), refcon_(refcon), id_(id), pad_(pad) {}

  void* CreateDefault() override;
  void* Copy(void* data) override;
  void* Interpolate(void* a, void* b, float t) override;
  bool Equal(void* a, void* b) override;
  void Dispose(void*& data) override;
  // The printed text, else "Base64:" and the flattened bytes, else empty.
  project::XmlString ToText(void* data) override;
  // "Base64:" text is unflattened, other text scanned.
  void* FromText(const project::XmlString& text) override;
  ~AEArbitraryDataHandler() override = default;

  A_short ID() const { return id_; }
  // The plug-in file is going: later operations do nothing (values still
  // held somewhere are lost rather than handed to code that is gone).
  void Detach() { file_ = nullptr; }

 private:
  PF_ArbParamsExtra Extra(PF_FunctionSelector which) const;
  PF_Err Send(PF_ArbParamsExtra& extra) const;

  std::atomic<AEPluginFile*> file_;
  void* refcon_;
  A_short id_;
  A_short pad_;
};

}  // namespace kavo::pendrel
