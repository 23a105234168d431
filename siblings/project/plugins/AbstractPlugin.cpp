/*
 * Supplies the default bodies for the optional plug-in operations: no About box, empty option and
 * attachment names, no overlay and a null icon.
 */
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

AbstractPlugin::~AbstractPlugin() = default;
bool AbstractPlugin::About(bool) { return false; }
std::string AbstractPlugin::OptionsButtonName() { return std::string(); }
void AbstractPlugin::Options(Instance*) {}
std::string AbstractPlugin::GetControlLayerAttachement() const { return std::string(); }
AbstractPlugin::OverlayMode AbstractPlugin::ViewerOverlayMode(Instance*) { return OverlayNone; }
const QIcon* AbstractPlugin::Icon() { return nullptr; }

}  // namespace kavo::project
