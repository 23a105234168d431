#pragma once
// Numbers and parameter values as users type them on the command line.
// Errors are JobErrors whose text starts with the job's name.
#include <string>
#include <utility>
#include <vector>

namespace kavo::project {
class AbstractPlugin;
class AbstractPluginInstance;
class PropertyManager;
}  // namespace kavo::project

namespace pendrel::host {
struct Parameter;
}

namespace pendrel::host {

using Setting = std::pair<std::string, std::string>;

// A whole decimal integer within [min, max].
bool ParseInt(const std::string& text, long long min, long long max, long long& value);
// A whole finite number.
bool ParseDouble(const std::string& text, double& value);

// "NAME=VALUE" of --set; a usage error otherwise.
Setting ParseSetting(const std::string& job, const std::string& text);

// Gives the effect's parameters their values, each parsed as the type of its
// default: numbers, true/false, comma-separated components for colours,
// points and vectors, texts. A name the effect does not have (or one of the
// engine's own controls) or a value that does not parse is a usage error,
// reported before anything was rendered. An OpenFX parameter of several
// components takes them all by its own name ("size=3,4"). With
// `notifiedLater` (NotifySettings follows once the instance is set up), an
// OpenFX point waits for it: its pixels mean something only in the project
// the instance is placed in.
void ApplySettings(const std::string& job, kavo::project::AbstractPluginInstance& instance,
                   const std::string& effectName, const std::vector<Setting>& settings, bool notifiedLater = false);

// Once the effect's instance is set up: each setting again, in order, each
// followed by the notification the application sends when the user changes
// a value (reason 0). An effect may answer by changing other values, which
// a later setting overrides.
void NotifySettings(const std::string& job, kavo::project::AbstractPlugin& effect,
                    kavo::project::AbstractPluginInstance& instance, const std::string& effectName,
                    const std::vector<Setting>& settings);

// The first value `properties` hold for one of the effect's parameters
// (its static value and every key) outside the range `info` shows, as
// "VALUE for parameter 'NAME' is outside RANGE"; empty when all are inside.
std::string ValueOutsideRange(const kavo::project::PropertyManager& properties,
                              const std::vector<Parameter>& parameters);

}  // namespace pendrel::host
