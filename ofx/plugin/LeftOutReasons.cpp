/*
 * Turns why the host drops a plug-in into log text: status names, action failures, and one reason
 * per context. The reasons are given in the order Plugin sorted the contexts.
 */
#include "ofx/plugin/LeftOutReasons.h"

#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/properties/Enumerations.h"
#include "ofxImageEffect.h"
#include "ofxOpenGLRender.h"

namespace kavo::pendrel::OFX {

namespace {

// Any value outside the four contexts the host offers is named "other".
const char* ContextName(Properties::ContextType context) {
  switch (context) {
    case Properties::ContextGenerator: return "generator";
    case Properties::ContextFilter: return "filter";
    case Properties::ContextTransition: return "transition";
    case Properties::ContextGeneral: return "general";
    default: return "other";
  }
}

// The checks run in order and the first one that matches wins. For example, a described transition
// context with temporal clip access reports "a transition that needs other frames" even if it also
// needs a camera. An undescribed context is split by IsUsable into never described and failed to
// describe.
std::string ContextReason(PluginContext& context) {
  if (!context.IsDescribed()) {
    return context.IsUsable() ? "not described in it" : "describing it in this context failed";
  }
  EffectDescriptor& descriptor = context.Descriptor();
  // Only a value of exactly 1 counts here; any other value moves on to the next check.
  if (descriptor.SequentialRender() == 1) return "it renders only in sequence";
  if (context.Context() == Properties::ContextTransition && descriptor.TemporalClipAccess())
    return "a transition that needs other frames";
  if (!context.IsUsable()) return "the host's controls could not be added";
  if (!context.HasOnlyOptionalCameras()) return "it needs a camera";
  return "not chosen";
}

}  // namespace

// Statuses from 0 to 14 index the table directly, so 1 gives "kOfxStatFailed (1)". Three further
// named constants are checked one by one, and any other value gives its number alone.
std::string OfxStatusText(OfxStatus status) {
  static const char* const kNames[] = {
      "kOfxStatOK",           "kOfxStatFailed",     "kOfxStatErrFatal",   "kOfxStatErrUnknown",
      "kOfxStatErrMissingHostFeature", "kOfxStatErrUnsupported", "kOfxStatErrExists", "kOfxStatErrFormat",
      "kOfxStatErrMemory",    "kOfxStatErrBadHandle", "kOfxStatErrBadIndex", "kOfxStatErrValue",
      "kOfxStatReplyYes",     "kOfxStatReplyNo",    "kOfxStatReplyDefault"};
  const std::string number = std::to_string(status);
  // The bound comes from the table size, 15 names, so a status outside it never indexes the table.
  if (status >= 0 && status < static_cast<int>(sizeof kNames / sizeof kNames[0]))
    return std::string(kNames[status]) + " (" + number + ")";
  if (status == kOfxStatErrImageFormat) return "kOfxStatErrImageFormat (" + number + ")";
  if (status == kOfxStatGLOutOfMemory) return "kOfxStatGLOutOfMemory (" + number + ")";
  if (status == kOfxStatGLRenderFailed) return "kOfxStatGLRenderFailed (" + number + ")";
  return number;
}

std::string ActionFailureReason(const char* action, OfxStatus status, const std::string& thrown) {
  // Thrown text wins over the status, because CallPluginMainEntry always answers kOfxStatErrFatal
  // after catching an exception.
  if (!thrown.empty()) return std::string(action) + " threw: " + thrown;
  return std::string(action) + " answered " + OfxStatusText(status);
}

std::string UnusableContextsReason(const Plugin& plugin) {
  const auto& contexts = plugin.Contexts();
  // LoadAndDescribe keeps only generator, filter, transition and general contexts, so a plug-in
  // that lists none of them lands here.
  if (contexts.empty())
    return "it supports none of the contexts this host offers (general, transition, filter, generator)";
  std::string reason = "no usable context: ";
  bool first = true;
  for (const auto& context : contexts) {
    // Entries are joined with "; ", giving for example "no usable context: filter: it needs a
    // camera; generator: not chosen".
    reason += (first ? "" : "; ") + std::string(ContextName(context->Context())) + ": " + ContextReason(*context);
    first = false;
  }
  return reason;
}

}  // namespace kavo::pendrel::OFX
