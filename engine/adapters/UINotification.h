#pragma once
// Property-change and background notifications from the application's user
// interface: where the instance stands in its timeline at the current time
// indicator, and the GL context and canvas surface the renderer's resources
// need while the plug-in is told.
#include <functional>
#include <string>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::pendrel {

class PluginFile;
class PluginManager;

// The 2D record of a notification with everything it points to; lives on
// the caller's stack for the plug-in call. Starts all zero but for the
// renderer variable and length 1.
struct Notification2D {
  Notification2D();
  Notification2D(const Notification2D&) = delete;
  Notification2D& operator=(const Notification2D&) = delete;

  tagKavoRenderContext2D rc;
  kavo::lumo::lib::Renderer* renderer = nullptr;
  std::string parentID;
  std::string instanceID;
  zytl::matl::ZyMatrix<4, 4, float> projection;
  zytl::matl::ZyMatrix<4, 4, float> identity;
};

// Fills `record` from the instance's project (none: size 0, identity
// matrices, length 1), with the texts and matrices it points to. The
// renderer variable is left as it is.
void FillNotification2D(Notification2D& record, PluginManager* manager, project::AbstractPluginInstance* instance);

enum class UINotification { Begin, Notify, End, Background };

struct ContextRules {
  // A renderer found at once means the caller's context already serves it.
  bool keepWhenRendererFound = true;
  // Changes other than the user's own edits need no renderer context.
  bool keepWhenReasonNotZero = false;
};

// The plug-in call, handed the filled record and the renderer found.
using SendNotification2D = std::function<void(Notification2D& record)>;

// Begin, Notify, End and background calls of the 2D, behaviour and geometry
// adapters: finds the renderer, switches to a context of its when needed,
// binds its canvas surface, calls `send`, and on every way out unbinds the
// surface and gives the caller its context back (no context when it had
// none). Exceptions of `send` pass on.
void NotifyWithRendererContext(PluginFile& file, project::AbstractPluginInstance* instance, UINotification call,
                               project::ChangeReason reason, bool inRender, const ContextRules& rules,
                               const SendNotification2D& send);
// The same for a plug-in of any kind served by `manager` (null: `send` with
// the empty record at once).
void NotifyWithRendererContext(PluginManager* manager, project::AbstractPluginInstance* instance, UINotification call,
                               project::ChangeReason reason, bool inRender, const ContextRules& rules,
                               const SendNotification2D& send);

// Begin, Notify and End of audio effects: no GL work. Sends nothing for an
// instance that is not an effect instance.
using SendNotificationAudio = std::function<void(tagKavoRenderContextAudio& record)>;
void NotifyAudio(PluginFile& file, project::AbstractPluginInstance* instance, const SendNotificationAudio& send);

}  // namespace kavo::pendrel
