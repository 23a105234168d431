/* The probe effect's request interpreter: Layer, Stream, Utility, PF
   Interface and Project suite requests handed to it as text, logged one
   line or more per request. Layers are named by their ID (1-based
   position). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "ae_aegp_probe/AEGPProbe.h"

/* ---- Layer and Stream suite requests ---- */

typedef A_Err (*CompNumLayersFn)(AEGP_CompH, A_long*);
/* Each typedef is the argument shape a suite slot is called with. SLOT casts the raw slot to one
   of these, and nothing checks the typedef against what the host put in that slot. */
typedef A_Err (*CompLayerByIndexFn)(AEGP_CompH, A_long, AEGP_LayerH*);
typedef A_Err (*LayerCompFn)(AEGP_LayerH, AEGP_CompH*);
typedef A_Err (*LayerNameFn)(AEGP_LayerH, A_char*, A_char*);
typedef A_Err (*LayerFlagsFn)(AEGP_LayerH, AEGP_LayerFlags*);
typedef A_Err (*SetLayerFlagFn)(AEGP_LayerH, AEGP_LayerFlags, A_Boolean);
typedef A_Err (*LayerBoolFn)(AEGP_LayerH, A_Boolean*);
typedef A_Err (*LayerTimeModeFn)(AEGP_LayerH, AEGP_LTimeMode, A_Time*);
typedef A_Err (*SetInAndDurationFn)(AEGP_LayerH, AEGP_LTimeMode, const A_Time*, const A_Time*);
typedef A_Err (*LayerTimeFn)(AEGP_LayerH, A_Time*);
typedef A_Err (*SetLayerTimeFn)(AEGP_LayerH, const A_Time*);
typedef A_Err (*ReorderFn)(AEGP_LayerH, A_long);
typedef A_Err (*ObjectTypeFn)(AEGP_LayerH, AEGP_ObjectType*);
typedef A_Err (*ConvertTimeFn)(AEGP_LayerH, const A_Time*, A_Time*);
typedef A_Err (*LayerIDFn)(AEGP_LayerH, AEGP_LayerIDVal*);
typedef A_Err (*XformFn)(AEGP_LayerH, const A_Time*, A_Matrix4*);
typedef A_Err (*SetNameUTF16Fn)(AEGP_LayerH, const A_UTF16Char*);
typedef A_Err (*LayerParentFn)(AEGP_LayerH, AEGP_LayerH*);
typedef A_Err (*SetParentFn)(AEGP_LayerH, AEGP_LayerH);
typedef A_Err (*DeleteFn)(AEGP_LayerH);
typedef A_Err (*FromIDFn)(AEGP_CompH, AEGP_LayerIDVal, AEGP_LayerH*);

typedef A_Err (*NewLayerStreamFn)(AEGP_PluginID, AEGP_LayerH, AEGP_LayerStream, AEGP_StreamRefH*);
typedef A_Err (*NewEffectStreamFn)(AEGP_PluginID, PF_ProgPtr, PF_ParamIndex, AEGP_StreamRefH*);
typedef A_Err (*DisposeStreamFn)(AEGP_StreamRefH);
typedef A_Err (*NewMaskStreamFn)(AEGP_PluginID, AEGP_MaskRefH, AEGP_MaskStream, AEGP_StreamRefH*);
typedef A_Err (*StreamNameFn)(AEGP_StreamRefH, A_Boolean, A_char*);
typedef A_Err (*NewValueFn)(AEGP_PluginID, AEGP_StreamRefH, AEGP_LTimeMode, const A_Time*, A_Boolean,
                            AEGP_StreamValue2*);
typedef A_Err (*DisposeValueFn)(AEGP_StreamValue2*);
typedef A_Err (*SetValueFn)(AEGP_PluginID, AEGP_StreamRefH, AEGP_StreamValue2*);
typedef A_Err (*OldNewValueFn)(AEGP_PluginID, AEGP_StreamRefH, AEGP_LTimeMode, const A_Time*, A_Boolean,
                               AEGP_StreamValue*);
typedef A_Err (*OldSetValueFn)(AEGP_PluginID, AEGP_StreamRefH, AEGP_StreamValue*);
typedef A_Err (*LayerStreamValueFn)(AEGP_LayerH, AEGP_LayerStream, AEGP_LTimeMode, const A_Time*, A_Boolean,
                                    AEGP_StreamVal2*, AEGP_StreamType*);

typedef A_Err (*MatchNameFn)(A_long, A_char*);
typedef A_Err (*FirstItemFn)(void*, AEGP_ItemH*);
typedef A_Err (*NextItemFn)(void*, AEGP_ItemH, AEGP_ItemH*);
typedef A_Err (*ItemLongFn)(AEGP_ItemH, A_long*);
typedef A_Err (*ItemTimeFn)(AEGP_ItemH, A_Time*);
typedef A_Err (*ItemSizeFn)(AEGP_ItemH, A_long*, A_long*);

/* Slot N (from 1) of a suite, as its published type. */
#define SLOT(suite, n, type) ((type)(void (*)(void))(suite)->slot[(n)-1])

/* Holds the suite tables acquired once in RunRequests plus the composition of the effect's own
   layer. It is passed read-only to every request and released when all requests have run. */
typedef struct Suites {
  const AEGP_LayerSuite14* layer;
  const AEGP_StreamSuite10* stream;
  /* Older Stream suite versions: stream8 serves only the stream-name read in edispose, and stream7
     serves the older AEGP_StreamValue forms used by oget, oset and mask. */
  const AEGP_StreamSuite8* stream8;
  const AEGP_StreamSuite7* stream7;
  /* The composition that holds the effect's layer; every layer lookup by ID or by index is made in
     it. */
  AEGP_CompH comp;
} Suites;

/* Looks up the layer through slot 46 and ignores the error result. When the host leaves the output
   unset, NULL is returned and passed on to the next suite call, for example for ID 0 or an ID past
   the last layer. */
static AEGP_LayerH LayerByID(const Suites* s, A_long id) {
  AEGP_LayerH layer = NULL;
  SLOT(s->layer, 46, FromIDFn)(s->comp, (AEGP_LayerIDVal)id, &layer);
  return layer;
}

/* Gives 0 both for a NULL layer and for a failing ID read, so 0 in the log means "no layer", for
   example parent=0 when slot 42 leaves the parent NULL. */
static A_long IDOf(const Suites* s, AEGP_LayerH layer) {
  AEGP_LayerIDVal id = 0;
  if (layer == NULL || SLOT(s->layer, 38, LayerIDFn)(layer, &id) != 0) return 0;
  return (A_long)id;
}

/* The matrix is zeroed first, so a failing transform call logs sixteen zeros next to its error
   code. */
static void LogXform(const Suites* s, A_long id, AEGP_LayerH layer, const A_Time* t) {
  A_Matrix4 m;
  char line[1024];
  size_t used = 0;
  int r, c;
  A_Err err;
  memset(&m, 0, sizeof m);
  err = SLOT(s->layer, 39, XformFn)(layer, t, &m);
  /* used starts at the header's length; each of the sixteen " %.4f" values is then appended at
     line + used, row by row. */
  used += (size_t)snprintf(line, sizeof line, "xform %d err=%d", (int)id, (int)err);
  for (r = 0; r < 4; ++r)
    for (c = 0; c < 4; ++c) used += (size_t)snprintf(line + used, sizeof line - used, " %.4f", m.mat[r][c]);
  Log("%s", line);
}

/* Logs "layers N", then one layer line and one xform line for each index from 0 to N-1. Indexes
   here are 0-based, while the IDs printed are the 1-based positions. */
static void Walk(const Suites* s, const A_Time* t) {
  A_long count = 0, i;
  SLOT(s->layer, 1, CompNumLayersFn)(s->comp, &count);
  Log("layers %d", (int)count);
  for (i = 0; i < count; ++i) {
    AEGP_LayerH layer = NULL, parent = NULL;
    A_Time in = {0, 0}, dur = {0, 0};
    AEGP_LayerFlags flags = 0;
    /* Sentinels: type 99 and zero times stay in the log when a slot leaves its output untouched. */
    AEGP_ObjectType type = 99;
    A_Boolean is3D = 0, is2D = 0, video = 0;
    SLOT(s->layer, 2, CompLayerByIndexFn)(s->comp, i, &layer);
    /* Slots 16 and 17 share one shape and are both read in comp time; the log labels them in and
       dur. */
    SLOT(s->layer, 16, LayerTimeModeFn)(layer, AEGP_LTimeMode_CompTime, &in);
    SLOT(s->layer, 17, LayerTimeModeFn)(layer, AEGP_LTimeMode_CompTime, &dur);
    SLOT(s->layer, 11, LayerFlagsFn)(layer, &flags);
    SLOT(s->layer, 29, ObjectTypeFn)(layer, &type);
    SLOT(s->layer, 30, LayerBoolFn)(layer, &is3D);
    SLOT(s->layer, 31, LayerBoolFn)(layer, &is2D);
    SLOT(s->layer, 13, LayerBoolFn)(layer, &video);
    SLOT(s->layer, 42, LayerParentFn)(layer, &parent);
    Log("layer %d in=%d/%u dur=%d/%u flags=0x%x type=%d 3d=%d 2d=%d video=%d parent=%d", (int)IDOf(s, layer),
        (int)in.value, (unsigned)in.scale, (int)dur.value, (unsigned)dur.scale, (unsigned)flags, (int)type, (int)is3D,
        (int)is2D, (int)video, (int)IDOf(s, parent));
    /* The transform is taken at the time given to walk, not at the effect's current time. */
    LogXform(s, IDOf(s, layer), layer, t);
  }
}

/* All four four_d members are printed whatever the stream's type, so a 1-D value shows in the
   first one and the rest show what the caller zeroed. err2 is the direct read's error in lget and
   the dispose result in eget and kept. */
static void LogStreamValue(const char* what, A_Err err, const AEGP_StreamValue2* v, A_Err err2,
                           AEGP_StreamType type) {
  Log("%s err=%d %.4f %.4f %.4f %.4f read=%d type=%d", what, (int)err, v->val.four_d[0], v->val.four_d[1],
      v->val.four_d[2], v->val.four_d[3], (int)err2, (int)type);
}

/* ---- Utility, PF Interface and Project suite requests ---- */

typedef A_Err (*StartUndoFn)(const A_char*);
typedef A_Err (*EndUndoFn)(void);
typedef A_Err (*EffectCameraFn)(PF_ProgPtr, const A_Time*, AEGP_LayerH*);
typedef A_Err (*EffectCameraMatrixFn)(PF_ProgPtr, const A_Time*, A_Matrix4*, A_FpLong*, A_short*, A_short*);
typedef A_Err (*ProjectNameFn)(void*, A_char*);
typedef A_Err (*LightTypeFn)(AEGP_LayerH, AEGP_LightType*);
typedef A_Err (*NumMasksFn)(AEGP_LayerH, A_long*);
typedef A_Err (*MaskByIndexFn)(AEGP_LayerH, A_long, AEGP_MaskRefH*);
typedef A_Err (*OutlineOpenFn)(AEGP_MaskOutlineValH, A_Boolean*);
typedef A_Err (*OutlineSegmentsFn)(AEGP_MaskOutlineValH, A_long*);
typedef A_Err (*OutlineVertexFn)(AEGP_MaskOutlineValH, AEGP_VertexIndex, AEGP_MaskVertex*);
typedef A_Err (*NewFootageFn)(AEGP_PluginID, const A_UTF16Char*, void*, void*, A_long, void*, void**);

/* Slot N (from 1) of a suite declared by named slots. */
#define NAMED_SLOT(suite, n, type) ((type)(void (*)(void))((const A_UnnamedSuiteSlot*)(const void*)(suite))[(n)-1])

/* Whether `word` was one of these requests. */
static int RunHostRequest(PF_InData* in, const Suites* s, const char* word, const char* request) {
  /* Returns 1 when word names one of these requests, even when its suite cannot be acquired (then
     only "<name> suite" is logged). It returns 0 otherwise, so RunRequest goes on to its own list.
     Each branch acquires its suite and releases it before returning. */
  const SPBasicSuite* basic = in->pica_basicP;
  long a = 0, b = 0;
  if (strcmp(word, "undo") == 0) {
    const AEGP_UtilitySuite13* utility = NULL;
    char name[64] = "";
    A_Err start, end;
    /* The comma expression logs first and then returns 1, so the word still counts as handled. */
    if (basic->AcquireSuite(kAEGPUtilitySuite, 13, (const void**)&utility) != 0) return Log("undo suite"), 1;
    /* The undo name is capped at 63 characters; with no argument it stays the empty string. */
    sscanf(request, "%63s", name);
    /* The undo group is opened and closed at once with nothing between, and both results are
       logged. */
    start = SLOT(utility, 8, StartUndoFn)(name);
    end = SLOT(utility, 9, EndUndoFn)();
    Log("undo start=%d end=%d", (int)start, (int)end);
    basic->ReleaseSuite(kAEGPUtilitySuite, 13);
    return 1;
  }
  if (strcmp(word, "camera") == 0 || strcmp(word, "cammatrix") == 0) {
    const AEGP_PFInterfaceSuite1* pf = NULL;
    A_Time t;
    if (basic->AcquireSuite(kAEGPPFInterfaceSuite, 1, (const void**)&pf) != 0) return Log("camera suite"), 1;
    /* Missing numbers stay 0, so "camera" with no arguments asks at time 0/0. */
    sscanf(request, "%ld %ld", &a, &b);
    t.value = (A_long)a;
    t.scale = (A_u_long)b;
    /* The fourth letter tells the two words apart: 'e' in "camera", 'm' in "cammatrix". */
    if (word[3] == 'e') {
      /* A non-null sentinel: id=0 is logged when the host writes NULL, or when IDOf cannot read an
         ID. */
      AEGP_LayerH camera = (AEGP_LayerH)1;
      const A_Err err = NAMED_SLOT(pf, 4, EffectCameraFn)(in->effect_ref, &t, &camera);
      Log("camera err=%d id=%d", (int)err, camera == NULL ? 0 : (int)IDOf(s, camera));
    } else {
      A_Matrix4 m;
      /* The -1 sentinels show which of distance, width and height the host filled. */
      A_FpLong distance = -1;
      A_short width = -1, height = -1;
      A_Err err;
      memset(&m, 0, sizeof m);
      err = NAMED_SLOT(pf, 5, EffectCameraMatrixFn)(in->effect_ref, &t, &m, &distance, &width, &height);
      /* Only the last row and the diagonal of the matrix are logged, with %.14g so small
         differences stay visible. */
      Log("cammatrix err=%d row3 %.14g %.14g %.14g %.14g diag %g %g %g distance=%.14g size=%dx%d", (int)err,
          m.mat[3][0], m.mat[3][1], m.mat[3][2], m.mat[3][3], m.mat[0][0], m.mat[1][1], m.mat[2][2], distance,
          (int)width, (int)height);
    }
    basic->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
    return 1;
  }
  if (strcmp(word, "light") == 0) {
    const AEGP_LightSuite2* lights = NULL;
    /* Type 99 stays in the log when the host does not write the light type. */
    AEGP_LightType type = 99;
    A_Err err;
    if (basic->AcquireSuite(kAEGPLightSuite, 2, (const void**)&lights) != 0) return Log("light suite"), 1;
    sscanf(request, "%ld", &a);
    /* A missing layer ID leaves a at 0, so LayerByID looks up ID 0. */
    err = NAMED_SLOT(lights, 1, LightTypeFn)(LayerByID(s, a), &type);
    Log("light %ld err=%d type=%d", a, (int)err, (int)type);
    basic->ReleaseSuite(kAEGPLightSuite, 2);
    return 1;
  }
  if (strcmp(word, "masks") == 0) {
    /* The count, then masks -1, count and 0. */
    const AEGP_LayerMaskSuite6* masks = NULL;
    AEGP_LayerH layer;
    A_long count = -1, i;
    A_Err err;
    char line[256];
    size_t used;
    if (basic->AcquireSuite(kAEGPLayerMaskSuite, 6, (const void**)&masks) != 0) return Log("masks suite"), 1;
    sscanf(request, "%ld", &a);
    layer = LayerByID(s, a);
    err = NAMED_SLOT(masks, 1, NumMasksFn)(layer, &count);
    /* used holds the header's length so the two probes below append after it. */
    used = (size_t)snprintf(line, sizeof line, "masks %ld err=%d count=%d", a, (int)err, (int)count);
    /* Two out-of-range probes: i=0 asks for index -1 and i=1 for index count. For example, with
       count=2 the host is asked for masks -1 and 2. */
    for (i = 0; i < 2; ++i) {
      const A_long index = i == 0 ? -1 : count;
      /* Preset to non-null so null=1 in the log means the host cleared the handle. */
      AEGP_MaskRefH mask = (AEGP_MaskRefH)1;
      err = NAMED_SLOT(masks, 2, MaskByIndexFn)(layer, index, &mask);
      used += (size_t)snprintf(line + used, sizeof line - used, " [%d] err=%d null=%d", (int)index, (int)err,
                               mask == NULL);
    }
    /* Index 0 is asked for only when the layer has at least one mask. The result is the last
       append to the line, so used is not advanced. */
    if (count > 0) {
      AEGP_MaskRefH mask = NULL;
      err = NAMED_SLOT(masks, 2, MaskByIndexFn)(layer, 0, &mask);
      snprintf(line + used, sizeof line - used, " [0] err=%d null=%d", (int)err, mask == NULL);
    }
    Log("%s", line);
    basic->ReleaseSuite(kAEGPLayerMaskSuite, 6);
    return 1;
  }
  if (strcmp(word, "outline") == 0) {
    /* Mask B of layer A: open, segments and every vertex, one past the end. */
    const AEGP_LayerMaskSuite6* masks = NULL;
    const AEGP_MaskOutlineSuite3* outlines = NULL;
    AEGP_MaskRefH mask = NULL;
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 v;
    /* Time 0 on a scale of 1000. */
    A_Time t = {0, 1000};
    /* Sentinels: open 9 and segments -1 stay in the log when the outline calls do not write them. */
    A_Boolean open = 9;
    A_long segments = -1, i;
    A_Err e1, e2;
    if (basic->AcquireSuite(kAEGPLayerMaskSuite, 6, (const void**)&masks) != 0 ||
        basic->AcquireSuite(kAEGPMaskOutlineSuite, 3, (const void**)&outlines) != 0)
      return Log("outline suite"), 1;
    sscanf(request, "%ld %ld", &a, &b);
    /* The layer and mask lookups' errors are ignored; a failed lookup leaves mask NULL and passes
       it to the stream call. */
    NAMED_SLOT(masks, 2, MaskByIndexFn)(LayerByID(s, a), (A_long)b, &mask);
    memset(&v, 0, sizeof v);
    SLOT(s->stream, 7, NewMaskStreamFn)(0, mask, AEGP_MaskStream_OUTLINE, &stream);
    SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &v);
    e1 = NAMED_SLOT(outlines, 1, OutlineOpenFn)(v.val.mask, &open);
    e2 = NAMED_SLOT(outlines, 3, OutlineSegmentsFn)(v.val.mask, &segments);
    Log("outline err=%d open=%d err=%d segments=%d", (int)e1, (int)open, (int)e2, (int)segments);
    /* The loop runs from 0 to segments inclusive. For example, segments=3 makes four vertex
       requests (0 to 3); if segments stays -1, none is made. */
    for (i = 0; i <= segments; ++i) {
      AEGP_MaskVertex x;
      A_Err e;
      /* Zeroed so a failed vertex request prints zeros. */
      memset(&x, 0, sizeof x);
      e = NAMED_SLOT(outlines, 4, OutlineVertexFn)(v.val.mask, i, &x);
      /* + 0.0: a negated zero prints as 0. */
      Log("vertex %d err=%d %g %g in %g %g out %g %g", (int)i, (int)e, x.x + 0.0, x.y + 0.0, x.tan_in_x + 0.0,
          x.tan_in_y + 0.0, x.tan_out_x + 0.0, x.tan_out_y + 0.0);
    }
    /* The value is disposed before the stream it was read from. */
    SLOT(s->stream, 15, DisposeValueFn)(&v);
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
    basic->ReleaseSuite(kAEGPLayerMaskSuite, 6);
    basic->ReleaseSuite(kAEGPMaskOutlineSuite, 3);
    return 1;
  }
  if (strcmp(word, "newfootage") == 0) {
    /* The path (ASCII) twice: each answer, whether a footage came and
       whether both are the same. */
    const AEGP_FootageSuite11* footage = NULL;
    char path[128] = "";
    A_UTF16Char wide[128];
    /* Non-null sentinels: null=1 shows the host cleared the first output, and same=1 shows both
       calls gave the same pointer. */
    void *first = (void*)1, *second = (void*)1;
    A_Err e1, e2;
    size_t i;
    if (basic->AcquireSuite(kAEGPFootageSuite, 11, (const void**)&footage) != 0) return Log("footage suite"), 1;
    sscanf(request, "%127s", path);
    /* Widens byte by byte, including the terminator (i <= strlen). "a.png" becomes six UTF-16
       units, and bytes above 127 become code units 128 to 255 through the unsigned char cast. */
    for (i = 0; i <= strlen(path); ++i) wide[i] = (A_UTF16Char)(unsigned char)path[i];
    /* The same path is asked for twice, with every optional argument NULL or 0. */
    e1 = NAMED_SLOT(footage, 6, NewFootageFn)(0, wide, NULL, NULL, 0, NULL, &first);
    e2 = NAMED_SLOT(footage, 6, NewFootageFn)(0, wide, NULL, NULL, 0, NULL, &second);
    Log("newfootage err=%d null=%d err=%d same=%d", (int)e1, first == NULL, (int)e2, first == second);
    basic->ReleaseSuite(kAEGPFootageSuite, 11);
    return 1;
  }
  if (strcmp(word, "projname") == 0) {
    const AEGP_ProjSuite9* proj = NULL;
    char name[64];
    A_Err err;
    if (basic->AcquireSuite(kAEGPProjSuite, 9, (const void**)&proj) != 0) return Log("projname suite"), 1;
    /* Filling with 'x' makes bytes the host does not write visible. BoundedLength reports 64 when
       no terminator lands in the buffer. */
    memset(name, 'x', sizeof name);
    err = NAMED_SLOT(proj, 3, ProjectNameFn)((void*)1, name);
    /* after= prints the byte just past the first terminator found in the first 63 bytes. For
       example, a name "ab" gives length=2 and after=name[3], which is 'x' if the host wrote only
       "ab" and its terminator. */
    Log("projname err=%d length=%d after=%c", (int)err, (int)BoundedLength(name, sizeof name),
        name[BoundedLength(name, sizeof name - 1) + 1]);
    basic->ReleaseSuite(kAEGPProjSuite, 9);
    return 1;
  }
  /* Not one of the host requests; RunRequest tries its own. */
  return 0;
}

static void RunRequest(PF_InData* in, const Suites* s, const char* request) {
  char word[32];
  long a = 0, b = 0, c = 0;
  double x = 0, y = 0, z = 0, w = 0;
  int n;
  /* The first token is the request word (up to 31 characters), and %n records where it ends so
     arguments are parsed from there. An empty or blank request does nothing. */
  if (sscanf(request, "%31s%n", word, &n) != 1) return;
  request += n;
  /* Host requests are tried first; a word matched there never reaches the chain below. */
  if (RunHostRequest(in, s, word, request)) return;
  if (strcmp(word, "walk") == 0) {
    /* The initializer is overwritten from a and b, which stay 0 when missing, so a bare "walk"
       reads at 0/0. */
    A_Time t = {0, 1};
    sscanf(request, "%ld %ld", &a, &b);
    t.value = (A_long)a;
    t.scale = (A_u_long)b;
    Walk(s, &t);
  } else if (strcmp(word, "index") == 0) {
    AEGP_LayerH layer = (AEGP_LayerH)1;
    A_Err err;
    sscanf(request, "%ld", &a);
    /* The index is passed as given and is 0-based. id=-1 is logged when the host writes NULL into
       the sentinel. */
    err = SLOT(s->layer, 2, CompLayerByIndexFn)(s->comp, (A_long)a, &layer);
    Log("index %ld err=%d id=%d", a, (int)err, layer == NULL ? -1 : (int)IDOf(s, layer));
  } else if (strcmp(word, "fromid") == 0) {
    AEGP_LayerH layer = (AEGP_LayerH)1, byIndex = NULL;
    A_Err err;
    sscanf(request, "%ld", &a);
    err = SLOT(s->layer, 46, FromIDFn)(s->comp, (AEGP_LayerIDVal)a, &layer);
    /* Compares the handle found by ID with the one at 0-based index a-1. For example, "fromid 3"
       checks against index 2, so same=1 when ID 3 is the third layer. */
    SLOT(s->layer, 2, CompLayerByIndexFn)(s->comp, (A_long)a - 1, &byIndex);
    Log("fromid %ld err=%d null=%d same=%d id=%d", a, (int)err, layer == NULL, layer != NULL && layer == byIndex,
        layer == NULL ? -1 : (int)IDOf(s, layer));
  } else if (strcmp(word, "name") == 0) {
    /* Through the narrow name of version 11: the UTF-16 one is unserved. */
    const AEGP_LayerSuite11* eleven = NULL;
    char name[64], source[64];
    /* -1 stays when suite version 11 cannot be acquired. */
    A_Err err = -1;
    sscanf(request, "%ld", &a);
    /* The 'x' fill shows how far the host wrote into each buffer. */
    memset(name, 'x', sizeof name);
    memset(source, 'x', sizeof source);
    if (in->pica_basicP->AcquireSuite(kAEGPLayerSuite, 11, (const void**)&eleven) == 0 && eleven != NULL) {
      err = SLOT(eleven, 8, LayerNameFn)(LayerByID(s, a), name, source);
      in->pica_basicP->ReleaseSuite(kAEGPLayerSuite, 11);
    }
    /* Forcing a terminator at byte 63 keeps strlen and the %s output within the buffers even when
       the host wrote none. */
    name[63] = source[63] = 0;
    Log("name %ld err=%d len=%d name=%s source=%s", a, (int)err, (int)strlen(name), name, source);
  } else if (strcmp(word, "setflag") == 0) {
    /* The flag is read as hex, and %lx also accepts a 0x prefix. For example, "setflag 2 0x8 1"
       sets flag 8 on layer 2. */
    sscanf(request, "%ld %lx %ld", &a, &b, &c);
    Log("setflag err=%d", (int)SLOT(s->layer, 12, SetLayerFlagFn)(LayerByID(s, a), (AEGP_LayerFlags)b, (A_Boolean)c));
  } else if (strcmp(word, "offset") == 0) {
    A_Time t;
    sscanf(request, "%ld %ld %ld", &a, &b, &c);
    t.value = (A_long)b;
    t.scale = (A_u_long)c;
    Log("offset err=%d", (int)SLOT(s->layer, 20, SetLayerTimeFn)(LayerByID(s, a), &t));
  } else if (strcmp(word, "duration") == 0) {
    /* A fixed 123456/1 goes in as the in-point argument; only the duration comes from the request. */
    A_Time t, ignored = {123456, 1};
    sscanf(request, "%ld %ld %ld", &a, &b, &c);
    t.value = (A_long)b;
    t.scale = (A_u_long)c;
    Log("duration err=%d",
        (int)SLOT(s->layer, 18, SetInAndDurationFn)(LayerByID(s, a), AEGP_LTimeMode_CompTime, &ignored, &t));
  } else if (strcmp(word, "times") == 0) {
    /* Reads the layer's time (logged as offset) through slot 19. It then converts the given time
       with slot 35 and converts the result back with slot 36, so comp= equals the input when the
       two slots undo each other. */
    A_Time t, layerTime = {0, 0}, back = {0, 0}, offset = {0, 0};
    sscanf(request, "%ld %ld %ld", &a, &b, &c);
    t.value = (A_long)b;
    t.scale = (A_u_long)c;
    SLOT(s->layer, 19, LayerTimeFn)(LayerByID(s, a), &offset);
    SLOT(s->layer, 35, ConvertTimeFn)(LayerByID(s, a), &t, &layerTime);
    SLOT(s->layer, 36, ConvertTimeFn)(LayerByID(s, a), &layerTime, &back);
    Log("times offset=%d/%u layer=%d/%u comp=%d/%u", (int)offset.value, (unsigned)offset.scale, (int)layerTime.value,
        (unsigned)layerTime.scale, (int)back.value, (unsigned)back.scale);
  } else if (strcmp(word, "reorder") == 0) {
    sscanf(request, "%ld %ld", &a, &b);
    Log("reorder err=%d", (int)SLOT(s->layer, 27, ReorderFn)(LayerByID(s, a), (A_long)b));
  } else if (strcmp(word, "rename") == 0) {
    /* Up to 31 characters plus the terminator fit, and the loop below copies the terminator too. */
    A_UTF16Char name[32];
    char text[32] = {0};
    size_t i;
    sscanf(request, "%ld %31s", &a, text);
    for (i = 0; i <= strlen(text); ++i) name[i] = (A_UTF16Char)(unsigned char)text[i];
    Log("rename err=%d", (int)SLOT(s->layer, 41, SetNameUTF16Fn)(LayerByID(s, a), name));
  } else if (strcmp(word, "parent") == 0) {
    sscanf(request, "%ld %ld", &a, &b);
    /* Parent 0 passes NULL rather than looking up ID 0. */
    Log("parent err=%d",
        (int)SLOT(s->layer, 43, SetParentFn)(LayerByID(s, a), b == 0 ? NULL : LayerByID(s, b)));
  } else if (strcmp(word, "delete") == 0) {
    sscanf(request, "%ld", &a);
    Log("delete err=%d", (int)SLOT(s->layer, 44, DeleteFn)(LayerByID(s, a)));
  } else if (strcmp(word, "lget") == 0) {
    /* Layer ID (0: none), stream, time value and scale. */
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 v;
    AEGP_StreamVal2 direct;
    AEGP_StreamType type = -9;
    A_Time t;
    A_Err err, err2;
    /* The time value is parsed as a double and truncated to A_long, so 2.9 becomes 2. */
    sscanf(request, "%ld %ld %lf %ld", &a, &b, &x, &c);
    t.value = (A_long)x;
    t.scale = (A_u_long)c;
    memset(&v, 0, sizeof v);
    memset(&direct, 0, sizeof direct);
    /* The direct read goes through slot 17, with a NULL layer when a is 0. */
    err2 = SLOT(s->stream, 17, LayerStreamValueFn)(a == 0 ? NULL : LayerByID(s, a), (AEGP_LayerStream)b,
                                                   AEGP_LTimeMode_CompTime, &t, 0, &direct, &type);
    /* For a real layer, the value is read again through a new stream. err becomes 999 when that
       read succeeds but names another stream or its bytes differ from the direct read. */
    if (a != 0) {
      SLOT(s->stream, 4, NewLayerStreamFn)(0, LayerByID(s, a), (AEGP_LayerStream)b, &stream);
      err = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &v);
      if (err == 0 && (v.streamH != stream || memcmp(&v.val, &direct, sizeof direct) != 0)) err = 999;
      SLOT(s->stream, 8, DisposeStreamFn)(stream);
    } else {
      /* With no layer, no stream is made, and the log shows the direct read's value. */
      err = 0;
      v.val = direct;
    }
    LogStreamValue("lget", err, &v, err2, type);
  } else if (strcmp(word, "lset") == 0) {
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 v;
    sscanf(request, "%ld %ld %lf %lf %lf", &a, &b, &x, &y, &z);
    /* Only x, y and z are set; the rest of the value stays zeroed. */
    memset(&v, 0, sizeof v);
    SLOT(s->stream, 4, NewLayerStreamFn)(0, LayerByID(s, a), (AEGP_LayerStream)b, &stream);
    v.streamH = stream;
    v.val.three_d.x = x;
    v.val.three_d.y = y;
    v.val.three_d.z = z;
    Log("lset err=%d", (int)SLOT(s->stream, 16, SetValueFn)(0, stream, &v));
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "eget") == 0 || strcmp(word, "eset") == 0) {
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 v;
    /* The second letter is 's' only in "eset". */
    const int set = word[1] == 's';
    A_Time t;
    A_Err err;
    sscanf(request, "%ld %lf %lf %lf %lf", &a, &x, &y, &z, &w);
    /* Effect parameters are read at the effect's current time on its own time scale. */
    t.value = in->current_time;
    t.scale = in->time_scale;
    memset(&v, 0, sizeof v);
    SLOT(s->stream, 6, NewEffectStreamFn)(0, in->effect_ref, (PF_ParamIndex)a, &stream);
    if (set) {
      v.streamH = stream;
      v.val.four_d[0] = x;
      v.val.four_d[1] = y;
      v.val.four_d[2] = z;
      v.val.four_d[3] = w;
      Log("eset err=%d", (int)SLOT(s->stream, 16, SetValueFn)(0, stream, &v));
    } else {
      err = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &v);
      /* The dispose result is logged as read=. */
      LogStreamValue("eget", err, &v, SLOT(s->stream, 15, DisposeValueFn)(&v), 0);
    }
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "edispose") == 0) {
    /* Two reads, then three disposes: the last finds nothing to give back. */
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 first, second;
    A_Time t;
    char name[32];
    A_Err e1, e2, e3, e4, e5;
    sscanf(request, "%ld", &a);
    t.value = in->current_time;
    t.scale = in->time_scale;
    SLOT(s->stream, 6, NewEffectStreamFn)(0, in->effect_ref, (PF_ParamIndex)a, &stream);
    e1 = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &first);
    e2 = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &second);
    /* The second read is disposed first, then the first one twice; e5 is the repeat. */
    e3 = SLOT(s->stream, 15, DisposeValueFn)(&second);
    e4 = SLOT(s->stream, 15, DisposeValueFn)(&first);
    e5 = SLOT(s->stream, 15, DisposeValueFn)(&first);
    /* Zeroed so a name the host does not write logs as empty. */
    memset(name, 0, sizeof name);
    /* The name is read through the version 8 slot with the Boolean argument set to 1. */
    SLOT(s->stream8, 9, StreamNameFn)(stream, 1, name);
    Log("edispose %d %d %d %d %d name=%s", (int)e1, (int)e2, (int)e3, (int)e4, (int)e5, name);
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "aget") == 0 || strcmp(word, "aset") == 0 || strcmp(word, "adispose") == 0) {
    /* The arbitrary-data parameter 5: its amount, a new amount, or two
       reads given back first one first. */
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 first, second;
    A_Time t;
    const ProbeValue* v;
    t.value = in->current_time;
    t.scale = in->time_scale;
    memset(&first, 0, sizeof first);
    memset(&second, 0, sizeof second);
    sscanf(request, "%lf", &x);
    /* The parameter index is fixed at 5 here, whatever the request carries. */
    SLOT(s->stream, 6, NewEffectStreamFn)(0, in->effect_ref, 5, &stream);
    /* The second letter picks the case: 's' for aset, 'g' for aget, anything else (adispose) for
       the third. */
    if (word[1] == 's') {
      /* The handle is made for this call and freed as soon as the set returns; the probe keeps no
         reference to it. */
      PF_ArbitraryH mine = NewValue((float)x);
      first.streamH = stream;
      first.val.arbH = (AEGP_ArbBlockVal)mine;
      Log("aset err=%d", (int)SLOT(s->stream, 16, SetValueFn)(0, stream, &first));
      FreeValue(mine);
    } else if (word[1] == 'g') {
      const A_Err err = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &first);
      v = ValueOf((PF_ArbitraryH)first.val.arbH);
      /* -1.000 is logged when ValueOf gives NULL. */
      Log("aget err=%d amount=%.3f", (int)err, v != NULL ? v->amount : -1.0);
      SLOT(s->stream, 15, DisposeValueFn)(&first);
    } else {
      A_Err e1, e2;
      SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &first);
      SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &second);
      e1 = SLOT(s->stream, 15, DisposeValueFn)(&first);
      /* The second value is still the plug-in's. */
      v = ValueOf((PF_ArbitraryH)second.val.arbH);
      Log("adispose first=%d second-still=%.3f", (int)e1, v != NULL ? v->amount : -1.0);
      e2 = SLOT(s->stream, 15, DisposeValueFn)(&second);
      Log("adispose second=%d", (int)e2);
    }
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "oget") == 0 || strcmp(word, "oset") == 0) {
    /* The older value forms of version 7: parameter, then a value. */
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue v;
    A_Time t = {0, 1};
    sscanf(request, "%ld %lf", &a, &x);
    memset(&v, 0, sizeof v);
    SLOT(s->stream7, 6, NewEffectStreamFn)(0, in->effect_ref, (PF_ParamIndex)a, &stream);
    if (word[1] == 's') {
      v.streamH = stream;
      /* Parameter 6 is set through layer_id, with x truncated to an ID; every other parameter is
         set through one_d. For example, "oset 6 2" sets layer ID 2. */
      if (a == 6) {
        v.val.layer_id = (AEGP_LayerIDVal)x;
      } else {
        v.val.one_d = x;
      }
      Log("oset err=%d", (int)SLOT(s->stream7, 16, OldSetValueFn)(0, stream, &v));
    } else {
      const A_Err err = SLOT(s->stream7, 14, OldNewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &v);
      /* same=1 when the value's streamH is the stream it was read from. */
      Log("oget err=%d same=%d one=%.4f layer=%u", (int)err, v.streamH == stream, v.val.one_d,
          (unsigned)v.val.layer_id);
      /* The older value is cast to the newer type to go through the same dispose slot. */
      SLOT(s->stream7, 15, DisposeValueFn)((AEGP_StreamValue2*)&v);
    }
    SLOT(s->stream7, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "mask") == 0) {
    /* The kept mask's outline stream, in the newer and the older form. */
    AEGP_StreamRefH stream = NULL;
    AEGP_StreamValue2 v;
    AEGP_StreamValue old;
    A_Time t = {0, 1000};
    A_Err made, e1, e2;
    memset(&v, 0, sizeof v);
    memset(&old, 0, sizeof old);
    /* g_keptMask is whatever mask was handed over before this request. */
    made = SLOT(s->stream, 7, NewMaskStreamFn)(0, g_keptMask, AEGP_MaskStream_OUTLINE, &stream);
    e1 = SLOT(s->stream, 14, NewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &v);
    e2 = SLOT(s->stream7, 14, OldNewValueFn)(0, stream, AEGP_LTimeMode_CompTime, &t, 0, &old);
    /* same=1 when both value forms give the same outline handle. */
    Log("mask made=%d new=%d outline=%d old=%d outline=%d same=%d", (int)made, (int)e1, v.val.mask != NULL, (int)e2,
        old.val.mask != NULL, v.val.mask == old.val.mask);
    SLOT(s->stream, 8, DisposeStreamFn)(stream);
  } else if (strcmp(word, "keep") == 0) {
    sscanf(request, "%ld", &a);
    /* The stream is stored in g_keptStream and not disposed here; a later "kept" request reads and
       disposes it. */
    SLOT(s->stream, 6, NewEffectStreamFn)(0, in->effect_ref, (PF_ParamIndex)a, &g_keptStream);
    Log("keep done");
  } else if (strcmp(word, "kept") == 0) {
    AEGP_StreamValue2 v;
    A_Time t;
    A_Err err;
    t.value = in->current_time;
    t.scale = in->time_scale;
    memset(&v, 0, sizeof v);
    err = SLOT(s->stream, 14, NewValueFn)(0, g_keptStream, AEGP_LTimeMode_CompTime, &t, 0, &v);
    LogStreamValue("kept", err, &v, SLOT(s->stream, 15, DisposeValueFn)(&v), 0);
    /* After disposing, the handle is reset to NULL, so a second "kept" without a new "keep" reads
       through a NULL stream. */
    SLOT(s->stream, 8, DisposeStreamFn)(g_keptStream);
    g_keptStream = NULL;
  } else if (strcmp(word, "matchname") == 0) {
    /* A buffer of 60 'x': what the host leaves of it shows. */
    const AEGP_EffectSuite4* effects = NULL;
    /* Sixty 'x' and a terminator, so strlen stays at most 60 unless the host writes past byte 60. */
    char name[61];
    /* 99 stays when the Effect suite cannot be acquired. */
    A_Err err = 99;
    memset(name, 'x', 60);
    name[60] = 0;
    sscanf(request, "%ld", &a);
    if (in->pica_basicP->AcquireSuite(kAEGPEffectSuite, 4, (const void**)&effects) == 0 && effects != NULL) {
      err = SLOT(effects, 15, MatchNameFn)((A_long)a, name);
      in->pica_basicP->ReleaseSuite(kAEGPEffectSuite, 4);
    }
    Log("matchname %ld err=%d length=%d name=%s", a, (int)err, (int)strlen(name), name);
  } else if (strcmp(word, "items") == 0) {
    const AEGP_ItemSuite14* items = NULL;
    AEGP_ItemH item = NULL;
    int count = 0;
    if (in->pica_basicP->AcquireSuite(kAEGPItemSuite, 14, (const void**)&items) != 0 || items == NULL) {
      Log("items missing");
      return;
    }
    /* The item list is walked from slot 1's first item by slot 2's next item, with a NULL project
       handle. */
    SLOT(items, 1, FirstItemFn)(NULL, &item);
    /* The count cap of 100 ends the walk even if the next item never comes back NULL. */
    while (item != NULL && count < 100) {
      /* The -1 sentinels, and the -1/0 duration, show which outputs the host filled. */
      A_long type = -1, id = 0, w = -1, h = -1;
      A_Time d = {-1, 0};
      AEGP_ItemH next = NULL;
      SLOT(items, 6, ItemLongFn)(item, &type);
      SLOT(items, 10, ItemLongFn)(item, &id);
      SLOT(items, 15, ItemTimeFn)(item, &d);
      SLOT(items, 17, ItemSizeFn)(item, &w, &h);
      Log("item %d type=%d size=%dx%d duration=%d/%u", count, (int)type, (int)w, (int)h, (int)d.value,
          (unsigned)d.scale);
      SLOT(items, 2, NextItemFn)(NULL, item, &next);
      item = next;
      ++count;
    }
    Log("items %d", count);
    in->pica_basicP->ReleaseSuite(kAEGPItemSuite, 14);
  } else {
    /* Unmatched words are logged, not dropped. */
    Log("unknown %s", word);
  }
}

/* Acquires the five suites, finds the effect's layer and its composition, then runs each
   ';'-separated request in order and releases the suites at the end. The PF Interface suite stays
   acquired through all requests, while host requests that need it acquire it again. */
void RunRequests(PF_InData* in, const char* requests) {
  Suites s;
  const AEGP_PFInterfaceSuite1* pf = NULL;
  AEGP_LayerH own = NULL;
  const SPBasicSuite* basic = in->pica_basicP;
  const char* line = requests;
  memset(&s, 0, sizeof s);
  /* If any of the five acquisitions fails, only "suites missing" is logged and no request runs. */
  if (basic->AcquireSuite(kAEGPLayerSuite, 14, (const void**)&s.layer) != 0 ||
      basic->AcquireSuite(kAEGPStreamSuite, 10, (const void**)&s.stream) != 0 ||
      basic->AcquireSuite(kAEGPStreamSuite, 8, (const void**)&s.stream8) != 0 ||
      basic->AcquireSuite(kAEGPStreamSuite, 7, (const void**)&s.stream7) != 0 ||
      basic->AcquireSuite(kAEGPPFInterfaceSuite, 1, (const void**)&pf) != 0) {
    Log("suites missing");
    return;
  }
  /* The named member is cast to the published signature from the header. A missing effect layer or
     composition stops every request. */
  if (((GetEffectLayerFn)(void (*)(void))pf->AEGP_GetEffectLayer)(in->effect_ref, &own) != 0 ||
      SLOT(s.layer, 7, LayerCompFn)(own, &s.comp) != 0) {
    Log("no composition");
    return;
  }
  /* Requests are separated by ';'. */
  while (line != NULL && *line != 0) {
    char request[256];
    const char* end = strchr(line, ';');
    /* Without a ';', the request runs to the end of the text. */
    size_t length = end != NULL ? (size_t)(end - line) : strlen(line);
    /* A request longer than 255 characters is cut to 255, but the next request still starts after
       the ';', since line advances from end and not from the copy. */
    if (length >= sizeof request) length = sizeof request - 1;
    memcpy(request, line, length);
    request[length] = 0;
    RunRequest(in, &s, request);
    /* A trailing ';' ends the loop on the empty rest, and ";;" gives an empty request that
       RunRequest ignores. */
    line = end != NULL ? end + 1 : NULL;
  }
  basic->ReleaseSuite(kAEGPLayerSuite, 14);
  basic->ReleaseSuite(kAEGPStreamSuite, 10);
  basic->ReleaseSuite(kAEGPStreamSuite, 8);
  basic->ReleaseSuite(kAEGPStreamSuite, 7);
  basic->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
}
