#ifndef PENDREL_OFX_MESSAGE_H
#define PENDREL_OFX_MESSAGE_H
/*
 * The OpenFX message suite: messages shown to the user at once (version 1)
 * and messages that stay with an effect instance (version 2).
 *
 * Written for Pendrel; names, values and the record layouts follow the
 * published OpenFX standard exactly. Usable from C and C++.
 */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMessageSuite "OfxMessageSuite"

/* Message types. */
#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageQuestion "OfxMessageQuestion"

/* The text is a printf format with its arguments after it. The handle is an
   effect handle or null. */
typedef struct OfxMessageSuiteV1 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
} OfxMessageSuiteV1;

/* Version 2 begins with version 1's only member. */
typedef struct OfxMessageSuiteV2 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
  OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId,
                                    const char* format, ...);
  OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_MESSAGE_H */
