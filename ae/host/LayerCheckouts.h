#pragma once
// The layers a smart render checked out: the output first, then one entry
// per checkout_layer in the order the plug-in asked. Worlds live until the
// render ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "AE_Effect.h"

namespace kavo::pendrel {

struct LayerCheckout {
  int32_t index = -1;  // the parameter index; -1 for the output
  int32_t checkoutID = -1;
  PF_RenderRequest request{};
  int32_t whatTime = 0;
  int32_t timeStep = 1;
  uint32_t timeScale = 1;
  std::shared_ptr<PF_EffectWorld> world;
  // Fetched already, with or without a world (a layer reference of null).
  bool fetched = false;
  // What a failed fetch answered; every later checkout answers it too.
  PF_Err error = PF_Err_NONE;
};

struct LayerCheckouts {
  std::vector<LayerCheckout> entries;
  // The first entry of `checkoutID` (the output entry is never found), or null.
  LayerCheckout* Find(int32_t checkoutID) {
    for (size_t i = 1; i < entries.size(); ++i)
      if (entries[i].checkoutID == checkoutID) return &entries[i];
    return nullptr;
  }
};

}  // namespace kavo::pendrel
