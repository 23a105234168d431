// Checkout and check-in of an After Effects-style parameter's value: the
// stored definition with the instance's property value at a time.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/params/LayerParamCheckout.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::pendrel {
namespace {

using project::PropertyManager;

// 16.16 fixed point, truncated; values beyond its range stop at its ends.
PF_Fixed ToFixed(double value) {
  // Scales by 65536, then truncates toward zero: 1.5 gives 98304 and -0.75 gives -49152. NaN gives
  // 0, while infinities and values past about ±32768 stop at the type's ends.
  const double scaled = std::trunc(value * 65536.0);
  if (std::isnan(scaled)) return 0;
  if (scaled >= static_cast<double>(std::numeric_limits<PF_Fixed>::max())) return std::numeric_limits<PF_Fixed>::max();
  if (scaled <= static_cast<double>(std::numeric_limits<PF_Fixed>::min())) return std::numeric_limits<PF_Fixed>::min();
  return static_cast<PF_Fixed>(scaled);
}

A_u_char ToByte(float channel) {
  const float v = channel * 255.0f;
  // Written as !(v > 0) so that NaN joins negatives at 0; 0.5 scales to 127.5 and truncates to
  // 127, and 1 or more gives 255.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<A_u_char>(v);
}

bool UseLinearColor(const PFProg& prog, project::AbstractPluginInstance* instance) {
  // The instance's manager is preferred here, with the prog's only as a fallback; no project means
  // non-linear.
  project::AbstractPluginManager* manager = instance->PluginManager();
  if (manager == nullptr && prog.manager != nullptr) manager = prog.manager->ProjectPluginManager();
  if (manager == nullptr) return false;
  const std::shared_ptr<project::Project> p = manager->CurrentProjectForEffectInstance(instance);
  return p && p->Settings().UseLinearColor();
}

zytl::matl::ZyVector<2, float> LayerSize(project::AbstractPluginInstance* instance) {
  // Only effect instances have a parent layer; others get 0 by 0, so their points are not offset.
  if (const auto* effect = dynamic_cast<const project::EffectInstance*>(instance)) return effect->GetParentLayerSize();
  return {0.0f, 0.0f};
}

}  // namespace

PF_Err AEPluginFile::CheckoutParam(PFProg& prog, project::AbstractPluginInstance* instance, int index,
                                   const AETime& time, PF_ParamDef& def, bool fetch) {
  if (index < 0 || static_cast<size_t>(index) >= d_->params.size()) return PF_Err_BAD_CALLBACK_PARAM;
  def = d_->params[static_cast<size_t>(index)];
  // A copy of the stored def, with no change reported to the plug-in.
  def.uu.change_flags = 0;
  if (def.param_type == PF_Param_LAYER) return CheckoutLayerParam(*this, prog, instance, index, time, def, fetch);
  switch (def.param_type) {
    case PF_Param_SLIDER:
    case PF_Param_POPUP:
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
    case PF_Param_CHECKBOX:
    case PF_Param_COLOR:
    case PF_Param_POINT:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ARBITRARY_DATA:
    case PF_Param_POINT_3D:
      break;
    // Paths go back with path_id 0, and any kind not listed goes back as stored, without touching
    // the properties.
    case PF_Param_PATH:
      def.u.path_d.path_id = 0;
      return PF_Err_NONE;
    default:
      return PF_Err_NONE;
  }
  // The listed kinds need the instance's properties; without them the checkout fails.
  if (instance == nullptr || !instance->Properties()) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const PropertyManager& properties = *instance->Properties();
  const std::string name = GetPropertyNameFromIndex(index);
  const int ms = time.Milliseconds();
  switch (def.param_type) {
    case PF_Param_SLIDER:
    case PF_Param_POPUP:
      def.u.sd.value = project::ValueAtTimeAs<int>(properties, name, ms);
      break;
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
      // Both kinds keep their value in the union's first word.
      def.u.fd.value = ToFixed(project::ValueAtTimeAs<float>(properties, name, ms));
      break;
    case PF_Param_CHECKBOX:
      def.u.bd.value = project::ValueAtTimeAs<bool>(properties, name, ms) ? 1 : 0;
      break;
    case PF_Param_COLOR: {
      // Alpha is always 255; channels are read with linear color when the project asks for it,
      // each through ToByte.
      const auto c = project::ValueAtTimeAs<project::KavoColor>(properties, name, UseLinearColor(prog, instance), ms);
      def.u.cd.value.alpha = 255;
      def.u.cd.value.red = ToByte(c.R(false));
      def.u.cd.value.green = ToByte(c.G(false));
      def.u.cd.value.blue = ToByte(c.B(false));
      break;
    }
    case PF_Param_POINT: {
      const auto p = project::ValueAtTimeAs<project::Point2D>(properties, name, ms);
      const auto s = LayerSize(instance);
      // Moves the origin from the layer centre to its corner and flips y: a 1920 by 1080 layer
      // with the property at (100, 50) gives (1060, 490), and a render scale of 0.5 makes it (530,
      // 245) before ToFixed.
      double x = s.x * 0.5 + p.x;
      double y = s.y * 0.5 - p.y;
      if (prog.renderContext != nullptr) {
        x *= prog.renderContext->renderScaleX;
        y *= prog.renderContext->renderScaleY;
      }
      def.u.td.x_value = ToFixed(x);
      def.u.td.y_value = ToFixed(y);
      break;
    }
    case PF_Param_FLOAT_SLIDER:
      def.u.fs_d.value = static_cast<double>(project::ValueAtTimeAs<float>(properties, name, ms));
      break;
    case PF_Param_POINT_3D: {
      const auto p = project::ValueAtTimeAs<project::Point3D>(properties, name, ms);
      const auto s = LayerSize(instance);
      // The same shift as for 2D points, but in floating point, with no render scale, and with z
      // negated.
      def.u.point3d_d.x_value = static_cast<double>(p.x) + s.x * 0.5;
      def.u.point3d_d.y_value = s.y * 0.5 - static_cast<double>(p.y);
      def.u.point3d_d.z_value = -static_cast<double>(p.z);
      break;
    }
    case PF_Param_ARBITRARY_DATA: {
      // Read before counting: a failed read leaves no entry behind.
      project::PropertyValue value = properties.ValueAtTime(name, false, ms);
      // The read is a copy of its own already: keep it.
      auto copy = std::make_shared<project::CustomProperty>(std::move(boost::get<project::CustomProperty>(value)));
      // The counter goes into def.unused so CheckinParam can find this checkout; the shared copy
      // stays in the prog until then, which keeps the handle given in arb_d.value alive while the
      // plug-in uses it.
      const int32_t counter = ++prog.arbitraryDataCount;
      prog.arbitraryDataIDs.push_back(counter);
      prog.arbitraryDataValues.push_back(copy);
      def.unused = counter;
      def.u.arb_d.value = static_cast<PF_ArbitraryH>(copy->Data());
      break;
    }
    default:
      break;
  }
  return PF_Err_NONE;
}

// Only layers and arbitrary data are checked in; this call writes no other value back.
void AEPluginFile::CheckinParam(PFProg& prog, project::AbstractPluginInstance* /*instance*/, const PF_ParamDef& def) {
  if (def.param_type == PF_Param_LAYER) return CheckinLayerParam(prog, def);
  if (def.param_type != PF_Param_ARBITRARY_DATA) return;
  size_t position = 0;
  // arbitraryDataIDs and arbitraryDataValues are pushed together, so the id's position is also its
  // value's position; erasing both drops the copy. An unknown id changes nothing.
  for (auto it = prog.arbitraryDataIDs.begin(); it != prog.arbitraryDataIDs.end(); ++it, ++position) {
    if (*it != def.unused) continue;
    prog.arbitraryDataIDs.erase(it);
    if (position < prog.arbitraryDataValues.size())
      prog.arbitraryDataValues.erase(prog.arbitraryDataValues.begin() + static_cast<std::ptrdiff_t>(position));
    return;
  }
}

}  // namespace kavo::pendrel
