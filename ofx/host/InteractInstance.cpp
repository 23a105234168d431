/*
 * Drives one plug-in interact by sending actions to its entry point, with this object as the
 * interact handle. The created and focus flags make create, destroy, gain focus and lose focus
 * each go out once per change of state. Draw, Pen and Key create the instance on demand, and Pen
 * and Key also take focus first. Draw copies the viewport, pixel scale and background into the
 * instance's own properties. Pen reuses that stored background, so a pen event before any draw
 * sends whatever background the property held. Each event builds a fresh argument set that lives
 * only for the call.
 */
#include "ofx/host/InteractInstance.h"

#include <GL/glew.h>

#include <utility>

#include "foundation/gl/GLErrorCheck.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofx/propertysets/MadeProperty.h"
#include "ofxKeySyms.h"

namespace kavo::pendrel::OFX {

namespace {

// No entry: the answer of an interact that is not there.
constexpr OfxStatus kNoEntry = kOfxStatErrUnknown;
// A context that keeps reporting errors must not hold the viewer in a loop.
constexpr int kMaxDrainedErrors = 1024;

}  // namespace

// The effect handle fills slot 0, the interact reports alpha and 32 bits, and the suggested colour
// starts as white, (1, 1, 1).
InteractInstance::InteractInstance(OfxPluginEntryPoint* entry, void* effect, std::string identifier)
    : entry_(entry), identifier_(std::move(identifier)) {
  effect_[0] = effect;
  hasAlpha_[0] = 1;
  bitDepth_[0] = 32;
  for (int i = 0; i < 3; ++i) suggestedColour_[i] = 1.0;
  AddPointerProperty(&effect_, true);
  AddPointerProperty(&instanceData_, false);
  AddDoubleProperty(&pixelScale_, true);
  AddDoubleProperty(&background_, true);
  AddIntProperty(&viewport_, true);
  AddIntProperty(&hasAlpha_, true);
  AddIntProperty(&bitDepth_, true);
  AddStringProperty(&slaveToParam_, false);
  AddDoubleProperty(&suggestedColour_, true);
}

// Focus is lost while the instance still exists, so the lose-focus action never reaches a
// destroyed instance.
InteractInstance::~InteractInstance() {
  LoseFocus();
  DestroyInstance();
}

// The identifier goes along only for diagnostics; with a null entry the plug-in is never reached.
OfxStatus InteractInstance::Send(const char* action, OfxPropertySetHandle inArgs) {
  if (entry_ == nullptr) return kNoEntry;
  return CallInteractEntry(entry_, action, this, inArgs, identifier_);
}

OfxStatus InteractInstance::CreateInstance() {
  // The flag is set whatever the plug-in answers, so a failed create is not retried and a later
  // destroy is still sent.
  if (created_) return kOfxStatOK;
  created_ = true;
  return Send(kOfxActionCreateInstance, nullptr);
}

OfxStatus InteractInstance::DestroyInstance() {
  if (!created_) return kOfxStatOK;
  created_ = false;
  return Send(kOfxActionDestroyInstance, nullptr);
}

// The create status is ignored here; only the focus action's status is returned.
OfxStatus InteractInstance::GainFocus() {
  CreateInstance();
  if (focus_) return kOfxStatOK;
  focus_ = true;
  return Send(kOfxInteractActionGainFocus, nullptr);
}

// Losing focus leaves the instance created.
OfxStatus InteractInstance::LoseFocus() {
  if (!focus_) return kOfxStatOK;
  focus_ = false;
  return Send(kOfxInteractActionLoseFocus, nullptr);
}

OfxStatus InteractInstance::Draw(void* effect, double time, int viewportWidth, int viewportHeight,
                                 double pixelScaleX, double pixelScaleY, double red, double green, double blue) {
  // Storing the values as well as passing them means the interact's own property set matches the
  // arguments of this draw.
  CreateInstance();
  viewport_[0] = viewportWidth;
  viewport_[1] = viewportHeight;
  pixelScale_[0] = pixelScaleX;
  pixelScale_[1] = pixelScaleY;
  background_[0] = red;
  background_[1] = green;
  background_[2] = blue;
  GeneralOFXPropertySet in;
  in.AddPointerProperty(Made<Properties::EffectInstance>(effect));
  in.AddIntProperty(Made<Properties::InteractViewportSize>(viewportWidth, viewportHeight));
  in.AddDoubleProperty(Made<Properties::InteractPixelScale>(pixelScaleX, pixelScaleY));
  in.AddDoubleProperty(Made<Properties::InteractBackgroundColour>(red, green, blue));
  in.AddDoubleProperty(Made<Properties::Time>(time));
  // The render scale is always 1 by 1 for every event, whatever the viewer's zoom.
  in.AddDoubleProperty(Made<Properties::ImageEffectRenderScale>(1.0, 1.0));
  // Anything pending before the send is taken by this check, so the drain below only sees what the
  // plug-in's draw left.
  zytl::gl::GLCheckRuntimeErrors();
  const OfxStatus status = Send(kOfxInteractActionDraw, PropertySetHandleOf(&in));
  // What the draw left pending is no later call's error.
  for (int i = 0; i < kMaxDrainedErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The drained GL errors do not change the answer; only the plug-in's status is returned.
  return status;
}

OfxStatus InteractInstance::Pen(const char* action, void* effect, double time, int viewportWidth, int viewportHeight,
                                double pixelScaleX, double pixelScaleY, int penX, int penY, double pressure) {
  // Gaining focus also creates the instance if needed.
  GainFocus();
  GeneralOFXPropertySet in;
  in.AddPointerProperty(Made<Properties::EffectInstance>(effect));
  in.AddIntProperty(Made<Properties::InteractViewportSize>(viewportWidth, viewportHeight));
  in.AddDoubleProperty(Made<Properties::InteractPixelScale>(pixelScaleX, pixelScaleY));
  // Unlike Draw, viewport size and pixel scale are not stored here; only the background comes from
  // the last draw.
  in.AddDoubleProperty(Made<Properties::InteractBackgroundColour>(background_[0], background_[1], background_[2]));
  in.AddDoubleProperty(Made<Properties::Time>(time));
  in.AddDoubleProperty(Made<Properties::ImageEffectRenderScale>(1.0, 1.0));
  // The same pen point goes out twice: pen (10, 20) is sent as (10.0, 20.0) and as the integer
  // viewport position (10, 20).
  in.AddDoubleProperty(Made<Properties::InteractPenPosition>(static_cast<double>(penX), static_cast<double>(penY)));
  in.AddIntProperty(Made<Properties::InteractViewportPosition>(penX, penY));
  in.AddDoubleProperty(Made<Properties::InteractPenPressure>(pressure));
  return Send(action, PropertySetHandleOf(&in));
}

// Key events carry no viewport, pixel scale or pen properties.
OfxStatus InteractInstance::Key(const char* action, void* effect, double time, int keySymbol, const char* keyText) {
  GainFocus();
  GeneralOFXPropertySet in;
  in.AddPointerProperty(Made<Properties::EffectInstance>(effect));
  in.AddIntProperty(Made<Properties::KeySym>(keySymbol));
  in.AddStringProperty(Made<Properties::KeyString>(keyText != nullptr ? keyText : ""));
  in.AddDoubleProperty(Made<Properties::Time>(time));
  in.AddDoubleProperty(Made<Properties::ImageEffectRenderScale>(1.0, 1.0));
  return Send(action, PropertySetHandleOf(&in));
}

}  // namespace kavo::pendrel::OFX
