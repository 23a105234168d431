#pragma once
// Everything a plug-in receives as an interact handle: the descriptor of an
// overlay interact and its instances. The interact suite accepts either
// and hands out its property set.
#include <string>

#include "ofx/handles/HandleInterfaces.h"
#include "ofxCore.h"
#include "ofxInteract.h"

namespace kavo::pendrel::OFX {

class PropertyMap;

class Interact : public InteractHandle {
 public:
  Interact() { AddKind(HandleKindInteract); }
  ~Interact() override = default;
  virtual PropertyMap& GetPropertySet() = 0;
};

inline OfxInteractHandle InteractHandleOf(Interact* interact) {
  return reinterpret_cast<OfxInteractHandle>(static_cast<AbstractHandle*>(interact));
}

// Calls an interact's main entry, which the plug-in hands over as a plain
// function: no exception gets out (kOfxStatErrFatal, with the "Plugin
// exception: " line naming `identifier`) and the caller's GL context is
// current again afterwards.
OfxStatus CallInteractEntry(OfxPluginEntryPoint* entry, const char* action, Interact* interact,
                            OfxPropertySetHandle inArgs, const std::string& identifier);

}  // namespace kavo::pendrel::OFX
