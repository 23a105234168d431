// Out-of-line destructors: one home for each interface's type information.
#include "siblings/project/plugins/AbstractPluginAudio.h"
#include "siblings/project/plugins/AbstractPluginAudioTransition.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"

namespace kavo::project {

// Each body is empty, so destruction only runs member and base destructors, after the derived
// plug-in's own destructor has run. The class headers above must be included here for these
// definitions.
AbstractPluginAudio::~AbstractPluginAudio() = default;
AbstractPluginAudioTransition::~AbstractPluginAudioTransition() = default;
AbstractPluginVideoTransition::~AbstractPluginVideoTransition() = default;
AbstractPluginBehavior::~AbstractPluginBehavior() = default;
AbstractPluginGeometry::~AbstractPluginGeometry() = default;

}  // namespace kavo::project
