#ifndef KAVO_CONSTANTS_H
#define KAVO_CONSTANTS_H
/* Numbers of the native plug-in interface: package identity, plug-in type
   codes, messages, result codes, flags and kinds. */

/* Names of the two entry points the host resolves. */
#define KAVO_PLUGIN_INFO_SYMBOL "PluginInfo"
#define KAVO_NOTIFY_SYMBOL "Notify"

/* The package identity a plug-in reports in tagKavoPluginInfo. The host
   accepts any version below 2, and 2 with a sub-version up to 2. */
#define KAVO_PACKAGE_ID 0x1EDA5AE1
#define KAVO_PACKAGE_VERSION 2
#define KAVO_PACKAGE_SUBVERSION 2

/* Plug-in type codes (tagKavoPluginInfo.type). */
enum KavoPluginTypeCode {
  KAVO_TYPE_2D_EFFECT = 0,
  KAVO_TYPE_VIDEO_TRANSITION = 1,
  KAVO_TYPE_AUDIO_TRANSITION = 2,
  KAVO_TYPE_AUDIO_EFFECT = 3,
  KAVO_TYPE_GEOMETRY = 4,
  KAVO_TYPE_BEHAVIOR = 5
};

/* Bytes of the text buffers the host lends to "PluginInfo" (terminator
   included). Wide buffers hold half as many UTF-16 units. */
#define KAVO_NAME_BUFFER_BYTES 1024
#define KAVO_CATEGORY_BUFFER_BYTES 600
#define KAVO_AUTHOR_BUFFER_BYTES 200
#define KAVO_COPYRIGHT_BUFFER_BYTES 800
#define KAVO_RDN_BUFFER_BYTES 100

/* Identifier and layer-reference outputs are 40-byte narrow buffers. */
#define KAVO_ID_TEXT_BYTES 40
/* A layer reference is the 36-character identifier text, optionally followed
   by this suffix (ask for the layer without its invisible layers). */
#define KAVO_IGNORE_INVISIBLE_SUFFIX ":IgnoreInvisible"

/* tagKavoPluginInfo.requiredFeatures bits. */
enum KavoFeature {
  KAVO_FEATURE_RENDER_GROWTH = 0x2,      /* asks for message 9, may grow its output */
  KAVO_FEATURE_VIEWER_OVERLAY = 0x40,    /* viewer overlay mode 1 */
  KAVO_FEATURE_CONTENT_BOUNDS = 0x100,   /* behaviour records carry content bounds */
  KAVO_FEATURE_NO_PRESETS = 0x40000      /* no preset control */
};

/* "Notify" message numbers. */
enum KavoMessage {
  KAVO_MSG_PLUGIN_LOADED = 0,
  KAVO_MSG_PLUGIN_UNLOAD = 1,
  KAVO_MSG_QUERY_PROPERTIES = 2,
  KAVO_MSG_SETUP_INSTANCE = 3,
  KAVO_MSG_SHUTDOWN_INSTANCE = 4,
  KAVO_MSG_SERIALIZE_INSTANCE_DATA = 5,
  KAVO_MSG_DESERIALIZE_INSTANCE_DATA = 6,
  KAVO_MSG_PROPERTY_CHANGED = 7,
  KAVO_MSG_RENDER_SETUP = 8,
  KAVO_MSG_GET_RENDER_GROWTH = 9,
  KAVO_MSG_RENDER = 10,
  KAVO_MSG_INSTANCE_RESTORED = 11,
  KAVO_MSG_GET_SAMPLE_RANGES = 12,
  KAVO_MSG_PROPERTY_EDITED = 14,
  KAVO_MSG_SYNC_DATA = 15,
  KAVO_MSG_BEGIN_PROPERTY_CHANGED = 16,
  KAVO_MSG_END_PROPERTY_CHANGED = 17,
  KAVO_MSG_BACKGROUND_PROCESS = 18,
  KAVO_MSG_GET_PIXEL_DATA_TRANSFORM = 19,
  KAVO_MSG_PROCESS_GEOMETRY = 101,
  KAVO_MSG_TRANSFORMATION_AT_TIME = 102,
  KAVO_MSG_SIMULATE_BEHAVIOR = 103,
  KAVO_MSG_OPACITY_AT_TIME = 104,
  KAVO_MSG_SUB_OBJECT_TRANSFORMATION_AT_TIME = 105,
  KAVO_MSG_CUSTOM_UI_SETUP = 1001,
  KAVO_MSG_CUSTOM_UI_SHUTDOWN = 1002,
  KAVO_MSG_CUSTOM_UI_RENDER = 1003,
  KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_0 = 1004,
  KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_1 = 1005,
  KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_2 = 1006,
  KAVO_MSG_CUSTOM_UI_KEY_EVENT_0 = 1007,
  KAVO_MSG_CUSTOM_UI_KEY_EVENT_1 = 1008,
  KAVO_MSG_CUSTOM_UI_KEY_EVENT_2 = 1009,
  KAVO_MSG_CUSTOM_UI_GAIN_FOCUS = 1010,
  KAVO_MSG_CUSTOM_UI_LOSE_FOCUS = 1011,
  KAVO_MSG_CUSTOM_UI_HAS_CONTEXT_MENU = 1012,
  KAVO_MSG_CUSTOM_UI_CONTEXT_MENU = 1013
};

/* What "Notify" answers for success. */
#define KAVO_NOTIFY_OK 1

/* What tagKavoAPI.renderContext points to (tagKavoAPI.renderContextType). */
enum KavoRenderContextType {
  KAVO_CONTEXT_2D = 0,                    /* tagKavoRenderContext2D */
  KAVO_CONTEXT_AUDIO = 1,                 /* tagKavoRenderContextAudio */
  KAVO_CONTEXT_VIDEO_TRANSITION = 2,      /* tagKavoRenderContextVideoTransition */
  KAVO_CONTEXT_AUDIO_TRANSITION = 3,      /* tagKavoRenderContextAudioTransition */
  KAVO_CONTEXT_CUSTOM_UI = 4,             /* tagKavoCustomUIContext */
  KAVO_CONTEXT_GEOMETRY = 5,              /* tagKavoGeometryMC */
  KAVO_CONTEXT_BEHAVIOR_TRANSFORM = 6,    /* tagKavoBehaviorMC */
  KAVO_CONTEXT_BEHAVIOR_OPACITY = 7,      /* tagKavoBehaviorOMC */
  KAVO_CONTEXT_SUB_OBJECT = 8,            /* tagKavoSubObjectBehaviorMC */
  KAVO_CONTEXT_BEHAVIOR_SIMULATION = 9    /* tagKavoBehaviorSC */
};

/* Result codes of the host callbacks that answer a status. */
enum KavoErrorCode {
  KAVO_SUCCESS = 0,
  KAVO_RENDER_CANCELLED = 1,           /* NotifyProgress: stop working */
  KAVO_CHANGE_REFUSED = 2,             /* another change reason is in progress */
  KAVO_ERR_EXCEPTION = -1,             /* the application failed, or a control was not created */
  KAVO_ERR_END_GROUP_AT_ROOT = -2,
  KAVO_ERR_NOT_AVAILABLE = -3,         /* not available in this call or not drawable */
  KAVO_ERR_NOT_FOUND = -4,             /* no such layer/clip/camera/light/asset, or wrong kind */
  KAVO_ERR_NO_CONTEXT = -5,            /* no project or no composition */
  KAVO_ERR_FRAME_OUT_OF_RANGE = -6,    /* frame outside the source, or media offline */
  KAVO_ERR_DRAW_FAILED = -7,
  KAVO_ERR_TEXTURE_NOT_RESERVED = -8,
  KAVO_ERR_BUFFER_TOO_SMALL = -9,
  KAVO_ERR_INVALID_REQUEST = -10,
  KAVO_ERR_NO_AUDIO = -11,
  KAVO_ERR_NO_HOST_CALLBACKS = -12,
  KAVO_ERR_RENDER_ABORTED = -13,
  KAVO_ERR_BEHAVIOR_DEPENDENCY = -14   /* depends on the calling behaviour's layer */
};

/* Layer kinds (GetLayerID, tagKavoLayerInfo.kind). */
enum KavoLayerTypeCode {
  KAVO_LAYER_ASSET = 0,
  KAVO_LAYER_3D_EFFECT = 1,
  KAVO_LAYER_CAMERA = 2,
  KAVO_LAYER_LIGHT = 3,
  KAVO_LAYER_GRADE = 4,
  KAVO_LAYER_POINT = 5,
  KAVO_LAYER_TEXT = 6,
  KAVO_LAYER_3D_MODEL = 7
};

/* Flags of the control creators. */
enum KavoControlFlag {
  KAVO_CONTROL_ANIMATABLE = 0x1,
  KAVO_CONTROL_HIDDEN = 0x2,
  KAVO_CONTROL_NO_IGNORE_INVISIBLE = 0x4,
  KAVO_CONTROL_NO_IGNORE_INVISIBLE_ALT = 0x10,
  KAVO_CONTROL_NO_NOTIFICATIONS = 0x20,
  KAVO_CONTROL_HOST_OWNED = 0x40,
  KAVO_CONTROL_NO_SERIALIZATION = 0x80,
  KAVO_CONTROL_PARENTING_CHAIN = 0x200,
  KAVO_CONTROL_LAYER_ATTACHMENT = 0x4000
};

/* Flags of the value setters. */
enum KavoWriteFlag {
  KAVO_WRITE_BIT3 = 0x8,      /* passed on to the application */
  KAVO_WRITE_KEYFRAME = 0x10
};

/* SetPersistentMessage types. */
enum KavoPersistentMessageType {
  KAVO_MESSAGE_INFO = 0,
  KAVO_MESSAGE_WARNING = 1,
  KAVO_MESSAGE_ERROR = 2
};

/* SetCursor shapes honoured during mouse events. */
enum KavoCursor {
  KAVO_CURSOR_ARROW = 1,
  KAVO_CURSOR_CROSS = 2,
  KAVO_CURSOR_SIZE_ALL = 3,
  KAVO_CURSOR_POINTING_HAND = 4,
  KAVO_CURSOR_SIZE_VERTICAL = 6,
  KAVO_CURSOR_SIZE_RISING_DIAGONAL = 7,
  KAVO_CURSOR_SIZE_HORIZONTAL = 8,
  KAVO_CURSOR_SIZE_FALLING_DIAGONAL = 9,
  KAVO_CURSOR_OPEN_HAND = 20
};

/* Host edition codes (HostEdition). */
enum KavoHostEditionCode {
  KAVO_EDITION_1000 = 1000,
  KAVO_EDITION_1500 = 1500,
  KAVO_EDITION_2000 = 2000,
  KAVO_EDITION_2500 = 2500
};

#endif /* KAVO_CONSTANTS_H */
