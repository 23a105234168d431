// add_param: an After Effects-style parameter definition becomes at most
// two properties of the plug-in file and at most two controls below its
// current user-interface node.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "foundation/ui/ComboBoxNode.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUICustomControls.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel {
namespace {

using project::PropertyManager;
using project::PropertyValue;
using project::PropertyValueRange;
using Node = project::AbstractPluginUITreeNode;

// Flags that take a control off the panel or grey it out.
constexpr PF_ParamUIFlags kHiddenOrDisabled = PF_PUI_NO_ECW_UI | PF_PUI_DISABLED | PF_PUI_INVISIBLE;
constexpr int kPointNodeFlag = 0x400;
constexpr int kCustomControlMaxWidth = 300;
// Texts a plug-in points at end with a zero; past this they are cut.
constexpr size_t kMaxPluginText = 65536;

float FromFixed(PF_Fixed v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

std::wstring Wide(const char* text, size_t capacity) {
  if (text == nullptr) return std::wstring();
  return kavo::platform::Utf8ToWide(std::string(text, strnlen(text, capacity)));
}

float AtLeast(float v, float low) { return v >= low ? v : low; }
float AtMost(float v, float high) { return v <= high ? v : high; }

// A 3D point's default in composition pixels, from the plug-in's percentages
// (x, y) and depth.
std::array<double, 3> Point3DDefault(const PF_Point3DDef& p) {
  const float percent = 0.01f;
  return {(p.x_value * percent - 0.5) * 1280.0, (0.5 - p.y_value * percent) * 720.0, p.z_value};
}

bool FiniteAsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// A NaN or infinite default or limit would be saved into presets and
// projects as text that never reads back: such a definition is refused.
bool NumbersAreFinite(const PF_ParamDef& def) {
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: {
      // An infinite limit on its own side stands for none (the end of the
      // float range); NaN, or infinity on the other side, is no limit. The
      // slider's range follows the same rule as the valid one.
      const PF_FloatSliderDef& s = def.u.fs_d;
      const float infinity = std::numeric_limits<float>::infinity();
      const auto low = [&](float v) { return !std::isnan(v) && v != infinity; };
      const auto high = [&](float v) { return !std::isnan(v) && v != -infinity; };
      return std::isfinite(s.dephault) && low(s.valid_min) && high(s.valid_max) && low(s.slider_min) &&
             high(s.slider_max);
    }
    case PF_Param_POINT_3D: {
      const std::array<double, 3> v = Point3DDefault(def.u.point3d_d);
      return FiniteAsFloat(v[0]) && FiniteAsFloat(v[1]) && FiniteAsFloat(v[2]);
    }
    default:
      // The other types hold integers and fixed-point numbers only.
      return true;
  }
}

// The next id after `id`, wrapping at the top.
A_long NextID(A_long id) { return static_cast<A_long>(static_cast<uint32_t>(id) + 1u); }

struct Builder {
  AEPluginFile& file;
  PropertyManager& properties;
  const PF_ParamDef& def;
  const std::wstring name;
  const std::string key;
  const int state;
  const PropertyManager::Type type;
  const Node::Ptr parent;

  void Append(const Node::Ptr& node) const { parent->AppendChild(node); }

  bool Custom() const { return (def.ui_flags & PF_PUI_CONTROL) != 0; }

  void AppendCustom() const {
    Append(std::make_shared<project::PluginUICustomControl>(
        parent, name, key, state, 1.0, std::min<int>(def.ui_width, kCustomControlMaxWidth), def.ui_height,
        def.ui_width, def.ui_height));
  }

  // The control of the table, or the plug-in's own when it asked for one.
  template <class Make>
  void AppendOrCustom(Make make) const {
    if (Custom())
      AppendCustom();
    else
      Append(make());
  }

  void Build(PF_ParamDef& copy) const {
    switch (def.param_type) {
      case PF_Param_LAYER: {
        properties.CreateProperty(key, PropertyValue(zytl::ZyID()), PropertyManager::NotAnimatable);
        const std::string ignoreKey = key + ":IgnoreInvisible";
        properties.CreateProperty(ignoreKey, PropertyValue(false), PropertyManager::NotAnimatable);
        Append(std::make_shared<project::PluginUILayerPicker>(parent, name, key, state));
        Append(std::make_shared<project::PluginUICheckBox>(parent, L"Ignore Invisible Layers", ignoreKey, state | 2));
        break;
      }
      case PF_Param_SLIDER: {
        const PF_SliderDef& s = def.u.sd;
        properties.CreateProperty(key, PropertyValue(static_cast<int>(s.dephault)),
                                  PropertyValueRange(PropertyValue(static_cast<int>(s.valid_min)),
                                                     PropertyValue(static_cast<int>(s.valid_max))),
                                  type);
        AppendOrCustom([&] {
          return std::make_shared<project::PluginUISliderInt>(parent, name, Wide(s.value_desc, sizeof s.value_desc),
                                                              key, state, s.valid_min, s.valid_max, s.slider_min,
                                                              s.slider_max);
        });
        break;
      }
      case PF_Param_FIX_SLIDER: {
        const PF_FixedSliderDef& s = def.u.fd;
        const float low = FromFixed(s.valid_min), high = FromFixed(s.valid_max);
        properties.CreateProperty(key, PropertyValue(FromFixed(s.dephault)),
                                  PropertyValueRange(PropertyValue(low), PropertyValue(high)), type);
        AppendOrCustom([&] {
          return std::make_shared<project::PluginUISliderFloat>(parent, name, Wide(s.value_desc, sizeof s.value_desc),
                                                                key, state, low, high, FromFixed(s.slider_min),
                                                                FromFixed(s.slider_max), s.precision);
        });
        break;
      }
      case PF_Param_ANGLE: {
        // The value reaches the effect as 16.16 fixed point, which holds
        // whole degrees from -32768 to 32767: the range it can carry, or
        // the effect's own valid range within it when it declares one.
        const PF_AngleDef& a = def.u.ad;
        float lowest = -32768.0f, highest = 32767.0f;
        if (a.valid_min < a.valid_max) {
          lowest = std::max(lowest, FromFixed(a.valid_min));
          highest = std::min(highest, FromFixed(a.valid_max));
        }
        const PropertyValue low(lowest), high(highest);
        properties.CreateProperty(key, PropertyValue(FromFixed(def.u.ad.dephault)), PropertyValueRange(low, high),
                                  type);
        AppendOrCustom([&] {
          return std::make_shared<project::PluginUIAngle>(parent, name, key, state, boost::get<float>(low),
                                                          boost::get<float>(high), true);
        });
        break;
      }
      case PF_Param_CHECKBOX:
        properties.CreateProperty(key, PropertyValue(def.u.bd.dephault != 0), type);
        AppendOrCustom([&] { return std::make_shared<project::PluginUICheckBox>(parent, name, key, state); });
        break;
      case PF_Param_COLOR: {
        const PF_Pixel& c = def.u.cd.dephault;
        properties.CreateProperty(
            key, PropertyValue(project::KavoColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f, false)),
            type);
        AppendOrCustom([&] { return std::make_shared<project::PluginUIColorPicker>(parent, name, key, state); });
        break;
      }
      case PF_Param_POINT: {
        const float x = (FromFixed(def.u.td.x_dephault) / 100.0f - 0.5f) * 1280.0f;
        const float y = (0.5f - FromFixed(def.u.td.y_dephault) / 100.0f) * 720.0f;
        properties.CreateProperty(key, PropertyValue(project::Point2D(x, y)), type);
        AppendOrCustom([&] {
          const PropertyValueRange range = properties.Range(key);
          return std::make_shared<project::PluginUIPoint>(parent, name, key, state | kPointNodeFlag,
                                                          range.MinPoint2D(), range.MaxPoint2D());
        });
        break;
      }
      case PF_Param_POPUP: {
        const PF_PopupDef& p = def.u.pd;
        properties.CreateProperty(key, PropertyValue(static_cast<int>(p.dephault)), type);
        if (const auto keys = properties.KeyFrames(key)) keys->SetCanTemporallyInterpolate(false);
        AppendOrCustom([&] {
          std::vector<int> values;
          for (int i = 1; i <= p.num_choices; ++i) values.push_back(i);
          return std::make_shared<params::ComboBoxNode>(parent, name, key, state, Wide(p.u.namesptr, kMaxPluginText),
                                                        std::move(values));
        });
        break;
      }
      case PF_Param_NO_DATA:
        if (!Custom()) break;
        properties.CreateProperty(key, PropertyValue(std::wstring()), PropertyManager::NotAnimatable);
        AppendCustom();
        break;
      case PF_Param_FLOAT_SLIDER: {
        const PF_FloatSliderDef& s = def.u.fs_d;
        const float lowest = std::numeric_limits<float>::lowest(), highest = std::numeric_limits<float>::max();
        const float low = AtLeast(s.valid_min, lowest), high = AtMost(s.valid_max, highest);
        properties.CreateProperty(key, PropertyValue(static_cast<float>(s.dephault)),
                                  PropertyValueRange(PropertyValue(low), PropertyValue(high)), type);
        AppendOrCustom([&] {
          return std::make_shared<project::PluginUISliderFloat>(
              parent, name, Wide(s.value_desc, sizeof s.value_desc), key, state, low, high, AtLeast(s.slider_min, low),
              AtMost(s.slider_max, high), s.precision);
        });
        break;
      }
      case PF_Param_ARBITRARY_DATA:
        copy.u.arb_d.value = copy.u.arb_d.dephault;
        properties.CreateProperty(key, PropertyValue(file.ToCustomPropertyValue(copy.u.arb_d)), type);
        AppendCustom();
        break;
      case PF_Param_PATH:
        try {
          properties.CreateProperty(key, PropertyValue(std::wstring(L"[Placeholder]")), PropertyManager::NotAnimatable);
        } catch (const std::exception&) {
          // A path has no value here yet: without its placeholder it only
          // loses its label.
          break;
        }
        Append(std::make_shared<project::PluginUILabel>(parent, name + L" [Path]", key, state));
        break;
      case PF_Param_BUTTON:
        properties.CreateProperty(key, PropertyValue(false), type);
        AppendOrCustom([&] {
          return std::make_shared<project::PluginUIButton>(parent, Wide(def.u.button_d.u.namesptr, kMaxPluginText), key,
                                                           state);
        });
        break;
      case PF_Param_POINT_3D: {
        const std::array<double, 3> v = Point3DDefault(def.u.point3d_d);
        const project::Point3D value(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        properties.CreateProperty(key, PropertyValue(value), type);
        AppendOrCustom([&] {
          const PropertyValueRange range = properties.Range(key);
          return std::make_shared<project::PluginUIPoint3D>(parent, name, key, state | kPointNodeFlag,
                                                            range.MinPoint3D(), range.MaxPoint3D(), true);
        });
        break;
      }
      default:
        break;
    }
  }
};

}  // namespace

PF_Err AEPluginFile::AddParam(int index, const PF_ParamDef* def) {
  if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_ParamDef copy;
  std::memcpy(&copy, def, sizeof copy);
  if (!NumbersAreFinite(copy)) return PF_Err_BAD_CALLBACK_PARAM;
  const int stored = RegisterAEParameter(&copy, index);
  if (stored < 0) return PF_Err_BAD_CALLBACK_PARAM;

  const std::wstring name = Wide(copy.name, sizeof copy.name);
  if (copy.param_type == PF_Param_GROUP_START) {
    const UINodePtr parent = CurrentUINode();
    const UINodePtr group = project::PluginUINode::CreatePropertyGroup(parent, name);
    parent->AppendChild(group);
    SetCurrentUINode(group);
    return PF_Err_NONE;
  }
  if (copy.param_type == PF_Param_GROUP_END) {
    const UINodePtr current = CurrentUINode();
    if (current != d_->uiRoot) {
      if (UINodePtr up = current->ParentNode()) SetCurrentUINode(up);
    }
    return PF_Err_NONE;
  }

  EnsurePluginSetup();
  PropertyManager& properties = *d_->properties;
  // A second parameter under a used id moves to the next free one; the
  // stored definition moves with it, so that its checkouts read its own
  // property and not the first one's.
  const A_long registered = copy.uu.id;
  while (properties.HasProperty(std::to_string(copy.uu.id))) copy.uu.id = NextID(copy.uu.id);
  if (copy.uu.id != registered) d_->params[static_cast<size_t>(stored)].uu.id = copy.uu.id;

  const int state = (copy.ui_flags & kHiddenOrDisabled) != 0 ? 2 : 0;
  const auto type = (copy.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0 ? PropertyManager::NotAnimatable
                                                                       : PropertyManager::Animatable;
  const Builder builder{*this, properties, copy, name, std::to_string(copy.uu.id), state, type, CurrentUINode()};
  try {
    builder.Build(copy);
  } catch (...) {
    // Properties made before the failure stay; the plug-in hears 512.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  if (copy.param_type == PF_Param_ARBITRARY_DATA) d_->params[static_cast<size_t>(stored)].u.arb_d.value = copy.u.arb_d.value;
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
