// The copies of an instance command and the write-back of those the
// plug-in changed: the inverse of each type's checkout.
#include "ae/plugin/AEParamCopies.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel {
namespace {

using Callbacks = project::AbstractPluginManager::Callbacks;

// Only an effect instance has a parent layer, so any other instance gets a size of 0 by 0. The
// point cases below then subtract nothing from x and only flip y: a checked-out y of 100 becomes
// -100.
zytl::matl::ZyVector<2, float> ParamCopiesLayerSize(project::AbstractPluginInstance* instance) {
  if (const auto* effect = dynamic_cast<const project::EffectInstance*>(instance)) return effect->GetParentLayerSize();
  return {0.0f, 0.0f};
}

// 16.16 fixed point as the project's float.
float ParamCopiesFixedToFloat(PF_Fixed value) { return static_cast<float>(static_cast<double>(value) / 65536.0); }

// The property value of a copy the plug-in changed, the inverse of its
// checkout; none for types that are not written back (layer, path, ...).
std::optional<project::PropertyValue> ParamCopiesChangedValue(AEPluginFile& file, const PFProg& prog,
                                                   project::AbstractPluginInstance* instance, PF_ParamDef& def) {
  // Each case turns the plug-in's copy back into the project's value type. A colour's 8-bit
  // channels are divided by 255, so a red of 255 becomes 1.0 and 0 becomes 0.0, and alpha is
  // always 1.
  switch (def.param_type) {
    case PF_Param_ANGLE:
      return project::PropertyValue(ParamCopiesFixedToFloat(def.u.ad.value));
    case PF_Param_CHECKBOX:
      return project::PropertyValue(def.u.bd.value != 0);
    case PF_Param_COLOR:
      return project::PropertyValue(project::KavoColor(def.u.cd.value.red / 255.0f, def.u.cd.value.green / 255.0f,
                                                       def.u.cd.value.blue / 255.0f, 1.0f, false));
    case PF_Param_POPUP:
      return project::PropertyValue(static_cast<int>(def.u.pd.value));
    case PF_Param_FLOAT_SLIDER:
      return project::PropertyValue(static_cast<float>(def.u.fs_d.value));
    case PF_Param_ARBITRARY_DATA:
      return project::PropertyValue(file.ToCustomPropertyValue(def.u.arb_d));
    case PF_Param_SLIDER:
      return project::PropertyValue(static_cast<int>(def.u.sd.value));
    case PF_Param_FIX_SLIDER:
      return project::PropertyValue(ParamCopiesFixedToFloat(def.u.fd.value));
    case PF_Param_POINT: {
      // The checkout measures from the layer's corner, y down, at the
      // render scale; the project from its centre, y up.
      const auto size = ParamCopiesLayerSize(instance);
      // For example, on a 1920 by 1080 layer at render scale 0.5, an x_value of 480 in 16.16 gives
      // 480, divided by the scale gives 960, minus half the width gives 0. A y of 270 gives 540
      // and then 540 - 540 = 0, so the point is the layer's centre.
      double x = def.u.td.x_value / 65536.0;
      double y = def.u.td.y_value / 65536.0;
      // The scale is divided out only when a render context exists and both scales are non-zero.
      // Otherwise the coordinates are taken as full scale, which also avoids a division by zero.
      if (prog.renderContext != nullptr && prog.renderContext->renderScaleX != 0.0f &&
          prog.renderContext->renderScaleY != 0.0f) {
        x /= prog.renderContext->renderScaleX;
        y /= prog.renderContext->renderScaleY;
      }
      return project::PropertyValue(
          project::Point2D(static_cast<float>(x - size.x * 0.5), static_cast<float>(size.y * 0.5 - y)));
    }
    // Unlike the 2D point, these values are used as they stand: no 16.16 division and no render
    // scale. z is negated, so on a 100 by 100 layer (10, 20, 5) becomes (-40, 30, -5).
    case PF_Param_POINT_3D: {
      const auto size = ParamCopiesLayerSize(instance);
      const PF_Point3DDef& p = def.u.point3d_d;
      return project::PropertyValue(project::Point3D(static_cast<float>(p.x_value - size.x * 0.5),
                                                     static_cast<float>(size.y * 0.5 - p.y_value),
                                                     static_cast<float>(-p.z_value)));
    }
    // No value here means WriteBackChangedParams writes nothing for this parameter.
    default:
      return std::nullopt;
  }
}

// A changed value into the instance's property at `ms`: through the
// application while it takes the instance's edits, else directly.
void ParamCopiesWriteBack(Callbacks& callbacks, project::AbstractPluginInstance* instance, const std::string& name, int ms,
               const project::PropertyValue& value) {
  // With an active edit link, the value goes only through the application's callback. The return
  // stops it from also being written into the properties directly.
  project::EditLink* link = instance->EditLink();
  if (link != nullptr && link->IsActive()) {
    try {
      callbacks.SetPropertyValue(instance, instance->ID(), name, ms, value, false, true);
    } catch (const std::exception&) {
      // The application refused this value; the others still go.
    }
    return;
  }
  // An instance without a property manager gets nothing written.
  if (!instance->Properties()) return;
  project::PropertyManager& properties = *instance->Properties();
  // The keyframes of a static property are cleared so that only the new static value remains. A
  // non-static property instead gets a keyframe at `ms`; if it has no keyframe list, nothing is
  // written.
  if (properties.IsStatic(name)) {
    if (const auto keys = properties.KeyFrames(name)) keys->Clear();
    properties.SetStaticValue(name, value);
    return;
  }
  if (const auto keys = properties.KeyFrames(name)) keys->Set(ms, value);
}

}  // namespace

// Copies every definition, index 0 included. change_flags is zeroed so that only flags the plug-in
// sets later reach the write-back. checkedOut_ is true only where the checkout answered 0, and
// only those copies are checked in again by the destructor.
AEParamCopies::AEParamCopies(AEPluginFile& file, PFProg& prog, const AETime& time, bool checkout)
    : file_(file), prog_(prog) {
  const int count = file.NumberOfParams();
  copies_.resize(static_cast<size_t>(count));
  checkedOut_.assign(static_cast<size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    PF_ParamDef& copy = copies_[static_cast<size_t>(i)];
    std::memset(&copy, 0, sizeof copy);
    file.ParamDefinition(i, copy);
    copy.uu.change_flags = 0;
    if (i == 0 || !checkout) continue;
    try {
      checkedOut_[static_cast<size_t>(i)] = file.CheckoutParam(prog, prog.instance, i, time, copy, false) == 0;
    } catch (...) {
      // A property the project lacks: the plug-in sees the definition.
      file.ParamDefinition(i, copy);
      copy.uu.change_flags = 0;
    }
  }
  // The pointers are taken only once copies_ has its final size, and nothing resizes it
  // afterwards, so the array handed to the plug-in stays valid.
  for (PF_ParamDef& copy : copies_) pointers_.push_back(&copy);
}

// Exceptions from a check-in are swallowed so that no exception leaves the destructor and the
// remaining copies are still checked in.
AEParamCopies::~AEParamCopies() {
  for (size_t i = 0; i < copies_.size(); ++i) {
    if (!checkedOut_[i]) continue;
    try {
      file_.CheckinParam(prog_, prog_.instance, copies_[i]);
    } catch (...) {
    }
  }
}

// Works on its own copy of the vector. Parameter i is written under the property name made from
// stored definition i, so `copies` must be in definition order. For example, a copy flagged
// changed at index 3 whose id is 7 is written to property "7".
void WriteBackChangedParams(AEPluginFile& file, const PFProg& prog, project::AbstractPluginInstance* instance,
                            Callbacks& callbacks, const std::vector<PF_ParamDef>& copies, int ms) {
  std::vector<PF_ParamDef> changed = copies;
  for (size_t i = 0; i < changed.size(); ++i) {
    if ((changed[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) == 0) continue;
    const std::optional<project::PropertyValue> value = ParamCopiesChangedValue(file, prog, instance, changed[i]);
    if (value) ParamCopiesWriteBack(callbacks, instance, file.GetPropertyNameFromIndex(static_cast<int>(i)), ms, *value);
  }
}

}  // namespace kavo::pendrel
