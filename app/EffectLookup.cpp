/*
 * Finds plug-ins by identifier, project-file name or shown name, explains from the plug-in
 * manager's log why a plug-in did not load, and describes a plug-in's user-facing parameters as
 * rows of text. Parameter rows draw on the property manager's defaults and ranges, combo-box
 * choices and labels from the timeline UI tree, and, for an OpenFX instance, a parameter view that
 * can merge components, convert stored positions and mark host-driven controls. ParameterValueText
 * and TypeName turn variant values and kinds into the words those rows use. The message lookups
 * read back what a plug-in instance has shown, falling back to the OpenFX render error.
 */
#include "app/EffectLookup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "app/OFXParameterView.h"
#include "engine/manager/PluginManager.h"
#include "foundation/xml/PropertyKey.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/ParamSet.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/Curves2DPlugin.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/values/PropertyValueRange.h"

namespace pendrel::host {
namespace {

namespace project = kavo::project;
using kavo::platform::WideToUtf8;

// Each byte is cast to unsigned char first because std::tolower is undefined for negative values
// other than EOF; bytes that are not letters in the current locale stay as they are.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// %g keeps at most six significant digits and drops trailing zeros: 0.5 gives "0.5", 2.0 gives
// "2", 1234567 gives "1.23457e+06".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

template <class Values>
std::string Components(const Values& values) {
  std::string text;
  // Components are joined by bare commas, so {1, 0.5} gives "1,0.5".
  for (double v : values) text += (text.empty() ? "" : ",") + Number(v);
  return text;
}

// A braced list cannot be deduced for the template's const Values& parameter, so this overload
// names the initializer_list type for the call sites below.
std::string Components(std::initializer_list<double> values) { return Components<std::initializer_list<double>>(values); }

}  // namespace

// As `render --set` would take it back.
std::string ParameterValueText(const project::PropertyValue& value) {
  // Dispatches on the variant's active kind; kinds without a case here (scale, orientation, matrix
  // and any others) give "-". A colour of (1,0,0,1) gives "1,0,0,1" and the text L"abc" gives
  // "\"abc\"" with its quotes.
  switch (value.which()) {
    case project::kInt: return std::to_string(boost::get<int>(value));
    case project::kUnsigned: return std::to_string(boost::get<unsigned>(value));
    case project::kFloat: return Number(boost::get<float>(value));
    case project::kDouble: return Number(boost::get<double>(value));
    case project::kBool: return boost::get<bool>(value) ? "true" : "false";
    case project::kColor: {
      const auto& c = boost::get<project::KavoColor>(value);
      return Components({c.R(), c.G(), c.B(), c.A()});
    }
    case project::kPoint2D: {
      const auto& p = boost::get<project::Point2D>(value);
      return Components({p.x, p.y});
    }
    case project::kPoint3D: {
      const auto& p = boost::get<project::Point3D>(value);
      return Components({p.x, p.y, p.z});
    }
    case project::kVector2D: {
      const auto& v = boost::get<project::Vector2D>(value);
      return Components({v.x, v.y});
    }
    case project::kVector3D: {
      const auto& v = boost::get<project::Vector3D>(value);
      return Components({v.x, v.y, v.z});
    }
    case project::kID: return boost::get<zytl::ZyID>(value).ToString();
    case project::kWString: return "\"" + WideToUtf8(boost::get<std::wstring>(value)) + "\"";
    default: return "-";
  }
}

namespace {

// Names the kinds in parameter rows; the colour and point entries show the component order a user
// types, with alpha optional for colours.
const char* TypeName(int kind) {
  switch (kind) {
    case project::kInt: return "int";
    case project::kUnsigned: return "unsigned";
    case project::kFloat: return "float";
    case project::kDouble: return "double";
    case project::kBool: return "bool";
    case project::kScale3D: return "scale3d";
    case project::kOrientation3D: return "orientation";
    case project::kColor: return "colour (r,g,b[,a])";
    case project::kPoint2D: return "point (x,y)";
    case project::kPoint3D: return "point3d (x,y,z)";
    case project::kVector2D: return "vector (x,y)";
    case project::kVector3D: return "vector3d (x,y,z)";
    case project::kID: return "layer";
    case project::kMatrix: return "matrix";
    case project::kWString: return "text";
    default: return "custom";
  }
}

// Lowercases and drops spaces, underscores and hyphens so loosely typed names compare equal:
// "Blur_Pro Max" and "blur-promax" both give "blurpromax".
std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : Lower(s))
    if (c != ' ' && c != '_' && c != '-') out += c;
  return out;
}

// A native file, OpenFX bundle or OpenFX plug-in left out: the names a user
// may know it by (squeezed), and how to tell it.
struct Failure {
  // Already squeezed, so they compare directly with a squeezed request; an OpenFX plug-in carries
  // up to three of them.
  std::vector<std::string> names;
  // Returned alone by LoadFailures when one of the names matches the request.
  std::string matched;  // when it is the one asked for
  // Used as one entry of the semicolon-separated summary.
  std::string listed;   // among all of them
};

// "NAME.ofx.bundle" is NAME.
std::string BundleName(const std::string& path) {
  // The suffix test ignores case and needs the name to be longer than the suffix:
  // "/x/Glow.OFX.bundle" gives "Glow", while a file named just ".ofx.bundle" is kept whole.
  std::string name = std::filesystem::path(path).filename().string();
  static const std::string kSuffix = ".ofx.bundle";
  if (name.size() > kSuffix.size() && Lower(name.substr(name.size() - kSuffix.size())) == kSuffix)
    name.resize(name.size() - kSuffix.size());
  return name;
}

// Reads the manager's log line by line. A native failure spans a "Could not load plugin: PATH"
// line and an optional indented "due to exception" line, so path and reason are carried between
// iterations and endNative records the pending entry when any other line arrives or the log ends.
std::vector<Failure> FailedFiles(kavo::pendrel::PluginManager& manager) {
  static const std::string kCouldNotLoad = "Could not load plugin: ";
  static const std::string kDueTo = "  due to exception: ";
  static const std::string kBundle = "OpenFX bundle ";
  static const std::string kBundleFailed = " did not load: ";
  static const std::string kLeftOut = " left out plug-in ";
  static const std::string kOFXPlugin = "OpenFX plug-in ";
  static const std::string kDisabled = ") disabled: ";
  std::vector<Failure> failures;
  std::string path, reason;  // of the native file being read
  auto endNative = [&] {
    if (path.empty()) return;
    // A native file is known by its squeezed stem: "/p/My Fx.dll" gives "myfx".
    failures.push_back({{Squeezed(std::filesystem::path(path).stem().string())},
                        path + " did not load: " + reason,
                        path + ": " + reason});
    path.clear();
  };
  std::istringstream log(WideToUtf8(manager.Log()));
  std::string line;
  while (std::getline(log, line)) {
    // A reason counts only while a native path is pending; otherwise the line reaches the prefix
    // checks below, matches none and is dropped.
    if (line.rfind(kDueTo, 0) == 0 && !path.empty()) {
      reason = line.substr(kDueTo.size());
      continue;
    }
    // Any other line closes the pending native entry before it may start a new one.
    endNative();
    if (line.rfind(kCouldNotLoad, 0) == 0) {
      path = line.substr(kCouldNotLoad.size());
      // Kept when no "due to exception" line follows the path.
      reason = "unknown reason";
    } else if (line.rfind(kBundle, 0) == 0) {
      // "OpenFX bundle PATH did not load: REASON" or "... left out plug-in
      // record N: REASON".
      const std::size_t end = std::min(line.find(kBundleFailed), line.find(kLeftOut));
      const std::string bundle =
          line.substr(kBundle.size(), end == std::string::npos ? std::string::npos : end - kBundle.size());
      failures.push_back({{Squeezed(BundleName(bundle))}, line, line});
    } else if (line.rfind(kOFXPlugin, 0) == 0) {
      // "OpenFX plug-in IDENTIFIER VERSION (BUNDLE) disabled: REASON"
      const std::size_t space = line.find(' ', kOFXPlugin.size());
      const std::size_t open = line.find(" (", kOFXPlugin.size());
      const std::size_t close = line.rfind(kDisabled);
      // Lines without an identifier, a bundle in parentheses and a closing ") disabled: " after it
      // are skipped.
      if (space == std::string::npos || open == std::string::npos || close == std::string::npos || close < open)
        continue;
      const std::string identifier = line.substr(kOFXPlugin.size(), space - kOFXPlugin.size());
      const std::string bundle = line.substr(open + 2, close - open - 2);
      // Three names: the whole identifier, its last dot-separated part and the bundle name, so
      // "com.acme.Glow" matches "comacmeglow" and "glow". Without a dot, rfind gives npos, and
      // npos + 1 wraps to 0, so the whole identifier is used twice.
      failures.push_back({{Squeezed(identifier), Squeezed(identifier.substr(identifier.rfind('.') + 1)),
                           Squeezed(BundleName(bundle))},
                          line,
                          line});
    }
  }
  endNative();
  return failures;
}

}  // namespace

// Enum values outside the listed cases fall through the switch to "kind N".
std::string KindName(project::AbstractPlugin::PluginType type) {
  switch (type) {
    case project::AbstractPlugin::Type2D: return "2D effect";
    case project::AbstractPlugin::TypeAudio: return "audio effect";
    case project::AbstractPlugin::TypeVideoTransition: return "video transition";
    case project::AbstractPlugin::TypeAudioTransition: return "audio transition";
    case project::AbstractPlugin::TypeGeometry: return "geometry";
    case project::AbstractPlugin::TypeBehavior: return "behaviour";
  }
  return "kind " + std::to_string(static_cast<int>(type));
}

// The first plug-in in manager order that matches in any of the three ways wins, without checking
// for other matches. Only the identifier is compared against the lowercased request.
std::shared_ptr<project::AbstractPlugin> FindPluginExactly(kavo::pendrel::PluginManager& manager,
                                                           const std::string& nameOrID) {
  for (const auto& plugin : manager.Plugins()) {
    if (plugin->ID().ToString() == Lower(nameOrID) || plugin->ReverseDomainName() == nameOrID ||
        WideToUtf8(plugin->Name()) == nameOrID)
      return plugin;
  }
  return nullptr;
}

// Tries four ways in turn, each only if the one before found nothing: identifier, project-file
// name, exact shown name, then shown name ignoring case. An empty request never matches a
// project-file name.
std::shared_ptr<project::AbstractPlugin> FindPlugin(kavo::pendrel::PluginManager& manager,
                                                    const std::string& nameOrID,
                                                    const std::vector<project::AbstractPlugin::PluginType>& kinds) {
  using Plugins = std::vector<std::shared_ptr<project::AbstractPlugin>>;
  for (const auto& plugin : manager.Plugins())
    if (plugin->ID().ToString() == Lower(nameOrID)) return plugin;
  // The name a project file gives it (an OpenFX plug-in may be listed under
  // one such name in several kinds), then its shown name.
  Plugins named;
  for (const auto& plugin : manager.Plugins())
    if (!nameOrID.empty() && plugin->ReverseDomainName() == nameOrID) named.push_back(plugin);
  if (named.empty())
    for (const auto& plugin : manager.Plugins())
      if (WideToUtf8(plugin->Name()) == nameOrID) named.push_back(plugin);
  if (named.empty())  // a second chance without regard to case
    for (const auto& plugin : manager.Plugins())
      if (Lower(WideToUtf8(plugin->Name())) == Lower(nameOrID)) named.push_back(plugin);
  // A single match is returned even when its kind is not in kinds.
  if (named.size() <= 1) return named.empty() ? nullptr : named.front();
  // Example: two plug-ins named "Blur", one 2D effect and one video transition; kinds {Type2D}
  // leaves only the effect, while empty kinds keeps both and leads to the throw.
  Plugins fitting;
  for (const auto& plugin : named)
    if (kinds.empty() || std::find(kinds.begin(), kinds.end(), plugin->Type()) != kinds.end())
      fitting.push_back(plugin);
  if (fitting.size() == 1) return fitting.front();
  std::string list;
  // The error lists only the fitting plug-ins when there are some, else every named one.
  for (const auto& plugin : fitting.empty() ? named : fitting)
    list += (list.empty() ? "" : ", ") + plugin->ID().ToString() + " (" + KindName(plugin->Type()) + ")";
  throw AmbiguousPluginName("several plug-ins are named '" + nameOrID + "': give one of their identifiers: " + list);
}

// Returns the matched text of the first failure whose names include the squeezed request;
// otherwise a summary of every failure, such as "2 plug-ins did not load: a: why; b: why", or an
// empty string when the log shows none.
std::string LoadFailures(kavo::pendrel::PluginManager& manager, const std::string& nameOrID) {
  const std::vector<Failure> failures = FailedFiles(manager);
  // What did not load has no name yet: its file name (or, for OpenFX, its
  // identifier or the last part of it) is the best match.
  for (const Failure& f : failures) {
    for (const std::string& name : f.names)
      if (name == Squeezed(nameOrID)) return f.matched;
  }
  std::string text;
  // Reasons are sentences of their own ("... the current build."): their
  // stops go, so that the list reads "a: why; b: why".
  for (const Failure& f : failures) {
    std::string listed = f.listed;
    while (!listed.empty() && (listed.back() == '.' || listed.back() == ' ')) listed.pop_back();
    text += (text.empty() ? "" : "; ") + listed;
  }
  if (text.empty()) return text;
  return std::to_string(failures.size()) + (failures.size() == 1 ? " plug-in" : " plug-ins") +
         " did not load: " + text;
}

// True only for a Curves2DPlugin or a class derived from it.
bool IsApplicationDrawn(const project::AbstractPlugin& plugin) {
  return dynamic_cast<const project::Curves2DPlugin*>(&plugin) != nullptr;
}

// Exact, case-sensitive match against message, project-size and preset properties, which
// UserParameters leaves out of its rows.
bool IsEngineControl(const std::string& name) {
  static const char* const kEngineControls[] = {
      "KV_Persistant_Message_Info", "KV_Persistant_Message_Warning", "KV_Persistant_Message_Error",
      "OFX_Persistant_Message_Info", "OFX_Persistant_Message_Warning", "OFX_Persistant_Message_Error",
      "OFX_Properties_Current_ProjectSize",
      "pluginPreset",               "pluginPresetSave",              "pluginPresetDelete",
      "pluginPresetFilePaths"};
  for (const char* engine : kEngineControls)
    if (name == engine) return true;
  return false;
}

// The same kinds ParameterValueText writes as text, except layer identifiers.
bool IsSettableKind(int kind) {
  switch (kind) {
    case project::kInt:
    case project::kUnsigned:
    case project::kFloat:
    case project::kDouble:
    case project::kBool:
    case project::kColor:
    case project::kPoint2D:
    case project::kPoint3D:
    case project::kVector2D:
    case project::kVector3D:
    case project::kWString:
      return true;
    default:
      return false;
  }
}

namespace {

// Tried in this order; the first suffix that ends the text is split off.
const char* const kComponentSuffixes[] = {":_x", ":_y", ":_z"};

// The part of an OpenFX key before a component's suffix, and the suffix.
std::pair<std::string, std::string> SplitComponent(const std::string& text) {
  for (const char* suffix : kComponentSuffixes) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() > n && text.compare(text.size() - n, n, suffix) == 0)
      return {text.substr(0, text.size() - n), suffix};
  }
  return {text, std::string()};
}

}  // namespace

// Only the base is unescaped; the component suffix is appended unchanged, and OFXParameterKey
// reverses this.
std::string OFXParameterName(const std::string& key) {
  const auto [base, suffix] = SplitComponent(key);
  return kavo::pendrel::UnescapePropertyKey(base) + suffix;
}

std::string OFXParameterKey(const std::string& name) {
  const auto [base, suffix] = SplitComponent(name);
  return kavo::pendrel::MakePropertyKey(base) + suffix;
}

namespace {

// An optional leading minus followed by at least one digit: "-12" and "0" pass, while "", "-" and
// "1a" fail.
bool IsNumericKey(const std::string& key) {
  size_t i = key.size() > 1 && key[0] == '-' ? 1 : 0;
  if (i >= key.size()) return false;
  for (; i < key.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
  return true;
}

// Every control's label under its property name, depth first.
void CollectLabels(const std::shared_ptr<project::AbstractPluginUITreeNode>& node,
                   std::vector<std::pair<std::string, std::string>>& out) {
  if (!node) return;
  // Nodes with an empty name are not recorded, but their children are still visited.
  if (!node->Name().empty()) out.emplace_back(node->Name(), WideToUtf8(node->Label()));
  for (const auto& child : node->Children()) CollectLabels(child, out);
}

std::vector<std::pair<std::string, std::string>> ControlLabels(const project::AbstractPlugin& plugin) {
  std::vector<std::pair<std::string, std::string>> labels;
  // OpenFX plug-ins yield no labels, so numeric-key renaming and label lookup never apply to them.
  if (!plugin.IsOFX()) CollectLabels(plugin.UI(project::AbstractPlugin::LocationTimeline), labels);
  return labels;
}

}  // namespace

// Returns the first label found depth first for a numeric key, or an empty string for any other
// key or when no control carries it.
std::string NumericKeyLabel(const project::AbstractPlugin& plugin, const std::string& key) {
  if (!IsNumericKey(key)) return std::string();
  for (const auto& [name, label] : ControlLabels(plugin))
    if (name == key) return label;
  return std::string();
}

// Finds the numeric key whose control has this label; the same key seen twice is fine, but two
// different keys with that label make the answer ambiguous and empty.
std::string KeyOfLabel(const project::AbstractPlugin& plugin, const std::string& name) {
  std::string found;
  for (const auto& [key, label] : ControlLabels(plugin)) {
    if (label != name || !IsNumericKey(key)) continue;
    if (!found.empty() && found != key) return std::string();
    found = key;
  }
  return found;
}

namespace {

const project::PluginUIComboBox* FindComboBox(const std::shared_ptr<project::AbstractPluginUITreeNode>& node,
                                              const std::string& key) {
  if (!node) return nullptr;
  // The dynamic_cast returns null if a node reports the combo-box kind but has another class, and
  // the search then stops there for this key.
  if (node->NodeType() == project::AbstractPluginUITreeNode::KindComboBox && node->Name() == key)
    return dynamic_cast<const project::PluginUIComboBox*>(node.get());
  for (const auto& child : node->Children())
    if (const project::PluginUIComboBox* found = FindComboBox(child, key)) return found;
  return nullptr;
}

// The range a user reads: "first to last" for consecutive values, else
// every value.
std::string ChoiceRange(const std::vector<ChoiceItem>& items) {
  std::vector<int> values;
  for (const ChoiceItem& item : items) values.push_back(item.value);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (static_cast<long long>(values.back()) - values.front() + 1 == static_cast<long long>(values.size()))
    return std::to_string(values.front()) + " to " + std::to_string(values.back());
  std::string text;
  for (int v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

}  // namespace

// The item text is split on '|' and the i-th piece is paired with Values()[i], so Values() must
// hold an entry for every piece. "Low|Mid|High" gives three items, and an empty text gives one
// item with empty text.
std::vector<ChoiceItem> ChoiceItems(const project::AbstractPlugin& plugin, const std::string& key) {
  std::vector<ChoiceItem> items;
  const project::PluginUIComboBox* box = FindComboBox(plugin.UI(project::AbstractPlugin::LocationTimeline), key);
  if (!box || !box->Values()) return items;
  // One value per "|"-separated text.
  const std::string text = WideToUtf8(box->Items());
  size_t start = 0;
  for (int i = 0;; ++i) {
    const size_t bar = text.find('|', start);
    items.push_back({box->Values()[i], text.substr(start, bar == std::string::npos ? std::string::npos : bar - start)});
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return items;
}

namespace {

// One row for the components of `view`: "int,int", "1,2", "0,0 to 9,9" (a
// component without a range shows "-" in it).
void DescribeComponents(const project::PropertyManager& properties, const OFXParameterView& view, Parameter& p) {
  // Builds one comma-joined column per field across the view's keys. The row is settable only if
  // every component kind is, and the range is "-" unless at least one component has one, as in
  // "0,- to 1,-".
  std::string kinds, defaults, lows, highs;
  bool ranged = false;
  p.name = view.name;
  p.settable = true;
  for (const std::string& key : view.keys) {
    const project::PropertyValue value = properties.DefaultValue(key);
    const std::string comma = kinds.empty() ? "" : ",";
    kinds += comma + TypeName(value.which());
    defaults += comma + ParameterValueText(value);
    p.settable = p.settable && IsSettableKind(value.which());
    if (properties.HasExplicitRange(key)) {
      const project::PropertyValueRange range = properties.Range(key);
      lows += comma + ParameterValueText(range.Minimum());
      highs += comma + ParameterValueText(range.Maximum());
      ranged = true;
    } else {
      lows += comma + "-";
      highs += comma + "-";
    }
  }
  p.type = kinds;
  p.defaultValue = defaults;
  p.range = ranged ? lows + " to " + highs : "-";
}

}  // namespace

// With an OpenFX plug-in and an instance, rows come from the instance's properties and OpenFX
// parameter set; otherwise from the plug-in's timeline properties. Rows follow the property
// manager's name order.
std::vector<Parameter> UserParameters(const project::AbstractPlugin& plugin,
                                      const project::AbstractPluginInstance* instance) {
  std::vector<Parameter> parameters;
  kavo::pendrel::OFX::ParamSet* ofx = instance && plugin.IsOFX() ? OFXParametersOf(*instance) : nullptr;
  const std::shared_ptr<project::PropertyManager>& properties =
      ofx ? instance->Properties() : plugin.Properties(project::AbstractPlugin::LocationTimeline);
  if (!properties) return parameters;
  for (const std::string& name : properties->PropertyNames()) {
    if (IsEngineControl(name)) continue;
    const project::PropertyValue value = properties->DefaultValue(name);
    Parameter p;
    p.key = name;
    // Name precedence: the unescaped OpenFX name or the raw key, replaced by the control's label
    // when the key is numeric and has one.
    p.name = plugin.IsOFX() ? OFXParameterName(name) : name;
    if (const std::string label = NumericKeyLabel(plugin, name); !label.empty()) p.name = label;
    p.type = TypeName(value.which());
    p.defaultValue = ParameterValueText(value);
    p.range = "-";
    if (properties->HasExplicitRange(name)) {
      const project::PropertyValueRange range = properties->Range(name);
      p.range = ParameterValueText(range.Minimum()) + " to " + ParameterValueText(range.Maximum());
    }
    p.settable = IsSettableKind(value.which());
    // Only int properties can become choices; the choice range then replaces any explicit range.
    if (value.which() == project::kInt) p.choices = ChoiceItems(plugin, name);
    if (!p.choices.empty()) {
      p.type = "choice";
      p.range = ChoiceRange(p.choices);
    }
    OFXParameterView view;
    if (ofx && OFXViewOfKey(*ofx, *properties, name, view)) {
      // Positions as the plug-in reads them, within what it declared.
      if (!view.offset.empty()) {
        p.positionAxes = view.axes;
        p.defaultValue = ParameterValueText(OFXCanonicalFromStored(view, value));
        p.range = view.minimum.empty() ? "-" : Components(view.minimum) + " to " + Components(view.maximum);
      }
      // A parameter of several components once, under its own name.
      if (view.components) {
        // Component keys after the first are skipped, so a three-component parameter yields one
        // row.
        if (name != view.keys.front()) continue;
        // Runs after the position block and overwrites the name, type, default, range and settable
        // flag set above.
        DescribeComponents(*properties, view, p);
      }
      p.hidden = view.secret;
      // Host-driven controls end up unsettable with range "0 to 1", whatever was set before.
      if (view.hostDriven) {
        p.hostDriven = true;
        p.settable = false;
        p.range = "0 to 1";
      }
    }
    parameters.push_back(p);
  }
  return parameters;
}

namespace {

// The text of a message property the plug-in has shown; empty otherwise.
std::string ShownMessage(const project::PluginInstance& instance, const char* key) {
  const std::shared_ptr<project::PropertyManager>& properties = instance.Properties();
  if (!properties || !properties->HasProperty(key) || instance.PropertyState(key) == 0) return std::string();
  // The value at time 0 is the one read.
  const project::PropertyValue value = properties->ValueAtTime(key, false, 0);
  const auto* text = boost::get<std::wstring>(&value);
  return text ? WideToUtf8(*text) : std::string();
}

}  // namespace

std::string ShownError(const project::PluginInstance& instance) {
  return ShownMessage(instance, "KV_Persistant_Message_Error");
}

// Tries the engine's error message, then the OpenFX persistent error, then the last render error
// of an OpenFX context. Each CR or LF becomes one space, so "a\r\nb" gives "a  b", and trailing
// spaces are trimmed.
std::string FailureMessage(const project::PluginInstance& instance) {
  std::string text = ShownError(instance);
  if (text.empty()) text = ShownMessage(instance, kavo::pendrel::OFX::kPersistentMessageErrorKey);
  if (text.empty()) {
    if (const auto ofx = std::dynamic_pointer_cast<kavo::pendrel::OFX::PluginContextInstance>(instance.PluginData()))
      text = ofx->LastRenderError();
  }
  // One line: the plug-in's line breaks become spaces.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace pendrel::host
