#pragma once
// The small translation tables between the application's values and the
// numbers a native plug-in sees in its messages.
#include <cstdint>

#include "engine/host/KavoErrors.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::pendrel {

// The answer of a geometry or behaviour call made on a plug-in of another
// kind; nothing is sent then.
constexpr KavoErrors kWrongPluginKind = static_cast<KavoErrors>(3);

// The change code of a property-change record: 1 to 4 for the change
// reasons 0 to 3, 0 for any other reason.
int32_t ChangeCodeForReason(project::ChangeReason reason);

// The four version numbers written one after another as unsigned decimal
// digits and read as one number (1.2.0.5 gives 1205). A number too large for
// int32 gives INT32_MAX.
int32_t CombinedVersionNumber(const project::AbstractPlugin::VersionInfo& version);

// The cursor shape for a code the plug-in set with SetCursor; false for a
// code that leaves the application's cursor as it is.
bool CursorShapeForCode(int32_t code, project::AbstractPlugin::CursorShape& shape);

}  // namespace kavo::pendrel
