/* Layer Report: an After Effects-style effect that, when it is put on a
   layer (the host's parent-layer notification), prints its composition
   (frame rate, work area, the project's items) and what the AEGP Layer
   suite answers for every layer of that composition: ID, name, in point and
   duration, flags, object type, parent and layer-to-world matrix at the
   composition's start, then the match names of the layer's effects and the
   keyframe counts of its transform streams, a light's type and the vertex
   counts of the layer's masks. It also names the project and counts its
   own reports in persistent data, so the count goes on from run to run.
   It renders its input unchanged. */
#include <stdio.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

/* The published signatures of the functions the report calls. */
typedef A_Err (*GetEffectLayerFn)(PF_ProgPtr, AEGP_LayerH*);
/* Each typedef must match its suite slot in argument count and order, because the macros below
   cast a slot through void (*)(void), and that cast stops the compiler from checking the call. */
typedef A_Err (*LayerCompFn)(AEGP_LayerH, AEGP_CompH*);
typedef A_Err (*CompNumLayersFn)(AEGP_CompH, A_long*);
typedef A_Err (*CompLayerByIndexFn)(AEGP_CompH, A_long, AEGP_LayerH*);
typedef A_Err (*LayerNameFn)(AEGP_LayerH, A_char*, A_char*);
typedef A_Err (*LayerFlagsFn)(AEGP_LayerH, AEGP_LayerFlags*);
typedef A_Err (*LayerTimeFn)(AEGP_LayerH, AEGP_LTimeMode, A_Time*);
typedef A_Err (*ObjectTypeFn)(AEGP_LayerH, AEGP_ObjectType*);
typedef A_Err (*LayerIDFn)(AEGP_LayerH, AEGP_LayerIDVal*);
typedef A_Err (*XformFn)(AEGP_LayerH, const A_Time*, A_Matrix4*);
typedef A_Err (*LayerParentFn)(AEGP_LayerH, AEGP_LayerH*);
typedef A_Err (*CompRateFn)(AEGP_CompH, A_FpLong*);
typedef A_Err (*CompTimeFn)(AEGP_CompH, A_Time*);
/* The first argument takes a project; ReportComposition passes NULL here and in the next-item
   call. */
typedef A_Err (*FirstItemFn)(void*, AEGP_ItemH*);
typedef A_Err (*NextItemFn)(void*, AEGP_ItemH, AEGP_ItemH*);
typedef A_Err (*ItemLongFn)(AEGP_ItemH, A_long*);
typedef A_Err (*ItemSizeFn)(AEGP_ItemH, A_long*, A_long*);
typedef A_Err (*NumEffectsFn)(AEGP_LayerH, A_long*);
/* The report passes 0 as the plug-in ID here and in every stream call. */
typedef A_Err (*EffectByIndexFn)(AEGP_PluginID, AEGP_LayerH, A_long, AEGP_EffectRefH*);
typedef A_Err (*InstalledKeyFn)(AEGP_EffectRefH, A_long*);
typedef A_Err (*MatchNameFn)(A_long, A_char*);
typedef A_Err (*LayerStreamFn)(AEGP_PluginID, AEGP_LayerH, AEGP_LayerStream, AEGP_StreamRefH*);
typedef A_Err (*DisposeStreamFn)(AEGP_StreamRefH);
typedef A_Err (*NumKeysFn)(AEGP_StreamRefH, A_long*);
typedef A_Err (*LightTypeFn)(AEGP_LayerH, AEGP_LightType*);
typedef A_Err (*NumMasksFn)(AEGP_LayerH, A_long*);
typedef A_Err (*MaskByIndexFn)(AEGP_LayerH, A_long, AEGP_MaskRefH*);
typedef A_Err (*DisposeMaskFn)(AEGP_MaskRefH);
typedef A_Err (*MaskStreamFn)(AEGP_PluginID, AEGP_MaskRefH, AEGP_MaskStream, AEGP_StreamRefH*);
typedef A_Err (*StreamValueFn)(AEGP_PluginID, AEGP_StreamRefH, AEGP_LTimeMode, const A_Time*, A_Boolean,
                               AEGP_StreamValue2*);
typedef A_Err (*DisposeValueFn)(AEGP_StreamValue2*);
typedef A_Err (*OutlineOpenFn)(AEGP_MaskOutlineValH, A_Boolean*);
typedef A_Err (*OutlineCountFn)(AEGP_MaskOutlineValH, A_long*);
typedef A_Err (*ProjectByIndexFn)(A_long, void**);
typedef A_Err (*ProjectNameFn)(void*, A_char*);
typedef A_Err (*BlobFn)(void**);
/* GetLongFn takes the blob, a section, a key, a value to fall back on and where to write the
   result; CountRun falls back on 0, so with no stored count the first run prints 1. */
typedef A_Err (*GetLongFn)(void*, const A_char*, const A_char*, A_long, A_long*);
typedef A_Err (*SetLongFn)(void*, const A_char*, const A_char*, A_long);

/* Slot N (from 1) of version 11 of the Layer suite. */
#define LAYER(n, type) ((type)(void (*)(void))layers->slot[(n)-1])
/* Slot N (from 1) of another suite. */
#define SLOT(suite, n, type) ((type)(void (*)(void))(suite)->slot[(n)-1])

/* The type comes from the item suite's sixth slot; any value besides the two matched here prints
   as "none". */
static const char* ItemTypeName(A_long type) {
  switch (type) {
    case 2: return "composition";
    case 4: return "footage";
    default: return "none";
  }
}

/* This report's number, counted in persistent data: one more than the
   last run's. */
static void CountRun(PF_InData* in) {
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_PersistentDataSuite3* data = NULL;
  void* blob = NULL;
  A_long runs = 0;
  /* Without the persistent data suite, no run number is printed at all. */
  if (basic->AcquireSuite(kAEGPPersistentDataSuite, 3, (const void**)&data) != 0) return;
  /* The count is raised and printed only when both the blob and the read succeed. If the write
     then fails, the number still prints, marked "not kept": with 3 stored, this run prints 4 and
     so does the next. */
  if (((BlobFn)(void (*)(void))data->AEGP_GetApplicationBlob)(&blob) == 0 &&
      ((GetLongFn)(void (*)(void))data->AEGP_GetLong)(blob, "Layer Report", "runs", 0, &runs) == 0) {
    ++runs;
    if (((SetLongFn)(void (*)(void))data->AEGP_SetLong)(blob, "Layer Report", "runs", runs) == 0)
      printf("Layer Report run %d\n", (int)runs);
    else
      printf("Layer Report run %d (not kept)\n", (int)runs);
  }
  /* Reached only after a successful acquire, so every acquire is matched by one release. */
  basic->ReleaseSuite(kAEGPPersistentDataSuite, 3);
}

/* The project's name. */
static void ReportProject(PF_InData* in) {
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_ProjSuite9* projects = NULL;
  void* project = NULL;
  char name[48] = "";
  if (basic->AcquireSuite(kAEGPProjSuite, 9, (const void**)&projects) != 0) return;
  /* Only project index 0 is asked for, and the name prints only when both calls succeed. */
  if (((ProjectByIndexFn)(void (*)(void))projects->AEGP_GetProjectByIndex)(0, &project) == 0 &&
      ((ProjectNameFn)(void (*)(void))projects->AEGP_GetProjectName)(project, name) == 0)
    printf("Project: %s\n", name);
  basic->ReleaseSuite(kAEGPProjSuite, 9);
}

/* The composition: frame rate, work area and the project's items. */
static void ReportComposition(PF_InData* in, AEGP_CompH comp) {
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_CompSuite11* comps = NULL;
  const AEGP_ItemSuite14* items = NULL;
  if (basic->AcquireSuite(kAEGPCompSuite, 11, (const void**)&comps) == 0) {
    A_FpLong rate = 0;
    /* Both times start as 0/1, so a failing call prints a readable zero time instead of garbage. */
    A_Time start = {0, 1}, duration = {0, 1};
    /* The return codes of these three calls are ignored; a value a failing call leaves untouched
       prints as its starting zero. */
    SLOT(comps, 8, CompRateFn)(comp, &rate);
    SLOT(comps, 12, CompTimeFn)(comp, &start);
    SLOT(comps, 13, CompTimeFn)(comp, &duration);
    printf("Composition: %g fps, work area from %d/%u for %d/%u\n", rate, (int)start.value, (unsigned)start.scale,
           (int)duration.value, (unsigned)duration.scale);
    basic->ReleaseSuite(kAEGPCompSuite, 11);
  }
  if (basic->AcquireSuite(kAEGPItemSuite, 14, (const void**)&items) == 0) {
    AEGP_ItemH item = NULL;
    int n = 0;
    SLOT(items, 1, FirstItemFn)(NULL, &item);
    /* The walk stops at a NULL item or after 1000 items, whichever comes first, so a chain that
       never ends cannot hang the report. */
    while (item != NULL && n < 1000) {
      A_long type = 0, w = 0, h = 0;
      /* next starts as NULL, so a failing next-item call ends the loop instead of repeating the
         same item. */
      AEGP_ItemH next = NULL;
      SLOT(items, 6, ItemLongFn)(item, &type);
      SLOT(items, 17, ItemSizeFn)(item, &w, &h);
      /* n is pre-incremented, so items are numbered from 1. */
      printf("  item %d: %s, %d x %d\n", ++n, ItemTypeName(type), (int)w, (int)h);
      SLOT(items, 2, NextItemFn)(NULL, item, &next);
      item = next;
    }
    basic->ReleaseSuite(kAEGPItemSuite, 14);
  }
}

/* A layer's effects by match name and its transform streams' key counts. */
static void ReportEffectsAndKeys(PF_InData* in, AEGP_LayerH layer) {
  /* Labels for the stream values 0 to 4 that the key loop asks for, indexed by the same counter s. */
  static const char* const kStreams[] = {"anchor", "position", "scale", "rotation", "opacity"};
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_EffectSuite4* effects = NULL;
  const AEGP_StreamSuite10* streams = NULL;
  const AEGP_KeyframeSuite4* keys = NULL;
  int s;
  if (basic->AcquireSuite(kAEGPEffectSuite, 4, (const void**)&effects) == 0) {
    A_long count = 0, i;
    /* If the count call fails, count stays 0 and the line reads "effects: none". */
    SLOT(effects, 1, NumEffectsFn)(layer, &count);
    printf("      effects:");
    if (count == 0) printf(" none");
    for (i = 0; i < count; ++i) {
      AEGP_EffectRefH effect = NULL;
      A_long key = 0;
      char name[48] = "?";
      /* The match name is fetched only when both the effect reference and its installed key are
         found; otherwise the "?" placed in name prints. */
      if (SLOT(effects, 2, EffectByIndexFn)(0, layer, i, &effect) == 0 &&
          SLOT(effects, 3, InstalledKeyFn)(effect, &key) == 0)
        SLOT(effects, 15, MatchNameFn)(key, name);
      /* Every name after the first is preceded by a comma, giving for example " A, B". */
      printf("%s %s", i == 0 ? "" : ",", name);
    }
    printf("\n");
    basic->ReleaseSuite(kAEGPEffectSuite, 4);
  }
  /* Without the stream suite, the key counts are left out; the effects line is already finished
     with its newline. */
  if (basic->AcquireSuite(kAEGPStreamSuite, 10, (const void**)&streams) != 0) return;
  if (basic->AcquireSuite(kAEGPKeyframeSuite, 4, (const void**)&keys) == 0) {
    printf("      keyframes:");
    for (s = 0; s < 5; ++s) {
      AEGP_StreamRefH stream = NULL;
      A_long count = 0;
      /* A stream that cannot be fetched is skipped with no entry. Because the separator tests s ==
         0, a failed anchor makes the line start ", position". */
      if (SLOT(streams, 4, LayerStreamFn)(0, layer, (AEGP_LayerStream)s, &stream) != 0) continue;
      ((NumKeysFn)(void (*)(void))keys->AEGP_GetStreamNumKFs)(stream, &count);
      /* Each stream is disposed once its keys are counted, before the next one is fetched. */
      SLOT(streams, 8, DisposeStreamFn)(stream);
      printf("%s %s %d", s == 0 ? "" : ",", kStreams[s], (int)count);
    }
    printf("\n");
    basic->ReleaseSuite(kAEGPKeyframeSuite, 4);
  }
  basic->ReleaseSuite(kAEGPStreamSuite, 10);
}

/* AEGP_LightType_NONE and any unmatched value both print as "none". */
static const char* LightTypeName(AEGP_LightType type) {
  switch (type) {
    case AEGP_LightType_PARALLEL: return "parallel";
    case AEGP_LightType_SPOT: return "spot";
    case AEGP_LightType_POINT: return "point";
    case AEGP_LightType_AMBIENT: return "ambient";
    default: return "none";
  }
}

/* A light's type. */
static void ReportLight(PF_InData* in, AEGP_LayerH layer) {
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_LightSuite2* lights = NULL;
  AEGP_LightType type = AEGP_LightType_NONE;
  if (basic->AcquireSuite(kAEGPLightSuite, 2, (const void**)&lights) != 0) return;
  /* The light line is printed only when the type call succeeds. */
  if (((LightTypeFn)(void (*)(void))lights->AEGP_GetLightType)(layer, &type) == 0)
    printf("      light: %s\n", LightTypeName(type));
  basic->ReleaseSuite(kAEGPLightSuite, 2);
}

/* The vertices of one mask's outline at the composition's start, or -1. */
static int MaskVertices(const AEGP_StreamSuite10* streams, const AEGP_MaskOutlineSuite5* outlines,
                        AEGP_MaskRefH mask, A_Boolean* open) {
  /* Time 0 at scale 1, read in comp-time mode, is the composition's start. */
  const A_Time start = {0, 1};
  AEGP_StreamRefH stream = NULL;
  AEGP_StreamValue2 value;
  /* Starts at -1, so any failure below returns -1 unless a later step overwrites it. */
  A_long count = -1;
  memset(&value, 0, sizeof value);
  /* With no outline stream there is nothing to dispose, so it returns at once. */
  if (SLOT(streams, 7, MaskStreamFn)(0, mask, AEGP_MaskStream_OUTLINE, &stream) != 0) return -1;
  if (SLOT(streams, 14, StreamValueFn)(0, stream, AEGP_LTimeMode_CompTime, &start, 0, &value) == 0) {
    /* If either outline call fails, the result is -1, even when the segment count was already
       written. */
    if (((OutlineCountFn)(void (*)(void))outlines->AEGP_GetMaskOutlineNumSegments)(value.val.mask, &count) != 0 ||
        ((OutlineOpenFn)(void (*)(void))outlines->AEGP_IsMaskOutlineOpen)(value.val.mask, open) != 0)
      count = -1;
    /* The value is disposed only on the path where it was fetched. */
    SLOT(streams, 15, DisposeValueFn)(&value);
  }
  /* Every path that got a stream disposes it exactly once before returning. */
  SLOT(streams, 8, DisposeStreamFn)(stream);
  return (int)count;
}

/* The layer's masks with their vertex counts, when it has any. */
static void ReportMasks(PF_InData* in, AEGP_LayerH layer) {
  const SPBasicSuite* basic = in->pica_basicP;
  const AEGP_LayerMaskSuite6* masks = NULL;
  const AEGP_MaskOutlineSuite5* outlines = NULL;
  const AEGP_StreamSuite10* streams = NULL;
  A_long count = 0, i;
  /* The three suites are acquired nested and released in reverse order, each only when its acquire
     succeeded. */
  if (basic->AcquireSuite(kAEGPLayerMaskSuite, 6, (const void**)&masks) != 0) return;
  if (basic->AcquireSuite(kAEGPMaskOutlineSuite, 5, (const void**)&outlines) == 0) {
    if (basic->AcquireSuite(kAEGPStreamSuite, 10, (const void**)&streams) == 0) {
      /* A layer with no masks, or whose mask count fails, prints no masks line at all. */
      if (((NumMasksFn)(void (*)(void))masks->AEGP_GetLayerNumMasks)(layer, &count) == 0 && count > 0) {
        printf("      masks:");
        for (i = 0; i < count; ++i) {
          AEGP_MaskRefH mask = NULL;
          A_Boolean open = 0;
          /* Stays -1 when the mask lookup fails, which prints as "?". */
          int vertices = -1;
          if (((MaskByIndexFn)(void (*)(void))masks->AEGP_GetLayerMaskByIndex)(layer, i, &mask) == 0) {
            /* The mask is disposed right after its outline has been read. */
            vertices = MaskVertices(streams, outlines, mask, &open);
            ((DisposeMaskFn)(void (*)(void))masks->AEGP_DisposeMask)(mask);
          }
          if (vertices < 0)
            printf("%s ?", i == 0 ? "" : ",");
          else
            printf("%s %d vertices (%s)", i == 0 ? "" : ",", vertices, open ? "open" : "closed");
        }
        printf("\n");
      }
      basic->ReleaseSuite(kAEGPStreamSuite, 10);
    }
    basic->ReleaseSuite(kAEGPMaskOutlineSuite, 5);
  }
  basic->ReleaseSuite(kAEGPLayerMaskSuite, 6);
}

static const char* TypeName(AEGP_ObjectType type) {
  switch (type) {
    case AEGP_ObjectType_AV: return "AV";
    case AEGP_ObjectType_LIGHT: return "light";
    case AEGP_ObjectType_CAMERA: return "camera";
    case AEGP_ObjectType_TEXT: return "text";
    /* A layer whose type call fails keeps its starting AEGP_ObjectType_NONE and prints as "null". */
    case AEGP_ObjectType_NONE: return "null";
    default: return "other";
  }
}

static void Report(PF_InData* in) {
  const AEGP_PFInterfaceSuite1* pf = NULL;
  const AEGP_LayerSuite11* layers = NULL;
  AEGP_LayerH own = NULL;
  AEGP_CompH comp = NULL;
  A_long count = 0, i;
  /* Each early return leaves no suite acquired: the interface suite is released if the layer suite
     cannot be had. */
  if (in->pica_basicP->AcquireSuite(kAEGPPFInterfaceSuite, 1, (const void**)&pf) != 0) return;
  if (in->pica_basicP->AcquireSuite(kAEGPLayerSuite, 11, (const void**)&layers) != 0) {
    in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
    return;
  }
  /* The chain runs left to right: the effect's own layer, then its composition, then the layer
     count. If any step fails, nothing is printed, not even the run count. */
  if (((GetEffectLayerFn)(void (*)(void))pf->AEGP_GetEffectLayer)(in->effect_ref, &own) == 0 &&
      LAYER(7, LayerCompFn)(own, &comp) == 0 && LAYER(1, CompNumLayersFn)(comp, &count) == 0) {
    /* Runs are counted only for reports that get past the chain above. */
    CountRun(in);
    ReportProject(in);
    ReportComposition(in, comp);
    printf("Layer Report: %d layers\n", (int)count);
    for (i = 0; i < count; ++i) {
      AEGP_LayerH layer = NULL, parent = NULL;
      AEGP_LayerIDVal id = 0, parentID = 0;
      /* The name goes into this 32-byte buffer; NULL is passed for the second name argument. */
      char name[32] = "";
      A_Time inPoint = {0, 1}, duration = {0, 1};
      const A_Time start = {0, 1};
      AEGP_LayerFlags flags = 0;
      AEGP_ObjectType type = AEGP_ObjectType_NONE;
      A_Matrix4 m;
      int r;
      /* A layer that cannot be fetched is skipped without a line. */
      if (LAYER(2, CompLayerByIndexFn)(comp, i, &layer) != 0) continue;
      /* The return codes of these six calls are ignored; a failed call leaves the zero or empty
         value it started with. */
      LAYER(38, LayerIDFn)(layer, &id);
      LAYER(8, LayerNameFn)(layer, name, NULL);
      LAYER(16, LayerTimeFn)(layer, AEGP_LTimeMode_CompTime, &inPoint);
      LAYER(17, LayerTimeFn)(layer, AEGP_LTimeMode_CompTime, &duration);
      LAYER(11, LayerFlagsFn)(layer, &flags);
      LAYER(29, ObjectTypeFn)(layer, &type);
      /* parentID stays 0 for a layer without a parent or when the lookup fails, so "parent 0"
         covers both cases. */
      if (LAYER(42, LayerParentFn)(layer, &parent) == 0 && parent != NULL) LAYER(38, LayerIDFn)(parent, &parentID);
      printf("  %u %s: %s, in %d/%u, duration %d/%u, flags 0x%x, parent %u\n", (unsigned)id, name, TypeName(type),
             (int)inPoint.value, (unsigned)inPoint.scale, (int)duration.value, (unsigned)duration.scale,
             (unsigned)flags, (unsigned)parentID);
      memset(&m, 0, sizeof m);
      /* The four matrix rows print only when the transform call succeeds; the first row carries
         the "to world" label. */
      if (LAYER(39, XformFn)(layer, &start, &m) == 0)
        for (r = 0; r < 4; ++r)
          printf("      %s[%9.3f %9.3f %9.3f %9.3f]\n", r == 0 ? "to world " : "         ", m.mat[r][0],
                 m.mat[r][1], m.mat[r][2], m.mat[r][3]);
      /* Only layers whose object type is a light get a light line. */
      if (type == AEGP_ObjectType_LIGHT) ReportLight(in, layer);
      /* Masks print before effects and key counts, so each layer's block keeps this order. */
      ReportMasks(in, layer);
      ReportEffectsAndKeys(in, layer);
    }
    /* Flushes stdout so the report appears even when output is buffered. */
    fflush(stdout);
  }
  /* Released in the reverse order of their acquisition. */
  in->pica_basicP->ReleaseSuite(kAEGPLayerSuite, 11);
  in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
}

static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  PF_Err err;
  memset(&result, 0, sizeof result);
  /* The input is checked out at the render's time. Index and ID are both 0, the input layer. */
  err = extra->cb->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request, in->current_time,
                                  in->time_step, in->time_scale, &result);
  if (err != PF_Err_NONE) return err;
  /* The result rectangles are the input's, and no pre-render data is set, so SmartRender works
     from the input world alone. */
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  return PF_Err_NONE;
}

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  A_long y;
  PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  /* Copies only as many rows as both worlds have. */
  for (y = 0; y < input->height && y < output->height; ++y) {
    /* Copying the smaller of the two row strides keeps each memcpy inside both rows; where the
       output's stride is larger, its trailing bytes keep whatever they held. */
    const A_long bytes = input->rowbytes < output->rowbytes ? input->rowbytes : output->rowbytes;
    memcpy((char*)output->data + (size_t)y * (size_t)output->rowbytes,
           (const char*)input->data + (size_t)y * (size_t)input->rowbytes, (size_t)bytes);
  }
  /* The input's pixels are checked in after the copy; its error, if any, is what the effect
     returns. */
  return extra->cb->checkin_layer_pixels(in->effect_ref, 0);
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  (void)params;
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      /* Only smart render is declared; no colour-depth flags are set. */
      out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
      /* One parameter: the input layer alone. */
      out->num_params = 1;
      return PF_Err_NONE;
    case PF_Cmd_UPDATE_PARAMS_UI:
      /* The host sends it when the effect is put on a layer. */
      Report(in);
      return PF_Err_NONE;
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in, (PF_SmartRenderExtra*)extra);
    default:
      /* Every other command is accepted with no error and no work. */
      return PF_Err_NONE;
  }
}
