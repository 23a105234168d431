/*
 * Declares, in C layout, everything an effect entry call passes: scalar aliases, error, command,
 * flag and event numbers, the per-kind parameter records joined in PF_ParamDefUnion, and PF_InData
 * and PF_OutData. PF_ParamDef.param_type tags which union member holds the parameter. The host
 * fills PF_InData, whose effect_ref and callbacks the plug-in hands back. The plug-in answers
 * through PF_OutData and its return code. Smart rendering adds pre-render records that settle
 * rectangles and name layer checkouts by id, and render records that fetch those pixels by the
 * same id.
 */
#ifndef PENDREL_AE_EFFECT_H
#define PENDREL_AE_EFFECT_H
/*
 * The effect plug-in interface of the After Effects-style API as Pendrel
 * serves it: error and command codes, output flags, the worlds, the
 * parameter definitions and the two records of every entry call.
 *
 * Written for Pendrel. Names, values, record layouts and member order follow
 * the published interface, so plug-ins built against it load unchanged; the
 * text is our own. Usable from C and C++.
 */

#include "A.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Symbols a plug-in library exports to its host. */
#ifdef __cplusplus
#define DllExport extern "C" __attribute__((visibility("default")))
#else
/* C has no linkage specification, so only the visibility attribute is needed there; in C++, extern
   "C" also keeps the exported name unmangled. */
#define DllExport __attribute__((visibility("default")))
#endif

/* ---- lengths of the fixed text buffers (without their terminator) ---- */
#define PF_MAX_EFFECT_NAME_LEN 31
/* Each buffer below is declared one longer than its length; for example,
   name[PF_MAX_EFFECT_NAME_LEN + 1] holds 31 characters and the zero. */
#define PF_MAX_EFFECT_MSG_LEN 255
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_PARAM_VALUE_LEN 31
#define PF_MAX_PARAM_DESCRIPTION_LEN 31

/* ---- scalar types ---- */
typedef A_long PF_Err;
typedef A_long PF_Cmd;
/* PF_Fixed is 16.16 fixed point: the point and angle readers divide it by 65536, so 0x00018000
   reads as 1.5. */
typedef A_long PF_Fixed;
typedef A_u_long PF_UFixed;
/* One byte of type char, unlike A_Boolean in A.h, which is unsigned char. */
typedef A_char PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;
typedef A_long PF_Quality;
typedef A_long PF_Field;
typedef A_long PF_InFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_WorldFlags;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_short PF_ValueDisplayFlags;
typedef A_u_long PF_FSliderFlags;
typedef A_u_long PF_PathID;
typedef A_long PF_EventType;
typedef A_FpLong PF_FpLong;
typedef A_FpShort PF_FpShort;
typedef A_short PF_SoundChannels;
typedef A_short PF_SoundFormat;
typedef A_short PF_SoundSampleSize;

/* A relocatable block the host owns: a pointer to the block's pointer. */
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;
typedef PF_Handle PF_LayerAudio;
typedef void* PF_SndSamplePtr;

/* The effect reference: opaque to the plug-in, the host's record of one call. */
typedef struct _PF_ProgressInfo* PF_ProgPtr;

/* ---- error codes ---- */
enum {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  /* The host's suites answer 512 for a null output pointer and for requests they do not serve. */
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  /* 516 marks an argument out of range, such as a path vertex index outside the list or a null
     parameter definition. */
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* ---- commands, in the published numbering ---- */
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  /* Placeholder numbers keep every later command at its published value. */
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_AUDIO_RENDER = 19,
  PF_Cmd_AUDIO_SETUP = 20,
  PF_Cmd_AUDIO_SETDOWN = 21,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
  PF_Cmd_RESERVED1 = 25,
  PF_Cmd_RESERVED2 = 26,
  PF_Cmd_RESERVED3 = 27,
  PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28,
  PF_Cmd_TRANSLATE_PARAMS_TO_PREFS = 29,
  PF_Cmd_RESERVED4 = 30,
  PF_Cmd_SMART_RENDER_GPU = 31,
  PF_Cmd_GPU_DEVICE_SETUP = 32,
  PF_Cmd_GPU_DEVICE_SETDOWN = 33,
  /* A count, not a command; PFProg uses it as the command of a record made for no particular call. */
  PF_Cmd_NUM_CMDS = 34
};

/* ---- output flags (global and per call) ---- */
enum {
  PF_OutFlag_NONE = 0,
  /* Bits 3, 14 and 16 have no name in this list. */
  PF_OutFlag_KEEP_RESOURCE_OPEN = 1L << 0,
  PF_OutFlag_WIDE_TIME_INPUT = 1L << 1,
  PF_OutFlag_NON_PARAM_VARY = 1L << 2,
  PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1L << 4,
  PF_OutFlag_I_DO_DIALOG = 1L << 5,
  PF_OutFlag_USE_OUTPUT_EXTENT = 1L << 6,
  PF_OutFlag_SEND_DO_DIALOG = 1L << 7,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
  PF_OutFlag_I_EXPAND_BUFFER = 1L << 9,
  PF_OutFlag_PIX_INDEPENDENT = 1L << 10,
  PF_OutFlag_I_WRITE_INPUT_BUFFER = 1L << 11,
  PF_OutFlag_I_SHRINK_BUFFER = 1L << 12,
  PF_OutFlag_WORKS_IN_PLACE = 1L << 13,
  PF_OutFlag_CUSTOM_UI = 1L << 15,
  PF_OutFlag_REFRESH_UI = 1L << 17,
  PF_OutFlag_NOP_RENDER = 1L << 18,
  PF_OutFlag_I_USE_SHUTTER_ANGLE = 1L << 19,
  PF_OutFlag_I_USE_AUDIO = 1L << 20,
  PF_OutFlag_I_AM_OBSOLETE = 1L << 21,
  PF_OutFlag_FORCE_RERENDER = 1L << 22,
  PF_OutFlag_PiPL_OVERRIDES_OUTDATA_OUTFLAGS = 1L << 23,
  PF_OutFlag_I_HAVE_EXTERNAL_DEPENDENCIES = 1L << 24,
  PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25,
  PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1L << 26,
  PF_OutFlag_AUDIO_FLOAT_ONLY = 1L << 27,
  PF_OutFlag_AUDIO_IIR = 1L << 28,
  PF_OutFlag_I_SYNTHESIZE_AUDIO = 1L << 29,
  PF_OutFlag_AUDIO_EFFECT_TOO = 1L << 30
};
/* Bit 31: written apart, since it does not fit an int enumerator. */
#define PF_OutFlag_AUDIO_EFFECT_ONLY ((PF_OutFlags)0x80000000u)

enum {
  PF_OutFlag2_NONE = 0,
  /* Bits 9 and 11 have no name in this list. */
  PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS = 1L << 0,
  PF_OutFlag2_I_USE_3D_CAMERA = 1L << 1,
  PF_OutFlag2_I_USE_3D_LIGHTS = 1L << 2,
  PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
  PF_OutFlag2_I_AM_THREADSAFE = 1L << 4,
  PF_OutFlag2_CAN_COMBINE_WITH_DESTINATION = 1L << 5,
  PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS = 1L << 6,
  PF_OutFlag2_REVEALS_ZERO_ALPHA = 1L << 7,
  PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS = 1L << 8,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12
};

/* ---- qualities and fields ---- */
enum { PF_Quality_DRAWING_AUDIO = -1, PF_Quality_LO = 0, PF_Quality_HI = 1 };
enum { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

/* ---- event types of PF_Cmd_EVENT ---- */
enum {
  PF_Event_NEW_CONTEXT = 0,
  PF_Event_ACTIVATE = 1,
  PF_Event_DO_CLICK = 2,
  PF_Event_DRAG = 3,
  PF_Event_DRAW = 4,
  PF_Event_DEACTIVATE = 5,
  PF_Event_CLOSE_CONTEXT = 6,
  PF_Event_IDLE = 7,
  PF_Event_UNUSED_0 = 8, /* a retired event keeps its number */
  PF_Event_ADJUST_CURSOR = 9,
  PF_Event_KEYDOWN = 10,
  PF_Event_MOUSE_EXITED = 11
};

/* ---- world flags ---- */
enum { PF_WorldFlag_DEEP = 1L << 0, PF_WorldFlag_WRITEABLE = 1L << 1 };

/* ---- parameter types ---- */
enum {
  /* -1, 16 and 17 are reserved numbers, and POINT_3D follows them at 18. The value decides which
     member of PF_ParamDefUnion is valid. */
  PF_Param_RESERVED = -1,
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_CUSTOM = 8,
  PF_Param_NO_DATA = 9,
  PF_Param_FLOAT_SLIDER = 10,
  PF_Param_ARBITRARY_DATA = 11,
  PF_Param_PATH = 12,
  PF_Param_GROUP_START = 13,
  PF_Param_GROUP_END = 14,
  PF_Param_BUTTON = 15,
  PF_Param_RESERVED2 = 16,
  PF_Param_RESERVED3 = 17,
  PF_Param_POINT_3D = 18
};

/* ---- how a parameter's control is shown ---- */
enum {
  PF_PUI_NONE = 0,
  PF_PUI_TOPIC = 1L << 0,
  PF_PUI_CONTROL = 1L << 1,
  PF_PUI_STD_CONTROL_ONLY = 1L << 2,
  /* PF_UpdateParamUI reports a control carrying any of NO_ECW_UI, DISABLED or INVISIBLE as
     disabled, and every other control as enabled. */
  PF_PUI_NO_ECW_UI = 1L << 3,
  PF_PUI_ECW_SEPARATOR = 1L << 4,
  PF_PUI_DISABLED = 1L << 5,
  PF_PUI_DONT_ERASE_TOPIC = 1L << 6,
  PF_PUI_DONT_ERASE_CONTROL = 1L << 7,
  PF_PUI_RADIO_BUTTON = 1L << 8,
  PF_PUI_INVISIBLE = 1L << 9
};

/* ---- flags of a parameter definition (PF_ParamDef.flags) ---- */
enum {
  PF_ParamFlag_RESERVED1 = 1L << 0,
  PF_ParamFlag_CANNOT_TIME_VARY = 1L << 1,
  PF_ParamFlag_CANNOT_INTERP = 1L << 2,
  PF_ParamFlag_RESERVED2 = 1L << 3,
  PF_ParamFlag_RESERVED3 = 1L << 4,
  PF_ParamFlag_COLLAPSE_TWIRLY = 1L << 5,
  PF_ParamFlag_SUPERVISE = 1L << 6,
  /* Another name for bit 5, not a flag of its own. */
  PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
  PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 1L << 7,
  /* Shares bit 7 with USE_VALUE_FOR_OLD_PROJECTS, so testing either name tests the same bit. */
  PF_ParamFlag_LAYER_PARAM_IS_TRACKMATTE = 1L << 7,
  PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED = 1L << 8,
  PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 1L << 9
};

/* ---- geometry ---- */
typedef struct PF_Point {
  A_long h, v;
} PF_Point;

typedef struct PF_LRect {
  A_long left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;
typedef PF_Rect PF_UnionableRect;

typedef struct PF_RationalScale {
  /* The scale is num / den with an unsigned denominator; {1, 2} is one half. */
  A_long num;
  A_u_long den;
} PF_RationalScale;

typedef struct PF_SpecVersion {
  A_short major;
  A_short minor;
} PF_SpecVersion;

/* ---- pixels and worlds ---- */
/* The largest channel values of 8 and 16-bit pixels, and their halves. */
#define PF_MAX_CHAN8 255
#define PF_HALF_CHAN8 128
/* 16-bit channels top out at 32768, not 65535, and their half is 16384. */
#define PF_MAX_CHAN16 32768
#define PF_HALF_CHAN16 16384

typedef struct PF_Pixel {
  /* Channels are in alpha, red, green, blue order, one byte each. The float colour reader divides
     each by 255, so 255 becomes 1.0 and 128 about 0.502. */
  A_u_char alpha;
  A_u_char red;
  A_u_char green;
  A_u_char blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;
typedef PF_Pixel* PF_PixelPtr;

/* A picture: the input layer, an output, or a world the plug-in asked for.
   As a layer parameter it also carries the parameter's default. */
typedef struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  PF_WorldFlags world_flags;
  PF_PixelPtr data;
  /* rowbytes is the distance between rows in bytes. Rows may be padded, so step from row to row by
     it rather than by width times the pixel size. */
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;
  void* platform_ref;
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
} PF_LayerDef;
/* A world and a layer are the same record; PFProg keeps checked-out worlds as shared pointers of
   this type. */
typedef PF_LayerDef PF_EffectWorld;

/* ---- sound ---- */
typedef struct PF_SoundFormatInfo {
  PF_FpLong rateF;
  PF_SoundChannels num_channels;
  PF_SoundFormat format;
  PF_SoundSampleSize bytes_per_sample;
} PF_SoundFormatInfo;

typedef struct PF_SoundWorld {
  PF_SoundFormatInfo fi;
  A_long num_samples;
  void* dataP;
} PF_SoundWorld;

/* ---- parameter definitions, one record per kind ---- */
typedef struct PF_SliderDef {
  /* valid_min to valid_max bound the value, while slider_min to slider_max are the range the
     control shows. */
  PF_ParamValue value;
  A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_ParamValue valid_min, valid_max;
  PF_ParamValue slider_min, slider_max;
  PF_ParamValue dephault;
} PF_SliderDef;

typedef struct PF_FixedSliderDef {
  PF_Fixed value;
  A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_Fixed valid_min, valid_max;
  PF_Fixed slider_min, slider_max;
  PF_Fixed dephault;
  A_short precision;
  PF_ValueDisplayFlags display_flags;
} PF_FixedSliderDef;

typedef struct PF_FloatSliderDef {
  /* The value and phase are double, while the limits and the default below are single precision. */
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
  PF_FpShort valid_min, valid_max;
  PF_FpShort slider_min, slider_max;
  PF_FpShort dephault;
  A_short precision;
  PF_ValueDisplayFlags display_flags;
  PF_FSliderFlags fs_flags;
  PF_FpShort curve_tolerance;
  PF_Boolean useExponent;
  PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct PF_AngleDef {
  /* Angles are PF_Fixed like points: the angle reader, which goes through single precision, reads
     0x005A0000 as 90.0. */
  PF_Fixed value;
  PF_Fixed dephault;
  PF_Fixed valid_min;
  PF_Fixed valid_max;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
  PF_ParamValue value;
  /* The default is a one-byte PF_Boolean, although the value is a full PF_ParamValue. */
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  union {
    const A_char* nameptr;
  } u;
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
  PF_Pixel value;
  PF_Pixel dephault;
} PF_ColorDef;

typedef struct PF_PointDef {
  PF_Fixed x_value;
  PF_Fixed y_value;
  /* The three reserved bytes and restrict_bounds fill four bytes, so x_dephault starts on a
     four-byte boundary at offset 12. */
  A_char reserved[3];
  PF_Boolean restrict_bounds;
  PF_Fixed x_dephault;
  PF_Fixed y_dephault;
} PF_PointDef;

typedef struct PF_PopupDef {
  PF_ParamValue value;
  /* The choice count and the default are 16-bit, narrower than the 32-bit value. */
  A_short num_choices;
  A_short dephault;
  union {
    const A_char* namesptr;
  } u;
} PF_PopupDef;

typedef struct PF_ArbitraryDef {
  A_short id;
  A_short pad;
  PF_ArbitraryH dephault;
  PF_ArbitraryH value;
  void* refconPV;
} PF_ArbitraryDef;

typedef struct PF_PathDef {
  PF_PathID path_id;
  A_long reserved0;
  A_long dephault;
} PF_PathDef;

typedef struct PF_ButtonDef {
  PF_ParamValue value;
  union {
    const A_char* namesptr;
  } u;
} PF_ButtonDef;

typedef struct PF_Point3DDef {
  /* Point 3D values are doubles, unlike the fixed-point values of the 2D point. */
  PF_FpLong x_value;
  PF_FpLong y_value;
  PF_FpLong z_value;
  PF_FpLong x_dephault;
  PF_FpLong y_dephault;
  PF_FpLong z_dephault;
  A_char reserved[16];
} PF_Point3DDef;

/* Which member is valid depends on PF_ParamDef.param_type: ld for a layer, td for a point, ad for
   an angle, cd for a colour, and so on. The floating-point readers read td, ad and cd without
   looking at param_type. */
typedef union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FixedSliderDef fd;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PointDef td;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
  PF_ArbitraryDef arb_d;
  PF_PathDef path_d;
  PF_ButtonDef button_d;
  PF_Point3DDef point3d_d;
} PF_ParamDefUnion;

/* One parameter: how it is shown, its kind and its value. Index 0 of every
   effect is its input layer. */
typedef struct PF_ParamDef {
  /* The same four bytes hold either the parameter's id or its change flags, depending on which way
     the record travels. */
  union {
    A_long id;
    A_long change_flags;
  } uu;
  /* Read by PF_UpdateParamUI when the plug-in asks for a control's look to change. */
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  /* 32 bytes: up to 31 characters and the zero. */
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
} PF_ParamDef;
typedef PF_ParamDef* PF_ParamDefPtr;
/* The form of the entry function's params[]: an array of pointers whose element 0 is the input
   layer. */
typedef PF_ParamDef** PF_ParamList;

/* What the plug-in did to a parameter copy it was handed (uu.change_flags). */
enum {
  PF_ChangeFlag_NONE = 0,
  /* Bit 1 is reserved; the other flags can be combined. */
  PF_ChangeFlag_CHANGED_VALUE = 1L << 0,
  PF_ChangeFlag_RESERVED = 1L << 1,
  PF_ChangeFlag_SET_TO_VARY = 1L << 2,
  PF_ChangeFlag_SET_TO_CONSTANT = 1L << 3
};
typedef A_long PF_ChangeFlags;

/* The extra record of PF_Cmd_USER_CHANGED_PARAM: which parameter changed. */
typedef struct PF_UserChangedParamExtra {
  /* The index into params[] of the parameter the user changed. */
  PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

/* ---- arbitrary data: what the host asks of the plug-in through
   PF_Cmd_ARBITRARY_CALLBACK, with a PF_ArbParamsExtra as extra ---- */
enum {
  /* Selectors run from 0 to 10 in this order, and each picks the member of PF_ArbParamsExtra.u
     with the matching name. */
  PF_Arbitrary_NEW_FUNC = 0,
  PF_Arbitrary_DISPOSE_FUNC,
  PF_Arbitrary_COPY_FUNC,
  PF_Arbitrary_FLAT_SIZE_FUNC,
  PF_Arbitrary_FLATTEN_FUNC,
  PF_Arbitrary_UNFLATTEN_FUNC,
  PF_Arbitrary_INTERP_FUNC,
  PF_Arbitrary_COMPARE_FUNC,
  PF_Arbitrary_PRINT_SIZE_FUNC,
  PF_Arbitrary_PRINT_FUNC,
  PF_Arbitrary_SCAN_FUNC
};
typedef A_long PF_FunctionSelector;

enum { PF_ArbCompare_EQUAL = 0, PF_ArbCompare_LESS, PF_ArbCompare_MORE, PF_ArbCompare_NOT_EQUAL };
typedef A_long PF_ArbCompareResult;

enum { PF_ArbPrint_NONE = 0, PF_ArbPrint_ABBREVIATED = 1L << 0 };
typedef A_u_long PF_ArbPrintFlags;

typedef struct PF_ArbParamsExtra {
  /* which_function decides which member of u is valid for the call; the other members hold nothing
     meaningful then. */
  PF_FunctionSelector which_function;
  A_short id;
  A_short padding;
  union {
    struct {
      void* refconPV;
      /* Pointer-to-handle and pointer-to-size members, such as arbPH, flat_data_sizePLu and
         compareP, are where the plug-in writes its answer. */
      PF_ArbitraryH* arbPH;
    } new_func_params;
    struct {
      PF_ArbitraryH arbH;
    } dispose_func_params;
    struct {
      PF_ArbitraryH src_arbH;
      PF_ArbitraryH* dst_arbPH;
    } copy_func_params;
    struct {
      PF_ArbitraryH arbH;
      A_u_long* flat_data_sizePLu;
    } flat_size_func_params;
    struct {
      PF_ArbitraryH arbH;
      /* The buffer at flat_dataPV holds buf_sizeLu bytes, and flattening must stay within it. */
      A_u_long buf_sizeLu;
      void* flat_dataPV;
    } flatten_func_params;
    struct {
      A_u_long buf_sizeLu;
      const void* flat_dataPV;
      PF_ArbitraryH* arbPH;
    } unflatten_func_params;
    struct {
      void* refconPV;
      PF_ArbitraryH left_arbH;
      PF_ArbitraryH right_arbH;
      PF_FpLong tF;
      PF_ArbitraryH* interpPH;
    } interp_func_params;
    struct {
      PF_ArbitraryH a_arbH;
      PF_ArbitraryH b_arbH;
      PF_ArbCompareResult* compareP;
    } compare_func_params;
    struct {
      PF_ArbPrintFlags print_flags;
      PF_ArbitraryH arbH;
      A_u_long* print_sizePLu;
    } print_size_func_params;
    struct {
      PF_ArbPrintFlags print_flags;
      PF_ArbitraryH arbH;
      A_u_long print_sizeLu;
      A_char* print_bufferPC;
    } print_func_params;
    struct {
      void* refconPV;
      const A_char* bufPC;
      A_u_long bytes_to_scanLu; /* the interface's 32-bit "unsigned long" */
      PF_ArbitraryH* arbPH;
    } scan_func_params;
  } u;
} PF_ArbParamsExtra;

/* ---- the interaction callbacks a plug-in finds in PF_InData ---- */
struct _PF_CustomUIInfo;
struct _PF_UtilCallbacks;

typedef struct PF_InteractCallbacks {
  /* Times come as a value, a step and a scale, and value / scale is seconds: what_time 2000 at
     time_scale 1000 is 2 seconds. */
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_ParamDef* param);
  /* Hands back a definition that checkout_param filled. */
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, struct _PF_CustomUIInfo* cust_info);
  PF_Err (*checkout_layer_audio)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long start_time, A_long duration,
                                 A_u_long time_scale, PF_UFixed rate, A_long bytes_per_sample, A_long num_channels,
                                 A_long fmt_signed, PF_LayerAudio* audio);
  PF_Err (*checkin_layer_audio)(PF_ProgPtr effect_ref, PF_LayerAudio audio);
  PF_Err (*get_audio_data)(PF_ProgPtr effect_ref, PF_LayerAudio audio, PF_SndSamplePtr* data0,
                           A_long* num_samples0, PF_UFixed* rate0, A_long* bytes_per_sample0,
                           A_long* num_channels0, A_long* fmt_signed0);
  void* reserved_str[3];
  void* reserved[10];
} PF_InteractCallbacks;

/* ---- what the host tells the plug-in on every call ---- */
typedef struct PF_InData {
  PF_InteractCallbacks inter;
  struct _PF_UtilCallbacks* utils;
  /* Passed back as the first argument of every callback. It points at the host's record of this
     call and is valid only until the call returns. */
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_SpecVersion version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  /* current_time, time_step and total_time are all counted in units of 1/time_scale second. */
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  /* Downsample factors as rational scales; {1, 2} means half resolution on that axis. */
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  /* Handles the plug-in set in PF_OutData on an earlier call come back here. */
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  PF_SoundWorld src_snd;
  /* The basic suite through which the plug-in acquires every other suite by name, such as "PF AE
     Adv App Suite". */
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
} PF_InData;

/* ---- what the plug-in answers ---- */
typedef struct PF_OutData {
  A_u_long my_version;
  A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  /* 256 bytes: a message of up to 255 characters and its zero. */
  A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
  A_long start_sampL;
  A_long dur_sampL;
  PF_SoundWorld dest_snd;
  PF_OutFlags2 out_flags2;
} PF_OutData;

/* The entry function every effect exports under the name its PiPL gives. */
typedef PF_Err (*PF_EffectEntryFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                     PF_LayerDef* output, void* extra);

/* ---- smart render: PF_Cmd_SMART_PRE_RENDER and PF_Cmd_SMART_RENDER ---- */
typedef A_long PF_ChannelMask;
enum {
  PF_ChannelMask_ALPHA = 0x1,
  PF_ChannelMask_RED = 0x2,
  PF_ChannelMask_GREEN = 0x4,
  PF_ChannelMask_BLUE = 0x8,
  /* ARGB is the four channel bits together: 0x1 | 0x2 | 0x4 | 0x8 = 0xF. */
  PF_ChannelMask_ARGB = 0xF
};

typedef A_short PF_RenderOutputFlags;
/* Flags of PF_PreRenderOutput.flags, a 16-bit field. */
enum { PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1, PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 0x2 };

typedef A_long PF_GPU_Framework;
/* NONE is 0, and OPENCL, METAL and CUDA follow as 1, 2 and 3. */
enum { PF_GPU_Framework_NONE = 0, PF_GPU_Framework_OPENCL, PF_GPU_Framework_METAL, PF_GPU_Framework_CUDA };

/* What a render is asked for, in layer coordinates. */
typedef struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  char unused[3];
  A_long reserved[4];
} PF_RenderRequest;

/* What the host can give of a checked-out layer. */
typedef struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  PF_Boolean solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
} PF_PreRenderInput;

/* Takes the pre_render_data pointer of PF_PreRenderOutput, so the plug-in can free what it made. */
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

typedef struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  PF_RenderOutputFlags flags;
  /* Data the pre-render leaves for the render; PF_SmartRenderInput carries a pre_render_data
     member of its own. */
  void* pre_render_data;
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
  /* checkout_idL is the plug-in's name for this checkout. The smart render's checkout_layer_pixels
     and checkin_layer_pixels take the same id to fetch and release the pixels. */
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step, A_u_long time_scale,
                           PF_CheckoutResult* checkout_result);
  PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  /* The pointer the pre-render put in PF_PreRenderOutput.pre_render_data. */
  void* pre_render_data;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

#ifdef __cplusplus
}
#endif

#endif
