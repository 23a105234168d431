/*
 * Turns command-line text into property values for one effect instance. ResolveSettings splits an
 * OpenFX parameter that has component keys into one setting per component. ResolveSetting maps a
 * name to a property key, refuses engine and host-driven controls, and parses the text by the type
 * of the key's default: as a combo item, as a canonical OpenFX position converted to the stored
 * form, or as a plain value checked against an explicit range. ApplySettings writes the results;
 * NotifySettings, called once the instance is set up, writes them again and sends change
 * notifications. ValueOutsideRange checks values already held.
 */
#include "app/ParameterText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "app/EffectLookup.h"
#include "app/JobError.h"
#include "app/OFXParameterView.h"
#include "ofx/params/NumericSupport.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/values/PropertyValueRange.h"

namespace pendrel::host {
namespace {

namespace project = kavo::project;

// Splits at every comma and parses each piece as a finite double. A piece that fails, such as the
// empty one in "1,,2" or after a trailing comma, empties the whole result, and callers then reject
// it by its count. "0.5,1,0" gives {0.5, 1, 0}.
std::vector<double> ParseComponents(const std::string& text) {
  std::vector<double> components;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    double v = 0.0;
    if (!ParseDouble(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return {};
    components.push_back(v);
    if (comma == std::string::npos) return components;
    start = comma + 1;
  }
}

// The text as a value of the parameter's own type.
project::PropertyValue ParseValue(const std::string& job, const project::PropertyValue& like,
                                  const std::string& name, const std::string& text) {
  // Status 2 marks a usage error; each case that cannot parse throws this same message.
  auto bad = [&]() { return JobError(job + ": bad value '" + text + "' for parameter '" + name + "'", 2); };
  long long integer = 0;
  double real = 0.0;
  switch (like.which()) {
    case project::kInt:
      // ParseInt has already held the value to int's range, so the cast cannot truncate.
      if (!ParseInt(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), integer)) throw bad();
      return static_cast<int>(integer);
    case project::kUnsigned:
      // The minimum of 0 refuses negative text such as "-1".
      if (!ParseInt(text, 0, std::numeric_limits<unsigned>::max(), integer)) throw bad();
      return static_cast<unsigned>(integer);
    case project::kFloat:
      // A magnitude above float's maximum would become infinity in the cast, so it is refused
      // here.
      if (!ParseDouble(text, real) || std::fabs(real) > std::numeric_limits<float>::max()) throw bad();
      return static_cast<float>(real);
    case project::kDouble:
      if (!ParseDouble(text, real)) throw bad();
      return real;
    case project::kBool:
      // Matching is exact and case-sensitive, so "True" and "yes" are refused.
      if (text == "true" || text == "1" || text == "on") return true;
      if (text == "false" || text == "0" || text == "off") return false;
      throw bad();
    case project::kColor: {
      const std::vector<double> c = ParseComponents(text);
      // "1,0,0" gives opaque red with alpha 1.0; "1,0,0,0.5" sets alpha to 0.5; two or five
      // components fail.
      if (c.size() != 3 && c.size() != 4) throw bad();
      return project::KavoColor(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                c.size() == 4 ? static_cast<float>(c[3]) : 1.0f);
    }
    case project::kPoint2D:
    case project::kVector2D: {
      const std::vector<double> c = ParseComponents(text);
      if (c.size() != 2) throw bad();
      project::Point2D p;
      p.x = static_cast<float>(c[0]);
      p.y = static_cast<float>(c[1]);
      // Points and vectors parse alike; the default's own alternative decides which type is
      // returned.
      if (like.which() == project::kPoint2D) return p;
      project::Vector2D v;
      v.x = p.x;
      v.y = p.y;
      return v;
    }
    case project::kPoint3D:
    case project::kVector3D: {
      const std::vector<double> c = ParseComponents(text);
      if (c.size() != 3) throw bad();
      if (like.which() == project::kPoint3D) {
        project::Point3D p;
        p.x = static_cast<float>(c[0]);
        p.y = static_cast<float>(c[1]);
        p.z = static_cast<float>(c[2]);
        return p;
      }
      project::Vector3D v;
      v.x = static_cast<float>(c[0]);
      v.y = static_cast<float>(c[1]);
      v.z = static_cast<float>(c[2]);
      return v;
    }
    case project::kWString:
      // As every job takes text: bytes that are not UTF-8 would reach the
      // effect as replacement characters.
      if (!kavo::platform::IsWellFormedUtf8(text))
        throw JobError(job + ": the value for parameter '" + name + "' is not UTF-8 text", 2);
      return kavo::platform::Utf8ToWide(text);
    default:
      throw JobError(job + ": parameter '" + name + "' cannot be set from the command line", 2);
  }
}

// Whether every number of `value` lies within the bounds of `range` (of the
// same alternative); kinds without numbers always do.
bool WithinRange(const project::PropertyValue& value, const project::PropertyValueRange& range) {
  const project::PropertyValue& low = range.Minimum();
  const project::PropertyValue& high = range.Maximum();
  // Bounds of another alternative than the value's are treated as no range at all.
  if (low.which() != value.which() || high.which() != value.which()) return true;
  // Both ends are inclusive: with bounds 0 and 10, both 0 and 10 pass and 10.5 fails. Each
  // component is checked against the same component of both bounds.
  auto between = [](auto v, auto a, auto b) { return !(v < a) && !(b < v); };
  switch (value.which()) {
    case project::kInt:
      return between(boost::get<int>(value), boost::get<int>(low), boost::get<int>(high));
    case project::kUnsigned:
      return between(boost::get<unsigned>(value), boost::get<unsigned>(low), boost::get<unsigned>(high));
    case project::kFloat:
      return between(boost::get<float>(value), boost::get<float>(low), boost::get<float>(high));
    case project::kDouble:
      return between(boost::get<double>(value), boost::get<double>(low), boost::get<double>(high));
    case project::kPoint2D: {
      const auto &v = boost::get<project::Point2D>(value), &a = boost::get<project::Point2D>(low),
                 &b = boost::get<project::Point2D>(high);
      return between(v.x, a.x, b.x) && between(v.y, a.y, b.y);
    }
    case project::kVector2D: {
      const auto &v = boost::get<project::Vector2D>(value), &a = boost::get<project::Vector2D>(low),
                 &b = boost::get<project::Vector2D>(high);
      return between(v.x, a.x, b.x) && between(v.y, a.y, b.y);
    }
    case project::kPoint3D: {
      const auto &v = boost::get<project::Point3D>(value), &a = boost::get<project::Point3D>(low),
                 &b = boost::get<project::Point3D>(high);
      return between(v.x, a.x, b.x) && between(v.y, a.y, b.y) && between(v.z, a.z, b.z);
    }
    case project::kVector3D: {
      const auto &v = boost::get<project::Vector3D>(value), &a = boost::get<project::Vector3D>(low),
                 &b = boost::get<project::Vector3D>(high);
      return between(v.x, a.x, b.x) && between(v.y, a.y, b.y) && between(v.z, a.z, b.z);
    }
    default:
      return true;
  }
}

// A combo box's value: one of its items' values, or the text of an item
// (exactly). The number wins when an item's text is another item's number.
bool ParseChoice(const std::vector<ChoiceItem>& items, const std::string& text, int& value) {
  // Example: items with values 1 and 2 labelled "2" and "1". The text "1" selects value 1 by its
  // number, never the item labelled "1".
  long long number = 0;
  if (ParseInt(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number))
    for (const ChoiceItem& item : items)
      if (item.value == number) {
        value = item.value;
        return true;
      }
  for (const ChoiceItem& item : items)
    if (item.label == text) {
      value = item.value;
      return true;
    }
  return false;
}

}  // namespace

// The empty check is needed: strtoll leaves end at the terminator for "", which would otherwise
// pass as 0. errno catches overflow beyond long long, and *end rejects trailing text such as
// "12px".
bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// strtod accepts "inf" and "nan"; isfinite refuses them, and errno refuses results out of range.
bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// The split is at the first '=', so "label=a=b" gives name "label" and value "a=b". An empty name
// is refused; an empty value passes here and is judged later by the parameter's type.
Setting ParseSetting(const std::string& job, const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw JobError(job + ": --set wants NAME=VALUE, not '" + text + "'", 2);
  return {text.substr(0, eq), text.substr(eq + 1)};
}

namespace {

// The project property a setting names and its value, parsed as the type
// of the property's default.
std::pair<std::string, project::PropertyValue> ResolveSetting(const std::string& job,
                                                              project::AbstractPluginInstance& instance,
                                                              const std::string& effectName, const Setting& setting) {
  const auto& [name, text] = setting;
  const auto& properties = instance.Properties();
  const auto plugin = instance.Plugin();
  const bool ofx = plugin && plugin->IsOFX();
  // An OpenFX parameter by the plug-in's name first, else by its key.
  std::string key = name;
  // The mapped OpenFX key wins when present; otherwise the name is tried as a key as it stands.
  if (ofx && properties && properties->HasProperty(OFXParameterKey(name))) key = OFXParameterKey(name);
  // An After Effects-style parameter by its control's label, else by its number.
  if (!ofx && plugin && properties && !properties->HasProperty(name))
    if (const std::string numbered = KeyOfLabel(*plugin, name); !numbered.empty()) key = numbered;
  // The engine's own labels and preset controls are not the effect's to set.
  if (!properties || !properties->HasProperty(key) || IsEngineControl(key))
    throw JobError(job + ": " + effectName + " has no parameter '" + name + "' (pendrel-host info \"" + effectName +
                       "\" lists them)",
                   2);
  OFXParameterView view;
  kavo::pendrel::OFX::ParamSet* ofxParameters = ofx ? OFXParametersOf(instance) : nullptr;
  // Before the OpenFX instance is set up there is no ParamSet, so viewed stays false and a
  // position is neither converted nor checked against declared limits.
  const bool viewed = ofxParameters && OFXViewOfKey(*ofxParameters, *properties, key, view);
  if (viewed && view.hostDriven)
    throw JobError(job + ": parameter '" + name + "' is set by the host (the transition's progress), not by --set",
                   2);
  // The default's alternative, not the text, decides how the text is parsed.
  const project::PropertyValue like = properties->DefaultValue(key);
  auto bad = [&]() { return JobError(job + ": bad value '" + text + "' for parameter '" + name + "'", 2); };
  // A combo box offers its items only: the effect indexes its own tables
  // by them.
  if (plugin && like.which() == project::kInt)
    if (const std::vector<ChoiceItem> items = ChoiceItems(*plugin, key); !items.empty()) {
      int value = 0;
      if (!ParseChoice(items, text, value)) throw bad();
      return {key, project::PropertyValue(value)};
    }
  project::PropertyValue value = ParseValue(job, like, name, text);
  // An OpenFX position is given as the plug-in reads it, canonical, and
  // kept in the project's form.
  if (viewed && !view.offset.empty()) {
    // The limits are canonical, so they are checked before conversion. With an offset of 960 on x,
    // a canonical 1000 is stored as 40.
    if (!OFXWithinDeclared(view, value)) throw bad();
    return {key, OFXStoredFromCanonical(view, value)};
  }
  // The range `info` shows is the range the effect was promised.
  if (properties->HasExplicitRange(key) && !WithinRange(value, properties->Range(key))) throw bad();
  return {key, value};
}

// Every property a setting names with its value: an OpenFX parameter of
// several components by its own name sets them all ("size=3,4"), the
// component keys one each ("size:_x=3").
std::vector<std::pair<std::string, project::PropertyValue>> ResolveSettings(const std::string& job,
                                                                            project::AbstractPluginInstance& instance,
                                                                            const std::string& effectName,
                                                                            const Setting& setting) {
  const auto& [name, text] = setting;
  const auto& properties = instance.Properties();
  const auto plugin = instance.Plugin();
  // Component keys are looked for only when the plug-in's own name has no single property. The
  // search stops at the first missing component, and three at most.
  const std::string key = OFXParameterKey(name);
  std::vector<std::string> keys;
  if (plugin && plugin->IsOFX() && properties && !properties->HasProperty(key))
    for (int c = 0; c < 3 && properties->HasProperty(kavo::pendrel::OFX::ComponentKey(key, c)); ++c)
      keys.push_back(kavo::pendrel::OFX::ComponentKey(key, c));
  if (keys.empty()) return {ResolveSetting(job, instance, effectName, setting)};
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    // Empty pieces are kept, so "3," gives two parts and then fails in ResolveSetting as a bad
    // number.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const JobError bad(job + ": bad value '" + text + "' for parameter '" + name + "'", 2);
  // The count must match: "size=3" against an x and a y key fails.
  if (parts.size() != keys.size()) throw bad;
  std::vector<std::pair<std::string, project::PropertyValue>> values;
  for (size_t c = 0; c < parts.size(); ++c) {
    try {
      values.push_back(ResolveSetting(job, instance, effectName, {keys[c], parts[c]}));
    } catch (const JobError&) {
      // Any component's failure, whether a bad number or a limit, is reported against the name and
      // text the user typed, not the component key.
      throw bad;
    }
  }
  return values;
}

}  // namespace

// A property the instance lacks is skipped. Its static value and every key frame's value are
// checked, and the first one outside ends the search.
std::string ValueOutsideRange(const project::PropertyManager& properties, const std::vector<Parameter>& parameters) {
  for (const Parameter& p : parameters) {
    if (!properties.HasProperty(p.key)) continue;
    std::vector<project::PropertyValue> values = {properties.StaticValue(p.key)};
    if (const auto keys = properties.KeyFrames(p.key))
      for (const auto& key : keys->KeyFrames()) values.push_back(key->Value());
    for (const project::PropertyValue& value : values) {
      bool inside = true;
      // An int with combo items must equal an item's value; a range check applies only to other
      // values.
      if (!p.choices.empty() && value.which() == project::kInt) {
        inside = false;
        for (const ChoiceItem& item : p.choices) inside = inside || item.value == boost::get<int>(value);
      } else if (properties.HasExplicitRange(p.key)) {
        inside = WithinRange(value, properties.Range(p.key));
      }
      if (!inside) return ParameterValueText(value) + " for parameter '" + p.name + "' is outside " + p.range;
    }
  }
  return std::string();
}

void ApplySettings(const std::string& job, project::AbstractPluginInstance& instance, const std::string& effectName,
                   const std::vector<Setting>& settings, bool notifiedLater) {
  const auto plugin = instance.Plugin();
  // Settings are written in order, so a later setting for the same key overrides an earlier one.
  for (const Setting& setting : settings) {
    for (auto& [key, value] : ResolveSettings(job, instance, effectName, setting)) {
      // An OpenFX point needs the project its instance is placed in: it is
      // given once the instance is set up.
      if (notifiedLater && plugin && plugin->IsOFX() && !OFXParametersOf(instance) &&
          value.which() == project::kPoint2D)
        continue;
      instance.Properties()->SetStaticValue(key, value);
    }
  }
}

void NotifySettings(const std::string& job, project::AbstractPlugin& effect,
                    project::AbstractPluginInstance& instance, const std::string& effectName,
                    const std::vector<Setting>& settings) {
  constexpr project::ChangeReason kUserChange = 0;
  for (const Setting& setting : settings) {
    for (auto& [key, value] : ResolveSettings(job, instance, effectName, setting)) {
      // Set again: an answer to an earlier setting may have changed it.
      instance.Properties()->SetStaticValue(key, value);
      // Each key gets its own begin, notify and end bracket, so the effect answers one change
      // before the next value is written.
      effect.BeginNotifyPropertyChanged(&instance, kUserChange, false);
      effect.NotifyPropertyChanged(&instance, key.c_str(), kUserChange, false);
      effect.EndNotifyPropertyChanged(&instance, kUserChange, false);
    }
  }
}

}  // namespace pendrel::host
