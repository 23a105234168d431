// The overlay of an OpenFX instance: the viewer interact its plug-in
// declares, made with the instance's context and reached through the
// application's custom user-interface calls. Only the viewer's overlay
// (no control name) is served.
#include <memory>

#include "ofx/host/InteractInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginContextInstance_Impl.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/PluginContext.h"

namespace kavo::pendrel::OFX {

// Creates the instance's viewer overlay and routes the application's overlay calls to it.
// MakeOverlay builds a ViewerInteractInstance from the overlay entry point in the context's
// descriptor, so it must run before any Overlay call can reach the plug-in; without an entry point
// the overlay stays null and every later call is refused. Each public Overlay method passes its
// work to OnOverlay as a lambda, together with the OpenFX action name. OnOverlay checks that the
// call may go through, keeps a plug-in action open while the lambda runs and passes it the
// instance's effect handle. The bool-returning methods add OverlayAnswer on top, which reports
// true only when the plug-in answered kOfxStatOK.
void PluginContextInstance_Impl::MakeOverlay(PluginContextInstance* self, PluginContext& context) {
  auto* entry = reinterpret_cast<OfxPluginEntryPoint*>(context.Descriptor().OverlayInteractEntry());
  if (entry == nullptr) return;
  overlay = std::make_shared<ViewerInteractInstance>(entry, EffectHandleOf(self), self->Identifier());
}

// Null when the plug-in declares no overlay or MakeOverlay has not set one, so callers must check
// before use.
std::shared_ptr<ViewerInteractInstance> PluginContextInstance::Overlay() const { return impl_->overlay; }

namespace {

// Runs `operation` on the overlay as an action in flight; false when the
// call is not the overlay's or there is none.
template <class Operation>
bool OnOverlay(PluginContextInstance& self, const std::shared_ptr<ViewerInteractInstance>& overlay,
               project::AbstractPluginInstance* effectInstance, const char* controlName, const char* action,
               double time, Operation&& operation, OfxStatus* status = nullptr) {
  // A non-null control name means the call is meant for some other interact, since only the
  // viewer's overlay is served here. The call is also refused when there is no overlay, the
  // instance has no context, or it is not created yet, and in those cases the plug-in is never
  // entered.
  if (controlName != nullptr || !overlay || !self.Context() || !self.IsCreated()) return false;
  // The returned object is held until the function returns, so the action stays open for the whole
  // plug-in call.
  const auto running = self.BeginPluginAction(effectInstance, action, time, false);
  // The effect handle goes to the lambda as a void pointer; Draw, Pen and Key pass it on to the
  // plug-in, while create, destroy and focus ignore it.
  const OfxStatus answer = operation(*overlay, static_cast<void*>(EffectHandleOf(&self)));
  // The answer is written out only when a caller passed somewhere to put it; OnOverlay's own
  // result says only whether the overlay took the call.
  if (status != nullptr) *status = answer;
  return true;
}

// True when the overlay took the call and answered kOfxStatOK.
template <class Operation>
bool OverlayAnswer(PluginContextInstance& self, const std::shared_ptr<ViewerInteractInstance>& overlay,
                   project::AbstractPluginInstance* effectInstance, const char* controlName, const char* action,
                   double time, Operation&& operation) {
  // Set to failed first, but it is only read after OnOverlay has run the lambda and written the
  // real answer, because of the short-circuit below.
  OfxStatus status = kOfxStatFailed;
  return OnOverlay(self, overlay, effectInstance, controlName, action, time, operation, &status) &&
         status == kOfxStatOK;
}

}  // namespace

void PluginContextInstance::OverlayCreateInstance(project::AbstractPluginInstance* effectInstance,
                                                  const char* controlName) {
  // Creation always runs at time 0.0, and the plug-in's status is discarded.
  OnOverlay(*this, impl_->overlay, effectInstance, controlName, kOfxActionCreateInstance, 0.0,
            [](InteractInstance& i, void*) { return i.CreateInstance(); });
}

void PluginContextInstance::OverlayDestroyInstance(project::AbstractPluginInstance* effectInstance,
                                                   const char* controlName) {
  // Mirrors creation; it is refused the same way when the instance is no longer created or there
  // is no overlay.
  OnOverlay(*this, impl_->overlay, effectInstance, controlName, kOfxActionDestroyInstance, 0.0,
            [](InteractInstance& i, void*) { return i.DestroyInstance(); });
}

bool PluginContextInstance::OverlayGainFocus(project::AbstractPluginInstance* effectInstance,
                                             const char* controlName) {
  return OverlayAnswer(*this, impl_->overlay, effectInstance, controlName, kOfxInteractActionGainFocus, 0.0,
                       [](InteractInstance& i, void*) { return i.GainFocus(); });
}

bool PluginContextInstance::OverlayLoseFocus(project::AbstractPluginInstance* effectInstance,
                                             const char* controlName) {
  return OverlayAnswer(*this, impl_->overlay, effectInstance, controlName, kOfxInteractActionLoseFocus, 0.0,
                       [](InteractInstance& i, void*) { return i.LoseFocus(); });
}

void PluginContextInstance::OverlayDraw(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                        double time, int viewportWidth, int viewportHeight, double pixelScaleX,
                                        double pixelScaleY, double red, double green, double blue) {
  // The lambda captures by reference, which holds only because OnOverlay calls it at once, before
  // this method returns; the drawing status is dropped.
  OnOverlay(*this, impl_->overlay, effectInstance, controlName, kOfxInteractActionDraw, time,
            [&](InteractInstance& i, void* effect) {
              return i.Draw(effect, time, viewportWidth, viewportHeight, pixelScaleX, pixelScaleY, red, green, blue);
            });
}

// Shared by the three pen methods. The same action string both names the action that is held open
// and tells Pen which event this is.
bool PluginContextInstance::OverlayPen(const char* action, project::AbstractPluginInstance* effectInstance,
                                       const char* controlName, double time, int viewportWidth, int viewportHeight,
                                       double pixelScaleX, double pixelScaleY, int penX, int penY, double pressure) {
  return OverlayAnswer(*this, impl_->overlay, effectInstance, controlName, action, time,
                       [&](InteractInstance& i, void* effect) {
                         return i.Pen(action, effect, time, viewportWidth, viewportHeight, pixelScaleX, pixelScaleY,
                                      penX, penY, pressure);
                       });
}

bool PluginContextInstance::OverlayKey(const char* action, project::AbstractPluginInstance* effectInstance,
                                       const char* controlName, double time, int keySymbol, const char* keyText) {
  // Works the same way as OverlayPen, for the key-down, key-up and key-repeat actions.
  return OverlayAnswer(*this, impl_->overlay, effectInstance, controlName, action, time,
                       [&](InteractInstance& i, void* effect) {
                         return i.Key(action, effect, time, keySymbol, keyText);
                       });
}

bool PluginContextInstance::OverlayPenMotion(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                             double time, int viewportWidth, int viewportHeight, double pixelScaleX,
                                             double pixelScaleY, int penX, int penY, double pressure) {
  // For example, a motion event on a created instance with an overlay and a null control name
  // returns true only if the plug-in's Pen answers kOfxStatOK. An answer such as
  // kOfxStatReplyDefault gives false, as does a non-null control name.
  return OverlayPen(kOfxInteractActionPenMotion, effectInstance, controlName, time, viewportWidth, viewportHeight,
                    pixelScaleX, pixelScaleY, penX, penY, pressure);
}

bool PluginContextInstance::OverlayPenDown(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                           double time, int viewportWidth, int viewportHeight, double pixelScaleX,
                                           double pixelScaleY, int penX, int penY, double pressure) {
  return OverlayPen(kOfxInteractActionPenDown, effectInstance, controlName, time, viewportWidth, viewportHeight,
                    pixelScaleX, pixelScaleY, penX, penY, pressure);
}

bool PluginContextInstance::OverlayPenUp(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                         double time, int viewportWidth, int viewportHeight, double pixelScaleX,
                                         double pixelScaleY, int penX, int penY, double pressure) {
  return OverlayPen(kOfxInteractActionPenUp, effectInstance, controlName, time, viewportWidth, viewportHeight,
                    pixelScaleX, pixelScaleY, penX, penY, pressure);
}

bool PluginContextInstance::OverlayKeyDown(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                           double time, int keySymbol, const char* keyText) {
  // The key text pointer is passed on to the plug-in unchanged, and no check is made for null.
  return OverlayKey(kOfxInteractActionKeyDown, effectInstance, controlName, time, keySymbol, keyText);
}

bool PluginContextInstance::OverlayKeyUp(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                         double time, int keySymbol, const char* keyText) {
  return OverlayKey(kOfxInteractActionKeyUp, effectInstance, controlName, time, keySymbol, keyText);
}

bool PluginContextInstance::OverlayKeyRepeat(project::AbstractPluginInstance* effectInstance, const char* controlName,
                                             double time, int keySymbol, const char* keyText) {
  return OverlayKey(kOfxInteractActionKeyRepeat, effectInstance, controlName, time, keySymbol, keyText);
}

}  // namespace kavo::pendrel::OFX
