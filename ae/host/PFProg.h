#pragma once
// The effect reference of one call into an After Effects-style plug-in: the
// caller builds it on its stack for that call and hands its address to the
// plug-in as PF_ProgPtr. Callbacks find the file, the instance and the
// state of the call through it.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "AE_Effect.h"
#include "ae/handles/AEHandleManager.h"
#include "foundation/dialogs/Dialogs.h"
#include "foundation/zytl/matl/ZyMatrix.h"

struct tagKavoRenderContext2D;

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::project {
class AbstractPluginInstance;
class CustomProperty;
}  // namespace kavo::project

namespace kavo::pendrel {

namespace OFX {
class OpenGLContext;
class PluginRenderHelper;
}  // namespace OFX

class AEManagerServices;
class AEPluginFile;
struct LayerCheckouts;
class RendererReservations;

class PFProg {
 public:
  // A world a layer checkout handed out, kept until the call ends.
  struct CachedWorld {
    std::shared_ptr<PF_EffectWorld> world;
    int32_t parameterIndex = 0;
    int32_t frame = 0;
    int32_t useCount = 0;
  };
  PFProg(PF_Cmd command, AEManagerServices* manager, AEPluginFile* file, project::AbstractPluginInstance* instance)
      : command(command),
        manager(manager),
        file(file),
        instance(instance),
        handleManager(std::make_shared<AEHandleManager>(this)) {}
  // A progress dialog of the call shows it finished before it closes.
  ~PFProg() {
    if (progressDialog) progressDialog->SetValue(progressDialog->Maximum());
  }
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
  tagKavoRenderContext2D* renderContext = nullptr;
  // The layer checkouts of a smart render; owned by the render.
  LayerCheckouts* smartRenderCheckouts = nullptr;
  // Renderer textures reserved for the call, until they are given back.
  RendererReservations* reservations = nullptr;
  int32_t bitsPerChannel = 8;
  int32_t timeValue = 0;
  uint32_t timeScale = 1000;
  int32_t timeStep = 40;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  // Owner of the call's opaque AEGP handles; they die with the call.
  std::shared_ptr<AEHandleManager> handleManager;
  std::shared_ptr<OFX::PluginRenderHelper> renderHelper;
  lumo::lib::Renderer* renderer = nullptr;
  // Drawing state: the base placement first, the current transform last.
  std::vector<zytl::matl::ZyMatrix<4, 4, float>> matrixStack;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double eventLeft = 0.0;
  double eventTop = 0.0;
  std::shared_ptr<OFX::OpenGLContext> drawingContext;
  int32_t arbitraryDataCount = 0;
  std::list<int32_t> arbitraryDataIDs;
  std::vector<std::shared_ptr<project::CustomProperty>> arbitraryDataValues;
  std::vector<CachedWorld> worldCache;
  // Opened by the first progress report of an interactive call.
  std::unique_ptr<ProgressDialog> progressDialog;
};

}  // namespace kavo::pendrel
