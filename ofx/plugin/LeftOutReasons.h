#pragma once
// Why the host leaves an OpenFX plug-in out, in words for the manager's
// log: the answers of the actions it was sent and the contexts it offered.
#include <string>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class Plugin;

// The status's published name and number ("kOfxStatFailed (1)"), or the
// number alone.
std::string OfxStatusText(OfxStatus status);

// An action that did not succeed: "<action> threw: <text>" when the plug-in
// threw, else "<action> answered <status>".
std::string ActionFailureReason(const char* action, OfxStatus status, const std::string& thrown);

// Why none of the plug-in's contexts could be used, context by context, in
// the order the host tried them.
std::string UnusableContextsReason(const Plugin& plugin);

}  // namespace kavo::pendrel::OFX
