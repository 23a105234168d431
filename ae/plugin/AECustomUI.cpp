// The custom user interface of an After Effects-style effect: its drawing
// and its mouse and key events reach the plug-in as PF_Cmd_EVENT calls with
// one event context per instance and the drag a click started; and its About
// box and Options button.
#include <GL/glew.h>

#include <QString>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ae/host/AEManagerServices.h"
#include "ae/host/DrawbotSuite.h"
#include "ae/host/HostGLState.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEParamCopies.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "ae/plugin/InstanceTimeBase.h"
#include "ae/plugin/EnteredEffectInstance.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/dialogs/Dialogs.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {
namespace {

// A plug-in reads the record through the published context's fields.
static_assert(offsetof(AEEventContextRecord, magic) == offsetof(PF_Context, magic) &&
                  offsetof(AEEventContextRecord, windowType) == offsetof(PF_Context, w_type),
              "the event context's head is the published one");

using CursorShape = project::AbstractPlugin::CursorShape;

// A scale divides widths and sets the downsample, so zero, infinite and NaN scales stop the call
// before any division.
bool UsableUIScale(double s) { return std::isfinite(s) && s != 0.0; }

// Truncated toward zero and held within A_long.
A_long UITruncated(double v) {
  // NaN fails the first comparison and becomes the maximum. Example: 1e12 gives the maximum, and
  // -5.7 gives -5.
  if (!(v < static_cast<double>(std::numeric_limits<A_long>::max()))) return std::numeric_limits<A_long>::max();
  if (!(v > static_cast<double>(std::numeric_limits<A_long>::min()))) return std::numeric_limits<A_long>::min();
  return static_cast<A_long>(v);
}

// Used for products such as length times time step. Example: 100000 * 100000 = 1e10 becomes the
// A_long maximum.
A_long UIClamped(int64_t v) {
  if (v > std::numeric_limits<A_long>::max()) return std::numeric_limits<A_long>::max();
  if (v < std::numeric_limits<A_long>::min()) return std::numeric_limits<A_long>::min();
  return static_cast<A_long>(v);
}

// Whole seconds since the system clock's epoch, cut to the width of A_u_long.
A_u_long SecondsNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<A_u_long>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// The window an overlay draws in, by the registered event mask.
PF_WindowType OverlayWindow(A_long events) {
  // The first matching flag wins: COMP beats LAYER, and LAYER beats EFFECT. A mask with none of
  // them gives the preview window.
  if ((events & PF_CustomEFlag_COMP) != 0) return PF_Window_COMP;
  if ((events & PF_CustomEFlag_LAYER) != 0) return PF_Window_LAYER;
  if ((events & PF_CustomEFlag_EFFECT) != 0) return PF_Window_EFFECT;
  return PF_Window_PREVIEW;
}

// The coordinate callbacks this host does not serve.
PF_Err UILayerToComp(void*, PF_ContextH, A_long, A_long, PF_FixedPoint*) { return PF_Err_NONE; }
PF_Err UICompToLayer(void*, PF_ContextH, A_long, A_long, PF_FixedPoint*) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }
PF_Err UIGetComp2Layer(void*, PF_ContextH, A_long, A_long, A_long*, PF_FloatMatrix*) {
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}
PF_Err UIGetLayer2Comp(void*, PF_ContextH, A_long, A_long, PF_FloatMatrix*) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }
PF_Err UIInfoDrawColor(void*, PF_Pixel) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }
PF_Err UIInfoDrawText(void*, const A_char*, const A_char*) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }

PF_EventCallbacks UIEventCallbacks() {
  PF_EventCallbacks cbs;
  // Zeroing first leaves every callback not set below as a null pointer.
  std::memset(&cbs, 0, sizeof cbs);
  cbs.layer_to_comp = &UILayerToComp;
  cbs.comp_to_layer = &UICompToLayer;
  cbs.get_comp2layer_xform = &UIGetComp2Layer;
  cbs.get_layer2comp_xform = &UIGetLayer2Comp;
  cbs.source_to_frame = &SourceToFrame;
  cbs.frame_to_source = &FrameToSource;
  cbs.info_draw_color = &UIInfoDrawColor;
  cbs.info_draw_text = &UIInfoDrawText;
  return cbs;
}

// The application's cursor for the plug-in's.
CursorShape CursorFor(PF_CursorType cursor) {
  // The hand and finger cursors map to the pointing hand, values 3 through 118 to busy, and
  // anything else to the arrow.
  if (cursor == PF_Cursor_HAND || cursor == PF_Cursor_FINGER_POINTER) return project::AbstractPlugin::PointingHandCursor;
  if (cursor >= 3 && cursor <= 118) return project::AbstractPlugin::BusyCursor;
  return project::AbstractPlugin::ArrowCursor;
}

// X11 key symbols of the keys the plug-in knows by number.
PF_KeyCode SpecialKeyValue(int key) {
  switch (key) {
    case 65307: return 6;   // Escape
    case 65360: return 36;  // Home
    case 65361: return 42;  // Left
    case 65362: return 44;  // Up
    case 65363: return 43;  // Right
    case 65364: return 45;  // Down
    case 65365: return 38;  // Page Up
    case 65366: return 39;  // Page Down
    case 65367: return 37;  // End
    case 65379: return 34;  // Insert
    case 65425: return 7;   // keypad F1 to F4
    case 65426: return 8;
    case 65427: return 9;
    case 65428: return 10;
    case 65535: return 35;  // Delete
    default: return 0;
  }
}

}  // namespace

// One event call as the members prepare it; SendEvent does the rest.
struct AEPluginFile::EventCall {
  project::AbstractPluginInstance* instance = nullptr;
  bool setup = false;     // NEW_CONTEXT: no time in the input record
  bool interactive = false;  // mouse and key: quality and downsample set
  bool writeBack = false;
  // The time goes to the instance's time base for current_time. The length is multiplied by the
  // time step for total_time.
  int time = 0;
  int length = 1;
  int width = 0;
  int height = 0;
  PF_RationalScale downsample{1, 1};
  PF_WindowType windowType = PF_Window_EFFECT;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  // The overlay's update-rectangle origin, handed to the drawing state of the call.
  double left = 0.0;
  double top = 0.0;
  // Passed to the plug-in, which writes its out-flags and drag requests here. Callers read it back
  // after SendEvent.
  PF_EventExtra extra{};
};

PF_Err AEPluginFile::SendEvent(EventCall& call) {
  project::AbstractPluginInstance* instance = call.instance;
  // The instance counts as entered for the whole call.
  EnteredEffectInstance entered(d_->manager, instance);
  const InstanceTimeBase timeBase = TimeBaseOf(d_->manager, instance);

  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  // Setup calls keep time 0 at scale 1000; every other call reads parameters at the time the
  // plug-in is told.
  AETime when{0, 1000};
  if (!call.setup) {
    in.current_time = timeBase.CurrentTime(call.time);
    in.time_step = timeBase.step;
    in.local_time_step = timeBase.step;
    in.total_time = UIClamped(static_cast<int64_t>(call.length) * timeBase.step);
    in.time_scale = static_cast<A_u_long>(timeBase.scale);
    in.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in.downsample_x = call.downsample;
    in.downsample_y = call.downsample;
    if (call.interactive) in.quality = PF_Quality_HI;
    when = AETime{in.current_time, in.time_scale};
  }
  d_->HandGlobal(in, out);
  // out starts with the same handle, so a plug-in that replaces its sequence data is detected
  // after the call.
  in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
  out.sequence_data = in.sequence_data;
  in.width = call.width;
  in.height = call.height;
  // In a composition, the parent layer's size replaces the sizes the caller passed.
  if (instance->IsInComposition()) {
    if (const auto* effect = dynamic_cast<const project::EffectInstance*>(instance)) {
      const auto size = effect->GetParentLayerSize();
      in.width = UITruncated(size.x);
      in.height = UITruncated(size.y);
    }
  }

  Private::EventContext* context = nullptr;
  {
    // The lock covers only the map. Each instance's context is made once and kept until
    // ForgetEventState. The unique_ptr keeps its address stable while the map changes.
    std::lock_guard<std::mutex> lock(d_->eventMutex);
    auto& slot = d_->eventContexts[instance];
    if (!slot) {
      slot = std::make_unique<Private::EventContext>();
      // The handle given to the plug-in is the address of `pointer`, so dereferencing it once
      // yields the record.
      slot->pointer = &slot->record;
    }
    context = slot.get();
  }
  // The head is rewritten on every call, since the window type can differ between calls.
  context->record.magic = AEEventContextRecord::kMagic;
  context->record.windowType = call.windowType;
  context->record.instance = instance;

  PFProg prog(PF_Cmd_EVENT, d_->manager, this, instance);
  in.effect_ref = prog.Ref();
  prog.event = call.extra.e_type;
  prog.timeValue = in.current_time;
  // Setup calls leave time_scale 0, so the drawing state falls back to 1000.
  prog.timeScale = in.time_scale != 0 ? in.time_scale : 1000;
  prog.timeStep = timeBase.step;
  prog.surfaceWidth = call.surfaceWidth;
  prog.surfaceHeight = call.surfaceHeight;
  prog.scaleX = call.scaleX;
  prog.scaleY = call.scaleY;
  prog.eventLeft = call.left;
  prog.eventTop = call.top;
  prog.renderHelper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  prog.drawingContext = OFX::OpenGLContext::Current();
  DrawbotSuite::Matrix base;
  // Drawing through the suite starts scaled by the overlay's pixel scale.
  base.Scale(static_cast<float>(call.scaleX), static_cast<float>(call.scaleY), 1.0f);
  prog.matrixStack.push_back(base);
  DrawbotSuite::SurfaceScope surface(&prog);

  // The plug-in's parameter array holds copies read at `when`.
  AEParamCopies copies(*this, prog, when);
  call.extra.contextH = reinterpret_cast<PF_ContextH>(&context->pointer);
  call.extra.cbs = UIEventCallbacks();
  PF_Err result = PF_Err_NONE;
  {
    const std::shared_ptr<OFX::OpenGLContext> caller = OFX::OpenGLContext::Current();
    HostGLState state;
    // A draw may come inside another event of the instance: its call ends
    // with the outer call's PFProg in place again.
    PFProg* const outer = context->record.prog;
    context->record.prog = &prog;
    result = CallEntryPoint(PF_Cmd_EVENT, &in, &out, copies.Array(), nullptr, &call.extra);
    context->record.prog = outer;
    // The plug-in may have made another context current.
    if (caller && caller->Context() != nullptr && kavo::platform::CurrentGLContextHandle() != caller->Context()) {
      // A failure to switch back is swallowed, so the plug-in's result still reaches the caller.
      try {
        caller->MakeCurrent();
      } catch (...) {
      }
    }
  }
  // The plug-in may hand back a new sequence handle, which the instance then keeps.
  if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  // Only mouse and key calls write parameter changes back, at `when` in milliseconds, and only
  // when a manager with host callbacks is found.
  if (call.writeBack) {
    project::AbstractPluginManager* manager = d_->manager != nullptr ? d_->manager->ProjectPluginManager() : nullptr;
    if (manager == nullptr) manager = instance->PluginManager();
    if (manager != nullptr)
      if (project::AbstractPluginManager::Callbacks* callbacks = manager->HostCallbacks())
        WriteBackChangedParams(*this, prog, instance, *callbacks, copies.Copies(), when.Milliseconds());
  }
  return result;
}

// A context exists after the first event of any kind sent for the instance.
bool AEPluginFile::HasEventContext(project::AbstractPluginInstance* instance) const {
  std::lock_guard<std::mutex> lock(d_->eventMutex);
  return d_->eventContexts.count(instance) != 0;
}

// Dropping both means the next event starts a fresh context with no drag in progress.
void AEPluginFile::ForgetEventState(project::AbstractPluginInstance* instance) {
  std::lock_guard<std::mutex> lock(d_->eventMutex);
  d_->eventContexts.erase(instance);
  d_->drags.erase(instance);
}

void AEPluginFile::CustomUISetup(project::AbstractPluginInstance* instance, const std::string&, const char* name) {
  // Sent once per instance. A later call finds the context and returns.
  if (instance == nullptr || HasEventContext(instance)) return;
  EnsurePluginSetup();
  EventCall call;
  call.instance = instance;
  call.setup = true;
  // A named control draws in the effect window; an overlay's window follows the registered event
  // mask.
  call.windowType = name != nullptr ? PF_Window_EFFECT : OverlayWindow(d_->customUIInfo.events);
  call.extra.e_type = PF_Event_NEW_CONTEXT;
  SendEvent(call);
}

// Only an overlay without a context sets one up. The result is false in every case.
bool AEPluginFile::CustomUIGainFocus(project::AbstractPluginInstance* instance, const std::string& parentID,
                                     const char* name, int, int, int, int, int) {
  if (instance != nullptr && name == nullptr && !HasEventContext(instance)) CustomUISetup(instance, parentID, name);
  return false;
}

void AEPluginFile::CustomUIRender(project::AbstractPluginInstance* instance, const std::string&, const char* name,
                                  int, int time, int, int, int length, int width, int height,
                                  const double (&values)[6]) {
  if (instance == nullptr) return;
  EnsurePluginSetup();
  // values[2] is the zoom, values[0] and values[1] the overlay scales, and values[3] to values[5]
  // the background colour.
  const double zoom = values[2];
  if (!UsableUIScale(zoom)) return;
  EventCall call;
  call.instance = instance;
  call.time = time;
  call.length = length;
  call.width = width;
  call.height = height;
  call.extra.e_type = PF_Event_DRAW;
  // A control's area is cleared to the given colour with alpha 0, and the previous clear colour is
  // restored. The clear happens even when the index then proves unusable.
  if (name != nullptr) {
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(static_cast<float>(values[3]), static_cast<float>(values[4]), static_cast<float>(values[5]), 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    const int index = GetIndexFromPropertyName(name);
    // Index 0 is the input layer, which has no control to draw.
    if (index < 1) return;
    call.windowType = PF_Window_EFFECT;
    call.extra.effect_win.index = index;
    call.extra.effect_win.area = PF_EA_CONTROL;
    call.extra.effect_win.current_frame = PF_Rect{0, 0, width, height};
    call.extra.u.draw.update_rect = PF_Rect{0, 0, width, height};
    call.surfaceWidth = width;
    call.surfaceHeight = height;
  } else {
    const A_long events = d_->customUIInfo.events;
    // Overlays draw only when the plug-in declared a custom UI and registered events.
    if ((d_->glo & PF_OutFlag_CUSTOM_UI) == 0 || events == 0) return;
    double sx = values[0], sy = values[1];
    if (!UsableUIScale(sx) || !UsableUIScale(sy)) return;
    // The target's size in the plug-in's pixels. Example: width 1920 at scale 2 gives right = 960.
    PF_Rect rect{0, 0, UITruncated(width / sx), UITruncated(height / sy)};
    if ((events & PF_CustomEFlag_COMP) != 0) {
      // The viewer's modelview maps the target's pixels to clip space: its
      // inverse gives the corners the view shows.
      DrawbotSuite::Matrix modelview;
      glGetFloatv(GL_MODELVIEW_MATRIX, modelview.Data());
      if (!DrawbotSuite::Matrix::IsInvertible(modelview)) return;
      modelview.Invert();
      // Maps a clip-space corner through the inverted modelview, dividing by w when it is not
      // zero.
      const auto corner = [&](float cx, float cy, double& x, double& y) {
        const float* m = modelview.Data();
        double px = m[0] * cx + m[4] * cy + m[12];
        double py = m[1] * cx + m[5] * cy + m[13];
        const double w = m[3] * cx + m[7] * cy + m[15];
        if (w != 0.0) {
          px /= w;
          py /= w;
        }
        x = px;
        y = py;
      };
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      corner(-1.0f, -1.0f, x0, y0);
      corner(1.0f, 1.0f, x1, y1);
      // A flipped axis negates its scale, so the rectangle's left and top stay below its right and
      // bottom.
      if (x1 < x0) sx = -sx;
      if (y1 < y0) sy = -sy;
      // Vertical edges are measured from the top, hence height minus y.
      rect = PF_Rect{UITruncated(x0 / sx), UITruncated((height - y1) / sy), UITruncated(x1 / sx),
                     UITruncated((height - y0) / sy)};
    }
    call.windowType = OverlayWindow(events);
    call.extra.u.draw.update_rect = rect;
    call.surfaceWidth = UITruncated(width / sx);
    call.surfaceHeight = UITruncated(height / sy);
    call.scaleX = sx;
    call.scaleY = sy;
    call.left = rect.left;
    call.top = rect.top;
  }
  if (zoom != 1.0) {
    // The downsample is zoom in 1024ths. Example: zoom 0.5 gives 512/1024. A NaN or huge zoom
    // sends nothing.
    const double numerator = std::round(zoom * 1024.0);
    if (!(std::fabs(numerator) < 1e9)) return;
    call.downsample = PF_RationalScale{static_cast<A_long>(numerator), 1024};
  }
  GLint framebuffer = 0;
  // The caller's framebuffer binding and context are saved, because the plug-in's drawing may
  // change them.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  const std::shared_ptr<OFX::OpenGLContext> caller = OFX::OpenGLContext::Current();
  SendEvent(call);
  if (caller && caller->Context() != nullptr && kavo::platform::CurrentGLContextHandle() != caller->Context()) {
    try {
      caller->MakeCurrent();
    } catch (...) {
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

bool AEPluginFile::CustomUIMouseEvent(project::AbstractPluginInstance* instance, const std::string&,
                                      const char* name, int, int time, int, int, int length, int type, int width,
                                      int height, double, double, double, int x, int y, double button,
                                      CursorShape* cursor) {
  if (instance == nullptr) return false;
  EnsurePluginSetup();
  EventCall call;
  bool dragging = false;
  {
    std::lock_guard<std::mutex> lock(d_->eventMutex);
    const auto found = d_->drags.find(instance);
    if (found != d_->drags.end()) {
      // A stored drag supplies the previous event record, so the plug-in sees its own earlier
      // fields again.
      call.extra = found->second;
      dragging = true;
    }
  }
  // A move without the button down ends a drag as a release would.
  if (dragging && type == project::AbstractPlugin::MouseMove && !(button >= 0.5))
    type = project::AbstractPlugin::MouseRelease;
  // Overlay positions come bottom-up and are turned top-down.
  if (name == nullptr) y = height - y;

  PF_EventExtra& e = call.extra;
  switch (type) {
    case project::AbstractPlugin::MousePress:
      e.e_type = PF_Event_DO_CLICK;
      // A press clears the union so that nothing from an earlier drag leaks into the click.
      std::memset(&e.u, 0, sizeof e.u);
      e.u.do_click.when = SecondsNow();
      e.u.do_click.screen_point = PF_Point{x, y};
      e.u.do_click.num_clicks = 1;
      break;
    case project::AbstractPlugin::MouseRelease:
      // A release with no drag in progress is not sent and reports unhandled.
      if (!dragging) return false;
      e.e_type = PF_Event_DRAG;
      e.u.do_click.when = SecondsNow();
      e.u.do_click.screen_point = PF_Point{x, y};
      e.u.do_click.num_clicks = 1;
      // last_time 1 marks the drag's final event; moves send 0.
      e.u.do_click.last_time = 1;
      break;
    case project::AbstractPlugin::MouseMove:
      if (dragging) {
        e.e_type = PF_Event_DRAG;
        e.u.do_click.when = SecondsNow();
        e.u.do_click.screen_point = PF_Point{x, y};
        e.u.do_click.last_time = 0;
      } else {
        e.e_type = PF_Event_ADJUST_CURSOR;
        std::memset(&e.u, 0, sizeof e.u);
        e.u.adjust_cursor.screen_point = PF_Point{x, y};
      }
      break;
    default:
      return false;
  }
  if (name != nullptr) {
    const int index = GetIndexFromPropertyName(name);
    // Unlike the draw path, index 0 is accepted here.
    if (index < 0) return false;
    call.windowType = PF_Window_EFFECT;
    e.effect_win.index = index;
    e.effect_win.area = PF_EA_CONTROL;
    e.effect_win.current_frame = PF_Rect{0, 0, width, height};
  } else {
    if ((d_->glo & PF_OutFlag_CUSTOM_UI) == 0 || d_->customUIInfo.events == 0) return false;
    call.windowType = OverlayWindow(d_->customUIInfo.events);
  }
  // Cleared so that only this call's flags decide the result.
  e.evt_out_flags = 0;
  call.instance = instance;
  call.interactive = true;
  call.writeBack = true;
  call.time = time;
  call.length = length;
  call.width = width;
  call.height = height;
  call.surfaceWidth = width;
  call.surfaceHeight = height;
  SendEvent(call);

  {
    std::lock_guard<std::mutex> lock(d_->eventMutex);
    // A press starts a drag only if the plug-in set send_drag. A release ends it. Each move during
    // a drag stores the updated record for the next event.
    if (type == project::AbstractPlugin::MousePress) {
      if (e.u.do_click.send_drag != 0) d_->drags[instance] = e;
    } else if (type == project::AbstractPlugin::MouseRelease) {
      d_->drags.erase(instance);
    } else if (dragging) {
      d_->drags[instance] = e;
    }
  }
  if (type == project::AbstractPlugin::MouseMove && cursor != nullptr)
    *cursor = dragging ? project::AbstractPlugin::ArrowCursor : CursorFor(e.u.adjust_cursor.set_cursor);
  return (e.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
}

bool AEPluginFile::CustomUIKeyEvent(project::AbstractPluginInstance* instance, const std::string&, const char* name,
                                    int, int time, int, int, int length, int type, int key,
                                    const std::string& text) {
  // Key releases are not sent.
  if (instance == nullptr || type != project::AbstractPlugin::KeyPress) return false;
  EnsurePluginSetup();
  EventCall call;
  PF_EventExtra& e = call.extra;
  e.e_type = PF_Event_KEYDOWN;
  e.u.key_down.when = SecondsNow();
  PF_KeyCode value = SpecialKeyValue(key);
  // Other keys send their first character, upper-cased, with the character flag: "a" gives 'A' |
  // PF_KEYCODE_CHAR_FLAG. An empty text sends 0.
  if (value == 0) {
    // The first character, upper-cased; an empty text has none.
    const QVector<uint> characters = QString::fromStdString(text).toUpper().toUcs4();
    value = characters.isEmpty() ? 0 : static_cast<PF_KeyCode>(characters.front() | PF_KEYCODE_CHAR_FLAG);
  }
  e.u.key_down.key_code = value;
  if (name != nullptr) {
    const int index = GetIndexFromPropertyName(name);
    if (index < 0) return false;
    call.windowType = PF_Window_EFFECT;
    e.effect_win.index = index;
    e.effect_win.area = PF_EA_CONTROL;
    // Key calls get no size from the caller, so a fixed 1920 x 1080 frame is used throughout.
    e.effect_win.current_frame = PF_Rect{0, 0, 1920, 1080};
  } else {
    if ((d_->glo & PF_OutFlag_CUSTOM_UI) == 0 || d_->customUIInfo.events == 0) return false;
    call.windowType = OverlayWindow(d_->customUIInfo.events);
  }
  call.instance = instance;
  call.interactive = true;
  call.writeBack = true;
  call.time = time;
  call.length = length;
  call.width = 1920;
  call.height = 1080;
  call.surfaceWidth = 1920;
  call.surfaceHeight = 1080;
  SendEvent(call);
  return (e.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
}

bool AEPluginFile::About(bool) {
  EnsurePluginSetup();
  // About runs with no instance, hence no sequence data, and at time 0.
  PFProg prog(PF_Cmd_ABOUT, d_->manager, this, nullptr);
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  in.effect_ref = prog.Ref();
  d_->HandGlobal(in, out);
  PF_Err result = PF_Err_NONE;
  {
    AEParamCopies copies(*this, prog, AETime{0, 1000}, false);
    HostGLState state;
    result = CallEntryPoint(PF_Cmd_ABOUT, &in, &out, copies.Array(), nullptr, nullptr);
  }
  // On error no message is shown and the global data is not taken back.
  if (result != PF_Err_NONE) return false;
  // The plug-in's text need not end inside its array.
  const std::string message(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg));
  if (!message.empty()) {
    const std::shared_ptr<Dialogs> dialogs = CurrentDialogs();
    if (dialogs) dialogs->ShowMessage(kavo::platform::WideToUtf8(Name()), message);
  }
  d_->KeepGlobal(out.global_data);
  return true;
}

void AEPluginFile::Options(project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return;
  EnsurePluginSetup();
  EnteredEffectInstance entered(d_->manager, instance);
  const InstanceTimeBase timeBase = TimeBaseOf(d_->manager, instance);
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  // The dialog runs at time 0, and its result is not checked.
  in.quality = PF_Quality_HI;
  in.current_time = 0;
  in.time_step = timeBase.step;
  in.local_time_step = timeBase.step;
  in.total_time = 0;
  in.time_scale = static_cast<A_u_long>(timeBase.scale);
  d_->HandGlobal(in, out);
  in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
  out.sequence_data = in.sequence_data;
  PFProg prog(PF_Cmd_DO_DIALOG, d_->manager, this, instance);
  in.effect_ref = prog.Ref();
  prog.timeValue = 0;
  prog.timeScale = in.time_scale;
  prog.timeStep = timeBase.step;
  {
    AEParamCopies copies(*this, prog, AETime{0, in.time_scale}, false);
    HostGLState state;
    CallEntryPoint(PF_Cmd_DO_DIALOG, &in, &out, copies.Array(), nullptr, nullptr);
  }
  // Replaced sequence data and global data are kept after the dialog, whatever it returned.
  if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  d_->KeepGlobal(out.global_data);
}

}  // namespace kavo::pendrel
