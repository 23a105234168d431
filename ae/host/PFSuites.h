#pragma once
// The bodies of the small PF suites, the stand-in AEGP camera and command
// functions, and the coordinate callbacks of custom-user-interface events.
// Every function answers a PF_Err (AEGP ones an A_Err) and throws nothing.
#include <vector>

#include "AE_Effect.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "AE_EffectSuitesHelper.h"
#include "AE_GeneralPlug.h"
#include "modules/lumo/lumolib/text/TextBoxOutlineVertex.h"

namespace kavo::project {
class AbstractLayer;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel {

class PFProg;

// --- "PF AE App Suite" ---
PF_Err PF_AppGetBgColor(PF_App_Color* color);
// Nothing written for a type without a colour; answers 0 all the same.
PF_Err PF_AppGetColor(PF_App_ColorType type, PF_App_Color* color);
PF_Err PF_IsRenderEngine(PF_Boolean* renderEngine);

// --- "PF Effect UI Suite" ---
PF_Err PF_SetOptionsButtonName(PF_ProgPtr effectRef, const A_char* name);

// --- "PF Effect Custom UI Suite" ---
// The record a custom-user-interface event's context handle leads to (the
// handle points at a pointer to it); `prog` is the event call in progress.
struct AEEventContextRecord {
  static constexpr uint32_t kMagic = 0x05EA771E;
  uint32_t magic = kMagic;
  int32_t windowType = 0;
  void* instance = nullptr;
  void* reserved[2] = {nullptr, nullptr};
  PFProg* prog = nullptr;
};
// The event call's PFProg behind a context handle, or null.
PFProg* EventProg(PF_ContextH context);
PF_Err PF_GetDrawingReference(const PF_ContextH context, DRAWBOT_DrawRef* reference);

// --- "PF Param Utils Suite" ---
PF_Err PF_UpdateParamUI(PF_ProgPtr effectRef, PF_ParamIndex index, const PF_ParamDef* def);
PF_Err PF_GetCurrentState(PF_ProgPtr effectRef, PF_ParamIndex index, const A_Time* start, const A_Time* duration,
                          PF_State* state);
PF_Err PF_AreStatesIdentical(PF_ProgPtr effectRef, const PF_State* first, const PF_State* second, A_Boolean* same);

// --- floating-point values of point, angle and colour definitions ---
PF_Err PF_GetFloatingPointValueFromPointDef(PF_ProgPtr effectRef, const PF_ParamDef* def, A_FloatPoint* value);
PF_Err PF_GetFloatingPointValueFromAngleDef(PF_ProgPtr effectRef, const PF_ParamDef* def, A_FpLong* value);
PF_Err PF_GetFloatingPointColorFromColorDef(PF_ProgPtr effectRef, const PF_ParamDef* def, PF_PixelFloat* color);

// --- "PF Path Query Suite" and "PF Path Data Suite" ---
PF_Err PF_PathInfo(PF_ProgPtr effectRef, A_long index, PF_PathID* id);
PF_Err PF_CheckoutPath(PF_ProgPtr effectRef, PF_PathID id, A_long time, A_long step, A_u_long scale,
                       PF_PathOutlinePtr* path);
PF_Err PF_PathIsOpen(PF_ProgPtr effectRef, PF_PathOutlinePtr path, PF_Boolean* open);
PF_Err PF_PathNumSegments(PF_ProgPtr effectRef, PF_PathOutlinePtr path, A_long* segments);
PF_Err PF_PathVertexInfo(PF_ProgPtr effectRef, PF_PathOutlinePtr path, A_long index, PF_PathVertex* vertex);

// A stored path vertex: position, in-tangent and out-tangent, in a space
// whose origin is the frame's centre and whose y axis points up; the text
// engine's outline vertex, which text-outline paths hold.
using StoredPathVertex = lumo::TextBoxOutlineVertex;
struct FrameSize {
  int width, height;
};
// The frame a layer's paths are given in: its composition's size when the
// layer takes it (1920 x 1080 without a composition), else its source's.
FrameSize PathFrameSize(const project::AbstractLayer& layer, const project::Project* project);
// Vertex `index` of `vertices` in frame space; 516 for an index outside
// the list, nothing written.
PF_Err ConvertPathVertex(const std::vector<StoredPathVertex>& vertices, A_long index, FrameSize frame,
                         PF_PathVertex* vertex);

// --- coordinate callbacks of events: the point between the plug-in's
// frame and its source, by the event call's scale ---
PF_Err SourceToFrame(void* refcon, PF_ContextH context, PF_FixedPoint* point);
PF_Err FrameToSource(void* refcon, PF_ContextH context, PF_FixedPoint* point);
// The same on a PFProg's scale: 516 and the point unchanged for a scale
// that is 0 or not finite.
PF_Err ScalePoint(double scaleX, double scaleY, bool divide, PF_FixedPoint* point);

// --- "AEGP Camera Suite" and "AEGP Command Suite" ---
A_Err AEGP_GetDefaultCameraDistanceToImagePlane(AEGP_CompH comp, A_FpLong* distance);
A_Err AEGP_GetCameraFilmSize(AEGP_LayerH camera, AEGP_FilmSizeUnits* units, A_FpLong* size);
A_Err AEGP_DoCommand(AEGP_Command command);

// The After Effects time step of one frame at `frameRate`: round(23976 /
// rate) for drop-frame rates, else the power of two of the integer part of
// log2(32768 / rate), at least 1. A rate that is not a finite positive
// number counts as 1.
int TimeStepForFrameRate(double frameRate);

}  // namespace kavo::pendrel
