// "OfxInteractSuite" 1: a plug-in's interact asks the application to redraw
// the overlay, or reads its own property set.
#include <exception>

#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Interact.h"
#include "ofx/propertysets/PropertyMap.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::pendrel::OFX {
namespace {

Interact* AcceptInteract(OfxInteractHandle interact) {
  // The handle is first accepted as an InteractHandle of the interact kind and then must be an
  // Interact. A handle that fails either step gives null.
  return dynamic_cast<Interact*>(AcceptHandleAs<InteractHandle>(interact, HandleKindInteract));
}

// Answers OK for any handle, null included, and does nothing.
OfxStatus InteractSwapBuffers(OfxInteractHandle) { return kOfxStatOK; }

OfxStatus InteractRedraw(OfxInteractHandle handle) {
  return GuardEntry([&] {
    Interact* interact = AcceptInteract(handle);
    if (interact == nullptr) return kOfxStatErrBadHandle;
    PropertyMap& properties = interact->GetPropertySet();
    // The interact's own set is read through a property set handle, the same way a plug-in reads
    // it. The effect pointer therefore comes from its kOfxPropEffectInstance property.
    auto* accepted = AcceptHandleAs<AbstractOFXPropertySet>(PropertySetHandleOf(&properties), HandleKindPropertySet);
    void* effect = nullptr;
    if (accepted == nullptr || accepted->GetPointer(kOfxPropEffectInstance, 0, &effect) != kOfxStatOK)
      return kOfxStatErrBadHandle;
    // That pointer is checked again as an image-effect handle and must turn out to be an instance.
    // Otherwise the answer is a bad handle.
    auto* instance = dynamic_cast<PluginContextInstance*>(AcceptHandleAs<ImageEffectHandle>(effect, HandleKindImageEffect));
    if (instance == nullptr) return kOfxStatErrBadHandle;
    project::AbstractPluginManager* manager = instance->GetPluginManager();
    project::AbstractPluginManager::Callbacks* callbacks = manager != nullptr ? manager->HostCallbacks() : nullptr;
    // Without a plug-in manager or its callbacks there is no one to ask for a redraw, and the call
    // still succeeds.
    if (callbacks == nullptr) return kOfxStatOK;
    // Likewise, with no current effect instance nothing is redrawn, and OK is still the answer.
    if (project::AbstractPluginInstance* current = instance->CurrentEffectInstance()) {
      try {
        callbacks->RedrawAllCustomUI(current);
      } catch (const std::exception&) {
        // The application's trouble drawing is not the plug-in's.
      }
    }
    return kOfxStatOK;
  });
}

OfxStatus InteractGetPropertySet(OfxInteractHandle handle, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    Interact* interact = AcceptInteract(handle);
    if (interact == nullptr) return kOfxStatErrBadHandle;
    // A null out pointer is skipped rather than refused, so the call still answers OK.
    if (propertySet != nullptr) *propertySet = PropertySetHandleOf(&interact->GetPropertySet());
    return kOfxStatOK;
  });
}

}  // namespace

// Fills the three entries of the version-1 table.
void FillInteractSuite(OfxInteractSuiteV1& suite) {
  suite.interactSwapBuffers = &InteractSwapBuffers;
  suite.interactRedraw = &InteractRedraw;
  suite.interactGetPropertySet = &InteractGetPropertySet;
}

}  // namespace kavo::pendrel::OFX
