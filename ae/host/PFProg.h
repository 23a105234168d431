#pragma once
// The effect reference of one call into an After Effects-style plug-in: the
// caller builds it on its stack for that call and hands its address to the
// plug-in as PF_ProgPtr. Callbacks find the file, the instance and the
// state of the call through it.
#include <cstdint>

#include "AE_Effect.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class AEManagerServices;
class AEPluginFile;

class PFProg {
 public:
  PFProg(PF_Cmd command, AEManagerServices* manager, AEPluginFile* file, project::AbstractPluginInstance* instance)
      : command(command), manager(manager), file(file), instance(instance) {}
  PFProg(const PFProg&) = delete;
  PFProg& operator=(const PFProg&) = delete;

  // The PFProg behind an effect reference the host handed out (null stays null).
  static PFProg* From(PF_ProgPtr ref) { return reinterpret_cast<PFProg*>(ref); }
  PF_ProgPtr Ref() { return reinterpret_cast<PF_ProgPtr>(this); }

  int32_t command = PF_Cmd_NUM_CMDS;
  int32_t event = -1;
  AEManagerServices* manager = nullptr;
  AEPluginFile* file = nullptr;
  project::AbstractPluginInstance* instance = nullptr;
  bool inRender = false;
  int32_t bitsPerChannel = 8;
  int32_t timeValue = 0;
  uint32_t timeScale = 1000;
  int32_t timeStep = 40;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  double scaleX = 1.0;
  double scaleY = 1.0;
};

}  // namespace kavo::pendrel
