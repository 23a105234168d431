#pragma once
// An OpenFX effect's parameters as users meet them on the command line: by
// the plug-in's own name, all components of one parameter together, and
// positions in canonical coordinates (pixels from the picture's bottom-left),
// the units the plug-in reads them in. The project keeps its own stored form
// (positions from the picture's centre); the conversion is made here, at the
// host's edge.
#include <string>
#include <vector>

#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {
class AbstractPluginInstance;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {
class ParamSet;
}

namespace pendrel::host {

struct OFXParameterView {
  std::string name;               // the plug-in's
  std::vector<std::string> keys;  // the properties holding its values, x first
  // Several properties, one per component ("size:_x", "size:_y").
  bool components = false;
  // The transition's progress: the host sets it.
  bool hostDriven = false;
  // Declared secret: an editor never shows it, though it takes values.
  bool secret = false;
  // Added to each stored component to give the canonical value (absolute
  // positions: half the project size); empty for values kept as read.
  std::vector<double> offset;
  // Absolute positions: the axes they run along ("xy", "x" or "y"); empty
  // for other values.
  std::string axes;
  // The plug-in's declared minimum and maximum per component, canonical;
  // empty when it declared none or they are not in canonical units.
  std::vector<double> minimum, maximum;
};

// The OpenFX parameters `instance` carries once its OpenFX instance is set
// up; null before, and for other effects.
kavo::pendrel::OFX::ParamSet* OFXParametersOf(const kavo::project::AbstractPluginInstance& instance);

// The parameter whose values live under `key` (a component's key too);
// false when none does. `properties` are the instance's (its project size).
bool OFXViewOfKey(kavo::pendrel::OFX::ParamSet& parameters, const kavo::project::PropertyManager& properties,
                  const std::string& key, OFXParameterView& view);
// The parameter named `name` exactly; false when none is.
bool OFXViewOfName(kavo::pendrel::OFX::ParamSet& parameters, const kavo::project::PropertyManager& properties,
                   const std::string& name, OFXParameterView& view);

// A position's value between the project's stored form and the canonical
// form users read and give (other values pass unchanged).
kavo::project::PropertyValue OFXCanonicalFromStored(const OFXParameterView& view,
                                                    const kavo::project::PropertyValue& stored);
kavo::project::PropertyValue OFXStoredFromCanonical(const OFXParameterView& view,
                                                    const kavo::project::PropertyValue& canonical);
// Whether a canonical value lies within the plug-in's declared limits
// (always, when it declared none).
bool OFXWithinDeclared(const OFXParameterView& view, const kavo::project::PropertyValue& canonical);

}  // namespace pendrel::host
