#pragma once
// Result codes of the native host callbacks, of the plug-in file's calls and
// of the renders the plug-in hosts run for the renderer. The numbers are the
// plug-in header's, so engine, hosts and plug-ins cannot differ. Here rather
// than in engine/, which the OpenFX and After Effects hosts do not include.
#include <cstdint>

#include "sdk/kavo/KavoConstants.h"

namespace kavo::pendrel {

enum KavoErrors : int32_t {
  KavoSuccess = KAVO_SUCCESS,
  KavoRenderCancelled = KAVO_RENDER_CANCELLED,      // NotifyProgress: stop working
  KavoChangeRefused = KAVO_CHANGE_REFUSED,          // another change reason is in progress
  KavoErrorException = KAVO_ERR_EXCEPTION,          // the application threw, or a control was not made
  KavoErrorEndGroupAtRoot = KAVO_ERR_END_GROUP_AT_ROOT,
  KavoErrorNotAvailable = KAVO_ERR_NOT_AVAILABLE,
  KavoErrorNotFound = KAVO_ERR_NOT_FOUND,           // or not of the kind the callback needs
  KavoErrorNoContext = KAVO_ERR_NO_CONTEXT,         // no project, or no composition
  KavoErrorFrameOutOfRange = KAVO_ERR_FRAME_OUT_OF_RANGE,  // or the media is offline
  KavoErrorDrawFailed = KAVO_ERR_DRAW_FAILED,
  KavoErrorTextureNotReserved = KAVO_ERR_TEXTURE_NOT_RESERVED,
  KavoErrorBufferTooSmall = KAVO_ERR_BUFFER_TOO_SMALL,
  KavoErrorInvalidRequest = KAVO_ERR_INVALID_REQUEST,
  KavoErrorNoAudio = KAVO_ERR_NO_AUDIO,
  KavoErrorNoHostCallbacks = KAVO_ERR_NO_HOST_CALLBACKS,
  KavoErrorRenderAborted = KAVO_ERR_RENDER_ABORTED,
  KavoErrorBehaviorDependency = KAVO_ERR_BEHAVIOR_DEPENDENCY,  // depends on the calling behaviour's layer
};

}  // namespace kavo::pendrel
