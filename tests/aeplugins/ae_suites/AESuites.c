/* A test effect that, during its parameter set-up, asks the host's basic
   suite for suites by name and version and writes each answer and table
   address to the file named by PENDREL_AE_SUITES_LOG, one line per request:
     NAME|VERSION|ANSWER|ADDRESS
   ADDRESS is the table's address, or "kept" when the host left the
   plug-in's pointer as it was. It then calls through a few tables, names
   its Options button "Suites Options", and logs what they answered ("call
   ..." lines). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

/* One suite request: a name, passed exactly as written, and the version asked for. */
typedef struct Request {
  const char* name;
  A_long version;
} Request;

/* Several names repeat with other versions. The last three differ from a listed name only by case
   or a trailing space, or name no suite, so the log shows how the host treats each. */
static const Request kRequests[] = {
    {"AEGP Utility Suite", 13},    {"AEGP Utility Suite", 3},     {"PF AE App Suite", 1},
    {"PF AE App Suite", 6},        {"PF AE App Suite", 2},        {"AEGP PF Interface Suite", 1},
    {"AEGP Stream Suite", 4},      {"AEGP Dynamic Stream Suite", 5}, {"AEGP Effect Suite", 1},
    {"PF Effect Custom UI Suite", 2}, {"DRAWBOT Draw Suite", 1},  {"DRAWBOT Supplier Suite", 1},
    {"DRAWBOT Surface Suite", 1},  {"DRAWBOT Surface Suite", 2},  {"PF Param Utils Suite", 3},
    {"AEGP Layer Suite", 14},      {"AEGP Layer Suite", 6},       {"AEGP Comp Suite", 25},
    {"AEGP Comp Suite", 5},        {"AEGP Camera Suite", 2},      {"AEGP Light Suite", 2},
    {"AEGP Item Suite", 3},        {"PF PointParamSuite", 1},     {"PF AngleParamSuite", 1},
    {"DRAWBOT Path Suite", 1},     {"PF World Suite", 2},         {"PF ColorParamSuite", 1},
    {"PF Effect UI Suite", 1},     {"AEGP Iterate Suite", 1},     {"AEGP Proj Suite", 8},
    {"AEGP Keyframe Suite", 4},    {"AEGP Persistent Data Suite", 3}, {"AEGP Command Suite", 1},
    {"AE Plugin Helper Suite2", 2}, {"PF SamplingFloat Suite", 1}, {"AEGP Footage Suite", 11},
    {"AEGP Layer Mask Suite", 6},  {"AEGP Mask Outline Suite", 5}, {"PF ANSI Suite", 1},
    {"AEGP Text Layer Suite", 1},  {"PF Path Data Suite", 1},     {"PF Path Query Suite", 1},
    {"PF Handle Suite", 2},        {"PF Iterate8 Suite", 1},      {"PF Iterate16 Suite", 1},
    {"PF iterateFloat Suite", 1},  {"PF AE Adv App Suite", 2},    {"PF World Transform Suite", 1},
    {"AEGP KV Suite", 1},          {"AEGP Memory Suite", 1},      {"AEGP Memory Suite", 2},
    {"aegp comp suite", 25},       {"AEGP Comp Suite ", 25},      {"No Such Suite", 1},
};

/* What a refused request must leave in the plug-in's pointer. */
static const char kUntouched = 0;

/* Each request starts with table pointing at kUntouched. After AcquireSuite, an unchanged pointer
   can be told apart from any value the host wrote, including null. The answer is printed as eight
   hex digits. */
static void LogSuites(const SPBasicSuite* basic, FILE* f) {
  size_t i;
  for (i = 0; i < sizeof kRequests / sizeof kRequests[0]; ++i) {
    const void* table = &kUntouched;
    const SPErr answer = basic->AcquireSuite(kRequests[i].name, kRequests[i].version, &table);
    if (table == &kUntouched)
      fprintf(f, "%s|%d|%08x|kept\n", kRequests[i].name, (int)kRequests[i].version, (unsigned)answer);
    else
      fprintf(f, "%s|%d|%08x|%p\n", kRequests[i].name, (int)kRequests[i].version, (unsigned)answer, table);
  }
}

/* Each suite is used only when AcquireSuite returns 0, and each call's own error code is logged.
   Color and distance start at zero, so a call that fills nothing logs zeros. */
static void CallThrough(const SPBasicSuite* basic, PF_ProgPtr effect_ref, FILE* f) {
  const PF_EffectUISuite1* ui = NULL;
  const PFAppSuite1* app = NULL;
  const AEGP_CameraSuite2* camera = NULL;
  const AEGP_CommandSuite1* command = NULL;
  if (basic->AcquireSuite("PF AE App Suite", 1, (const void**)&app) == 0) {
    PF_App_Color color = {0, 0, 0};
    const PF_Err err = app->PF_AppGetColor(1003, &color);
    fprintf(f, "call PF_AppGetColor 1003 %d %04x %04x %04x\n", (int)err, color.red, color.green, color.blue);
  }
  if (basic->AcquireSuite("PF Effect UI Suite", 1, (const void**)&ui) == 0) {
    fprintf(f, "call PF_SetOptionsButtonName %d\n", (int)ui->PF_SetOptionsButtonName(effect_ref, "Suites Options"));
  }
  if (basic->AcquireSuite("AEGP Camera Suite", 2, (const void**)&camera) == 0) {
    A_FpLong distance = 0;
    /* The camera call is made with a null comp handle. */
    const A_Err err = camera->AEGP_GetDefaultCameraDistanceToImagePlane(NULL, &distance);
    fprintf(f, "call AEGP_GetDefaultCameraDistanceToImagePlane %d %.17g\n", (int)err, distance);
  }
  if (basic->AcquireSuite("AEGP Command Suite", 1, (const void**)&command) == 0) {
    /* Both commands run before the line is written, and C leaves the order in which the two
       arguments are evaluated unspecified. */
    fprintf(f, "call AEGP_DoCommand 10314 %d 10315 %d\n", (int)command->AEGP_DoCommand(10314),
            (int)command->AEGP_DoCommand(10315));
  }
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)out_data;
  (void)params;
  (void)output;
  (void)extra;
  /* Only parameter set-up does any work, and every command returns PF_Err_NONE. */
  if (cmd == PF_Cmd_PARAMS_SETUP) {
    const char* path = getenv("PENDREL_AE_SUITES_LOG");
    /* Mode "w" truncates, so the file holds only the latest set-up's lines. With no variable or no
       file, no suite is requested at all. */
    FILE* f = path != NULL ? fopen(path, "w") : NULL;
    if (f != NULL) {
      LogSuites(in_data->pica_basicP, f);
      CallThrough(in_data->pica_basicP, in_data->effect_ref, f);
      fclose(f);
    }
  }
  return PF_Err_NONE;
}
