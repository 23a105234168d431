/* OpenFX plug-ins that answer every action from a script the test hands them
   through exported functions, and log what the host passed in and what it
   preset in the out-arguments, as "ACTION.in.NAME=v1,v2" and
   "ACTION.out.NAME=..." lines after an "action=ACTION" line.

   Script (shared by every plug-in of the binary):
   - RecorderAnswer(action, status): what the action answers ("*" for every
     action but load, describe and the instance life actions); unscripted
     actions answer kOfxStatReplyDefault, create answers kOfxStatOK.
   - RecorderSet(action, text): out-arguments written before answering, as
     "NAME=T:v1,v2;NAME=..." with T one of d (double), i (int), s (string).
   - RecorderProgress(action, mode): during that action, progressStart
     ("Working"), progressUpdate(0.5) logged as "progress.update=STATUS",
     and with mode 1 progressEnd.
   - RecorderReset(): forget the script. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxKelvro.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"

#include "FixtureLog.h"

/* Row of each plug-in in g_plugins. The row picks the context and clips that plug-in describes,
   and RowCount is the number of plug-ins exported. */
enum { RowFilter, RowTemporal, RowGeneral, RowTransition, RowStabilizer, RowCount };

static OfxHost* g_host;
/* Fetched when load runs; every helper below that reads properties relies on load having run
   first. */
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;
/* May stay null after a successful load, since load does not require progress; RunProgress then
   logs the suite as missing. */
static const OfxProgressSuiteV1* g_progress;

/* At most this many distinct action names can be scripted; Entry drops any further ones. */
#define SCRIPT_SIZE 32
/* One row per scripted action name. A status of -1 means no answer is scripted, an empty set means
   no out-arguments, and progress 0 means no progress calls. */
static struct {
  char action[96];
  int status;
  char set[512];
  int progress;
} g_script[SCRIPT_SIZE];
/* Rows at or past this count are stale, and Entry and Find ignore them. */
static int g_scripted;

/* Returns the row for action, creating one with nothing scripted when the name is new. A full
   table gives -1, so the three script setters do nothing for that name. Names longer than 95
   characters are stored cut short. */
static int Entry(const char* action) {
  int i;
  for (i = 0; i < g_scripted; ++i)
    if (strcmp(g_script[i].action, action) == 0) return i;
  if (g_scripted == SCRIPT_SIZE) return -1;
  snprintf(g_script[g_scripted].action, sizeof g_script[0].action, "%s", action);
  g_script[g_scripted].status = -1;
  g_script[g_scripted].set[0] = '\0';
  g_script[g_scripted].progress = 0;
  return g_scripted++;
}

/* Unlike Entry, this only looks a name up, so actions the test never scripted take up no rows when
   Main checks them. */
static int Find(const char* action) {
  int i;
  for (i = 0; i < g_scripted; ++i)
    if (strcmp(g_script[i].action, action) == 0) return i;
  return -1;
}

/* Only resets the count; Entry overwrites and fully reinitialises each old row when it reuses it. */
OfxExport void RecorderReset(void) { g_scripted = 0; }

/* Scripting the same action twice keeps the last status; a negative status leaves the action
   unscripted. */
OfxExport void RecorderAnswer(const char* action, int status) {
  int i = Entry(action);
  if (i >= 0) g_script[i].status = status;
}

/* Replaces any earlier text for the action; text longer than 511 characters is cut short. */
OfxExport void RecorderSet(const char* action, const char* text) {
  int i = Entry(action);
  if (i >= 0) snprintf(g_script[i].set, sizeof g_script[0].set, "%s", text);
}

OfxExport void RecorderProgress(const char* action, int mode) {
  int i = Entry(action);
  if (i >= 0) g_script[i].progress = mode;
}

/* Suffixes appended to each per-clip property stem; together they cover the clips that every row's
   contexts define. */
static const char* const kClipNames[] = {"Source", "Matte", "Output", "SourceFrom", "SourceTo"};

/* Logs one property of `set` when the set holds it. */
static void LogProp(OfxPropertySetHandle set, const char* prefix, const char* name, char type) {
  /* Logs nothing when the set is null or the host does not hold the property, so absent properties
     produce no line at all. */
  int count = 0, i;
  if (set == NULL || g_properties->propGetDimension(set, name, &count) != kOfxStatOK) return;
  Log("%s.%s=", prefix, name);
  for (i = 0; i < count; ++i) {
    double d = 0;
    int n = 0;
    char* s = NULL;
    /* A value the getter refuses leaves an empty slot, e.g. "x=1,,3". */
    if (i > 0) Log(",");
    if (type == 'd' && g_properties->propGetDouble(set, name, i, &d) == kOfxStatOK) Log("%g", d);
    if (type == 'i' && g_properties->propGetInt(set, name, i, &n) == kOfxStatOK) Log("%d", n);
    if (type == 's' && g_properties->propGetString(set, name, i, &s) == kOfxStatOK) Log("%s", s ? s : "(null)");
  }
  Log("\n");
}

/* Builds one name per clip by appending the clip name to the stem, so each clip's variant is
   logged only if the host put it in the set. */
static void LogPerClip(OfxPropertySetHandle set, const char* prefix, const char* stem, char type) {
  char name[128];
  size_t i;
  for (i = 0; i < sizeof kClipNames / sizeof kClipNames[0]; ++i) {
    snprintf(name, sizeof name, "%s%s", stem, kClipNames[i]);
    LogProp(set, prefix, name, type);
  }
}

/* In-arguments are logged under "ACTION.in" and out-arguments under "ACTION.out", each read with
   the type letter given here. Out-values are logged before ApplySet writes anything, so they show
   what the host preset. */
static void LogArguments(const char* action, OfxPropertySetHandle in, OfxPropertySetHandle out) {
  char prefix[128];
  snprintf(prefix, sizeof prefix, "%s.in", action);
  LogProp(in, prefix, kOfxPropTime, 'd');
  LogProp(in, prefix, kOfxImageEffectPropRenderScale, 'd');
  LogProp(in, prefix, kOfxImageEffectPropRegionOfInterest, 'd');
  LogProp(in, prefix, kOfxImageEffectPropFieldToRender, 's');
  LogProp(in, prefix, kOfxImageEffectPropRenderWindow, 'i');
  LogProp(in, prefix, kOfxImageEffectPropFrameRange, 'd');
  LogProp(in, prefix, kOfxPropIsInteractive, 'i');
  LogProp(in, prefix, kOfxImageEffectPropFrameStep, 'd');
  LogProp(in, prefix, kOfxImageEffectPropSequentialRenderStatus, 'i');
  LogProp(in, prefix, kOfxImageEffectPropInteractiveRenderStatus, 'i');
  LogProp(in, prefix, kOfxImageEffectPropOpenGLEnabled, 'i');
  LogProp(in, prefix, kOfxPropType, 's');
  LogProp(in, prefix, kOfxPropName, 's');
  LogProp(in, prefix, kOfxPropChangeReason, 's');
  snprintf(prefix, sizeof prefix, "%s.out", action);
  LogProp(out, prefix, kOfxImageEffectPropRegionOfDefinition, 'd');
  LogPerClip(out, prefix, kOfxImageClipPropRoI_, 'd');
  LogPerClip(out, prefix, kOfxKelvroImageClipPropFrameRange_, 'd');
  LogPerClip(out, prefix, kOfxKelvroImageClipPropComponents_, 's');
  LogPerClip(out, prefix, kOfxKelvroImageClipPropDepth_, 's');
  LogPerClip(out, prefix, kOfxKelvroImageClipPropPAR_, 'd');
  LogProp(out, prefix, kOfxPropName, 's');
  LogProp(out, prefix, kOfxPropTime, 'd');
  LogProp(out, prefix, kOfxImageEffectPropFrameRate, 'd');
  LogProp(out, prefix, kOfxImageClipPropFieldOrder, 's');
  LogProp(out, prefix, kOfxImageEffectPropPreMultiplication, 's');
  LogProp(out, prefix, kOfxImageClipPropContinuousSamples, 'i');
  LogProp(out, prefix, kOfxImageEffectFrameVarying, 'i');
}

/* Logs the instance's project and timing properties under "ACTION.effect"; nothing is logged if
   the host gives no property set for the handle. */
static void LogEffect(const char* action, const void* handle) {
  OfxPropertySetHandle set = NULL;
  char prefix[128];
  if (g_effects->getPropertySet((OfxImageEffectHandle)handle, &set) != kOfxStatOK) return;
  snprintf(prefix, sizeof prefix, "%s.effect", action);
  LogProp(set, prefix, kOfxImageEffectPropProjectSize, 'd');
  LogProp(set, prefix, kOfxImageEffectPropProjectExtent, 'd');
  LogProp(set, prefix, kOfxImageEffectPropProjectOffset, 'd');
  LogProp(set, prefix, kOfxImageEffectPropProjectPixelAspectRatio, 'd');
  LogProp(set, prefix, kOfxImageEffectInstancePropEffectDuration, 'd');
  LogProp(set, prefix, kOfxImageEffectPropFrameRate, 'd');
}

/* Applies "NAME=T:v1,v2;..." to `out`. */
static void ApplySet(OfxPropertySetHandle out, const char* text) {
  /* The text is copied because parsing writes terminators into it; the buffer is the same size as
     the set field. */
  char copy[512];
  char* item = copy;
  if (out == NULL || text[0] == '\0') return;
  snprintf(copy, sizeof copy, "%s", text);
  while (item != NULL && *item != '\0') {
    char* next = strchr(item, ';');
    char* equals;
    char* part;
    char type;
    int index = 0;
    /* Splits off one "NAME=T:values" item; next points past the semicolon, or is null at the last
       item. */
    if (next != NULL) *next++ = '\0';
    equals = strchr(item, '=');
    /* Items that lack a one-letter type followed by a colon after the equals sign are skipped
       silently. */
    if (equals != NULL && equals[1] != '\0' && equals[2] == ':') {
      *equals = '\0';
      type = equals[1];
      part = equals + 3;
      /* Each comma-separated value goes to the next index, so "OfxPropTime=d:3,4" sets index 0 to
         3 and index 1 to 4. An empty value list still sets index 0: to 0 for d and i, to "" for s. */
      while (part != NULL) {
        char* comma = strchr(part, ',');
        OfxStatus status = kOfxStatOK;
        if (comma != NULL) *comma++ = '\0';
        /* An unknown type letter leaves status OK and sets nothing. */
        if (type == 'd') status = g_properties->propSetDouble(out, item, index, strtod(part, NULL));
        if (type == 'i') status = g_properties->propSetInt(out, item, index, atoi(part));
        if (type == 's') status = g_properties->propSetString(out, item, index, part);
        /* Only failures are logged, as "set.NAME=STATUS". */
        if (status != kOfxStatOK) Log("set.%s=%d\n", item, status);
        part = comma;
        ++index;
      }
    }
    item = next;
  }
}

/* Load fails unless properties, image effects and parameters are all available; progress is
   fetched but optional. */
static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  g_progress = (const OfxProgressSuiteV1*)g_host->fetchSuite(g_host->host, kOfxProgressSuite, 1);
  return g_properties && g_effects && g_parameters ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

/* Temporal and stabilizer rows describe themselves as filters, and only the temporal row asks for
   temporal clip access. */
static OfxStatus Describe(int row, OfxImageEffectHandle effect) {
  OfxPropertySetHandle p;
  const char* context = row == RowGeneral      ? kOfxImageEffectContextGeneral
                        : row == RowTransition ? kOfxImageEffectContextTransition
                                               : kOfxImageEffectContextFilter;
  if (g_effects->getPropertySet(effect, &p) != kOfxStatOK) return kOfxStatErrUnknown;
  g_properties->propSetString(p, kOfxPropLabel, 0, "Recorder");
  g_properties->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, context);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  g_properties->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthFloat);
  g_properties->propSetInt(p, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
  g_properties->propSetInt(p, kOfxImageEffectPropTemporalClipAccess, 0, row == RowTemporal);
  g_properties->propSetString(p, kOfxImageEffectPropOpenGLRenderSupported, 0, "true");
  /* Names the "low cut" parameter that DescribeInContext defines. */
  g_properties->propSetString(p, kOfxImageEffectPropClipPreferencesSlaveParam, 0, "low cut");
  return kOfxStatOK;
}

/* The clipDefine status is ignored; only a null property set stops the clip properties from being
   set. */
static void DefineClip(OfxImageEffectHandle effect, const char* name, int optional) {
  OfxPropertySetHandle clip = NULL;
  g_effects->clipDefine(effect, name, &clip);
  if (clip == NULL) return;
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  g_properties->propSetInt(clip, kOfxImageClipPropOptional, 0, optional);
}

/* Transition rows get the from and to clips, and other rows the simple source, with the general
   row also getting "Matte". Every row gets the output clip and the two double parameters. */
static OfxStatus DescribeInContext(int row, OfxImageEffectHandle effect) {
  OfxParamSetHandle set;
  if (row == RowTransition) {
    DefineClip(effect, kOfxImageEffectTransitionSourceFromClipName, 0);
    DefineClip(effect, kOfxImageEffectTransitionSourceToClipName, 0);
  } else {
    DefineClip(effect, kOfxImageEffectSimpleSourceClipName, 0);
    if (row == RowGeneral) DefineClip(effect, "Matte", 0);
  }
  DefineClip(effect, kOfxImageEffectOutputClipName, 0);
  if (g_effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatErrUnknown;
  g_parameters->paramDefine(set, kOfxParamTypeDouble, "low cut", NULL);
  g_parameters->paramDefine(set, kOfxParamTypeDouble, "gain", NULL);
  return kOfxStatOK;
}

/* These actions never fall back to the "*" answer, so a wildcard status cannot change loading,
   describing, or instance creation and destruction. */
static int IsLife(const char* action) {
  return strcmp(action, kOfxActionLoad) == 0 || strcmp(action, kOfxActionUnload) == 0 ||
         strcmp(action, kOfxActionDescribe) == 0 || strcmp(action, kOfxImageEffectActionDescribeInContext) == 0 ||
         strcmp(action, kOfxActionCreateInstance) == 0 || strcmp(action, kOfxActionDestroyInstance) == 0;
}

/* Mode 1 also ends the progress; any other non-zero mode leaves it started. Each call's status is
   logged. */
static void RunProgress(const void* handle, int mode) {
  if (g_progress == NULL) {
    Log("progress.suite=missing\n");
    return;
  }
  Log("progress.start=%d\n", g_progress->progressStart((void*)handle, "Working"));
  Log("progress.update=%d\n", g_progress->progressUpdate((void*)handle, 0.5));
  if (mode == 1) Log("progress.end=%d\n", g_progress->progressEnd((void*)handle));
}

static OfxStatus Main(int row, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                      OfxPropertySetHandle outArgs) {
  int own, any;
  OfxStatus status;
  /* An action is logged only when it has a name. Load and both describe actions return before
     their arguments are logged and are never scripted. */
  if (action == NULL) return kOfxStatReplyDefault;
  Log("action=%s\n", action);
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe(row, (OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext(row, (OfxImageEffectHandle)handle);
  LogArguments(action, inArgs, outArgs);
  /* Only the region-of-definition action also logs the instance's properties. */
  if (strcmp(action, kOfxImageEffectActionGetRegionOfDefinition) == 0) LogEffect(action, handle);
  own = Find(action);
  any = IsLife(action) ? -1 : Find("*");
  /* Progress runs before the out-arguments are written and before the status is chosen. */
  if (own >= 0 && g_script[own].progress != 0) RunProgress(handle, g_script[own].progress);
  if (own >= 0) ApplySet(outArgs, g_script[own].set);
  /* An action's own status wins over "*". For example, with "*" scripted to status A and render to
     status B, render answers B and every other non-life action answers A. */
  if (own >= 0 && g_script[own].status >= 0) {
    status = g_script[own].status;
  } else if (any >= 0 && g_script[any].status >= 0) {
    status = g_script[any].status;
  } else {
    /* Without any script, create instance answers OK and every other action gets the default
       reply. */
    status = strcmp(action, kOfxActionCreateInstance) == 0 ? kOfxStatOK : kOfxStatReplyDefault;
  }
  return status;
}

/* Every plug-in of the binary shares this one host pointer. */
static void SetHost(OfxHost* host) { g_host = host; }

/* A plug-in record's entry function takes no row, so this macro makes one main function per row
   that passes its row on to Main. */
#define ENTRY(row)                                                                                    \
  static OfxStatus Main_##row(const char* action, const void* handle, OfxPropertySetHandle inArgs,   \
                              OfxPropertySetHandle outArgs) {                                         \
    return Main(row, action, handle, inArgs, outArgs);                                                \
  }
ENTRY(RowFilter)
ENTRY(RowTemporal)
ENTRY(RowGeneral)
ENTRY(RowTransition)
ENTRY(RowStabilizer)

#define RECORD(row, id) {kOfxImageEffectPluginApi, 1, id, 1, 0, SetHost, Main_##row}
static OfxPlugin g_plugins[RowCount] = {
    RECORD(RowFilter, "net.pendrel.test.recorder"),
    RECORD(RowTemporal, "net.pendrel.test.recorder.temporal"),
    RECORD(RowGeneral, "net.pendrel.test.recorder.general"),
    RECORD(RowTransition, "net.pendrel.test.recorder.transition"),
    RECORD(RowStabilizer, "com.NewBlue.ESStabilizer"),
};

OfxExport int OfxGetNumberOfPlugins(void) { return RowCount; }

/* Indices outside 0 to RowCount - 1 give null. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth >= 0 && nth < RowCount ? &g_plugins[nth] : NULL; }
