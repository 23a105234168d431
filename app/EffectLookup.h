#pragma once
// What the jobs need to know about the loaded plug-ins: finding one by name
// or identifier, why a file did not load, and which of an effect's
// properties a user may set.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::pendrel {
class PluginManager;
}

namespace kavo::project {
class AbstractPluginInstance;
class PluginInstance;
}

namespace pendrel::host {

std::string KindName(kavo::project::AbstractPlugin::PluginType type);

// Several plug-ins answer to a name and the job cannot tell which it means;
// the text names them ("several plug-ins are named ...: ID (KIND), ...").
struct AmbiguousPluginName : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The plug-in with the identifier `nameOrID`, else the one a project file
// names so (its reverse domain name: an OpenFX identifier, an After
// Effects-style match name), else the one named so (its name without
// keyword groups, exactly, then without regard to case); null when none.
// Where several share the name, the one of a kind in `kinds` (any kind when
// empty); AmbiguousPluginName when that still leaves more than one, or none
// of the several.
std::shared_ptr<kavo::project::AbstractPlugin> FindPlugin(
    kavo::pendrel::PluginManager& manager, const std::string& nameOrID,
    const std::vector<kavo::project::AbstractPlugin::PluginType>& kinds = {});

// FindPlugin's first choice only: the first plug-in with that identifier,
// project file name or exactly that name; null when none.
std::shared_ptr<kavo::project::AbstractPlugin> FindPluginExactly(kavo::pendrel::PluginManager& manager,
                                                                 const std::string& nameOrID);

// Why no plug-in answers to `nameOrID`, from the manager's log (it must log
// errors; what it logs as information about OpenFX bundles it did not open
// counts too): the reason of the file, OpenFX bundle or OpenFX plug-in named
// like it, else the reasons of every one that failed to load; empty when
// none failed. One line.
std::string LoadFailures(kavo::pendrel::PluginManager& manager, const std::string& nameOrID);

// The application's built-in curves effect: the application draws it.
bool IsApplicationDrawn(const kavo::project::AbstractPlugin& plugin);

// The engine's own controls in every native effect (the persistent-message
// labels and the preset controls): not parameters of the effect.
bool IsEngineControl(const std::string& name);

// One item of a parameter shown as a combo box (an OpenFX choice, an After
// Effects-style pop-up, a native combo box): the value the effect gets and
// the item's text.
struct ChoiceItem {
  int value;
  std::string label;
};

struct Parameter {
  // As the plug-in names it; for OpenFX the project keeps it escaped under
  // `key`, for After Effects-style effects under a number; render --set
  // takes either.
  std::string name;
  std::string key;
  std::string type;
  std::string defaultValue;
  std::string range;  // "-" when the property has none
  bool settable;      // from the command line (render --set)
  bool hostDriven = false;  // the host sets it (an OpenFX transition's progress)
  bool hidden = false;      // declared secret: an editor never shows it
  std::vector<ChoiceItem> choices;  // empty unless its control is a combo box
  // An OpenFX absolute position: the axes it runs along ("xy", "x", "y"),
  // which a project stores from the middle of the picture; empty otherwise.
  std::string positionAxes;
};

// An OpenFX parameter's name from its property key, and back ("low_5fcut"
// is "low_cut"; a component key keeps its ":_x", ":_y" or ":_z").
std::string OFXParameterName(const std::string& key);
std::string OFXParameterKey(const std::string& name);

// After Effects-style effects keep a parameter under the decimal text of its
// id; users know it by its control's label. The label of a numeric key's
// control (empty when none), and the key of the one numeric-keyed control
// labelled `name` (empty when none or several are).
std::string NumericKeyLabel(const kavo::project::AbstractPlugin& plugin, const std::string& key);
std::string KeyOfLabel(const kavo::project::AbstractPlugin& plugin, const std::string& name);

// The items of the combo box that shows the property `key`, in order; empty
// when no combo box shows it.
std::vector<ChoiceItem> ChoiceItems(const kavo::project::AbstractPlugin& plugin, const std::string& key);

// The effect's own parameters in creation order. With an `instance` whose
// OpenFX instance is set up, its values, and positions in canonical
// coordinates (pixels from the picture's bottom-left) with the plug-in's
// declared limits.
std::vector<Parameter> UserParameters(const kavo::project::AbstractPlugin& plugin,
                                      const kavo::project::AbstractPluginInstance* instance = nullptr);

// The error the plug-in shows on the instance (its persistent error
// message); empty when it shows none.
std::string ShownError(const kavo::project::PluginInstance& instance);

// What the plug-in said of a render that failed: its persistent error
// message, native or OpenFX, else the last error message it posted during
// that render; empty when it said nothing.
std::string FailureMessage(const kavo::project::PluginInstance& instance);

// A value as `render --set` takes it ("25", "0.5,1", "true", "\"text\"").
std::string ParameterValueText(const kavo::project::PropertyValue& value);

// Whether `render --set` can parse a value of this kind.
bool IsSettableKind(int kind);

}  // namespace pendrel::host
