/* One OpenFX binary with several plug-ins, each making the calls of one case
   while it is described, the way plug-ins built on the common C++ support
   library make them. Every host answer is logged as "ROW.CALL=STATUS" (and
   values as "ROW.CALL.value=TEXT"), read through ProbeLog. A plug-in answers
   its action with kOfxStatFailed exactly where that library would throw:
   on any answer other than the ones it takes as "absent" or tolerates. */
#include <stdio.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

#include "FixtureLog.h"

/* Builds one OpenFX binary holding nine plug-ins, one per row of the Row enumeration, which all
   share one host pointer and one set of fetched suites. Each plug-in's main entry passes its row
   to Main, which sends the load action to Load, describe to Describe and describe-in-context to
   DescribeInContext; create-instance is handled only for the stale row. Those routines make the
   property, clip and parameter calls of their row and log every answer through Check.
   DescribeFixtureProbeStale runs afterwards on the instance property set that the stale row kept,
   and on an address the host never handed out. */
#define UNKNOWN_NAME "net.pendrel.test.NoSuchProperty"
#define EXTENSION_COMPONENT "net.pendrel.test.ImageComponentXY"
#define EXTENSION_CONTEXT "net.pendrel.test.ImageEffectContextX"

/* Each value indexes g_rows and g_plugins, and RowCount sizes both arrays and is the plug-in count
   reported to the host. */
enum Row { RowChoice, RowUnknown, RowStale, RowComponents, RowDepths, RowContexts, RowStringMode, RowColour,
           RowFailing, RowCount };

/* Must stay in the same order as Row, because Check and the logging helpers look up a row's log
   prefix here by its enum value. */
static const char* const g_rows[RowCount] = {"choice",   "unknown",  "stale",  "components", "depths",
                                             "contexts", "stringmode", "colour", "failing"};

/* Set through SetHost, which every plug-in record shares, so all nine rows see the same host and,
   after Load, the same three suites. */
static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;

/* The stale row's instance property set, kept past the instance. */
static OfxPropertySetHandle g_instanceProperties;
/* An address the host never handed out. */
static int g_foreign;

/* Logs an answer; false when the support library would throw on it: any
   answer but 0 and the one `tolerated` (0 for none). */
static int Check(int row, const char* call, OfxStatus status, OfxStatus tolerated) {
  /* For example, Check(RowUnknown, "effect.setInt", kOfxStatErrUnknown, kOfxStatErrUnknown) logs
     "unknown.effect.setInt=3" and returns true, while a status of kOfxStatFailed with the same
     tolerance returns false. */
  Log("%s.%s=%d\n", g_rows[row], call, (int)status);
  return status == kOfxStatOK || (tolerated != kOfxStatOK && status == tolerated);
}

static void LogValue(int row, const char* call, const char* value) {
  Log("%s.%s.value=%s\n", g_rows[row], call, value != NULL ? value : "(null)");
}

/* Joins the first `count` values with commas at 17 significant digits, enough to tell doubles
   apart, then logs them as one value line. */
static void LogDoubles(int row, const char* call, const double* values, int count) {
  char text[512];
  size_t used = 0;
  int i;
  text[0] = '\0';
  /* If snprintf truncates, `written` is the length it wanted, so `used` reaches or passes the
     buffer size and the loop stops with the truncated text still terminated. */
  for (i = 0; i < count && used < sizeof text; ++i) {
    int written = snprintf(text + used, sizeof text - used, i == 0 ? "%.17g" : ",%.17g", values[i]);
    if (written < 0) break;
    used += (size_t)written;
  }
  LogValue(row, call, text);
}

/* Runs for the load action, after the host has called SetHost, and fetches version 1 of the
   property, image effect and parameter suites. */
static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  /* Fails the load if any of the three suites is missing, so later actions can use all three
     without checking them. */
  return g_properties && g_effects && g_parameters ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

/* Set, get and reset of a name no host holds: "absent" (3) is taken. */
static int UnknownNameCalls(int row, const char* on, OfxPropertySetHandle set) {
  char call[64];
  char* text = NULL;
  /* 7 is a marker value: if the host never writes the dimension, the log line "ROW.prefix.count=7"
     shows it. */
  int count = 7;
  int ok = 1;
  /* The `on` prefix tells the effect calls from the parameter calls, giving log keys such as
     "unknown.effect.setInt" and "unknown.param.setInt". */
  snprintf(call, sizeof call, "%s.setInt", on);
  ok &= Check(row, call, g_properties->propSetInt(set, UNKNOWN_NAME, 0, 1), kOfxStatErrUnknown);
  snprintf(call, sizeof call, "%s.getString", on);
  ok &= Check(row, call, g_properties->propGetString(set, UNKNOWN_NAME, 0, &text), kOfxStatErrUnknown);
  snprintf(call, sizeof call, "%s.reset", on);
  ok &= Check(row, call, g_properties->propReset(set, UNKNOWN_NAME), kOfxStatErrUnknown);
  snprintf(call, sizeof call, "%s.dimension", on);
  ok &= Check(row, call, g_properties->propGetDimension(set, UNKNOWN_NAME, &count), kOfxStatErrUnknown);
  snprintf(call, sizeof call, "%s.count", on);
  /* Logged without Check because it is a value, not a status, and it never changes the result. */
  Log("%s.%s=%d\n", g_rows[row], call, count);
  return ok;
}

/* Runs for the describe action. Every row sets a grouping and a supported context, and only the
   contexts, depths and unknown rows check what the host answers. */
static OfxStatus Describe(int row, OfxImageEffectHandle effect) {
  OfxPropertySetHandle set;
  int ok = 1;
  if (g_effects->getPropertySet(effect, &set) != kOfxStatOK) return kOfxStatFailed;
  /* The status is ignored here because only the row-specific calls below decide the result. */
  g_properties->propSetString(set, kOfxImageEffectPluginPropGrouping, 0, "Fixtures");
  if (row == RowContexts) {
    /* Index 0 holds a context the host does not define and index 1 the standard filter context, so
       the host sees a known value placed after an unknown one in a multi-valued property. */
    ok &= Check(row, "contexts.0", g_properties->propSetString(set, kOfxImageEffectPropSupportedContexts, 0,
                                                                EXTENSION_CONTEXT), kOfxStatOK);
    ok &= Check(row, "contexts.1", g_properties->propSetString(set, kOfxImageEffectPropSupportedContexts, 1,
                                                                kOfxImageEffectContextFilter), kOfxStatOK);
  } else {
    g_properties->propSetString(set, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  }
  /* Only this row declares pixel depths; every other row leaves the host's default in place. */
  if (row == RowDepths) {
    ok &= Check(row, "depths.0",
                g_properties->propSetString(set, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthHalf),
                kOfxStatOK);
    ok &= Check(row, "depths.1",
                g_properties->propSetString(set, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthFloat),
                kOfxStatOK);
  }
  if (row == RowUnknown) ok &= UnknownNameCalls(row, "effect", set);
  return ok ? kOfxStatOK : kOfxStatFailed;
}

/* Returns the new parameter's property set, or NULL when the parameter set cannot be fetched or
   the definition fails; each caller then fails its action. */
static OfxPropertySetHandle DefineParam(OfxImageEffectHandle effect, const char* type, const char* name) {
  OfxParamSetHandle params = NULL;
  OfxPropertySetHandle set = NULL;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return NULL;
  if (g_parameters->paramDefine(params, type, name, &set) != kOfxStatOK) return NULL;
  return set;
}

/* A choice parameter: before each option the library asks for the
   dimension of two extension properties, taking 3 or 5 as "absent". */
static int ChoiceCalls(int row, OfxPropertySetHandle set) {
  static const char* const options[] = {"low", "middle", "high"};
  static const char* const probes[] = {"OfxParamPropChoiceEnum", "OfxParamPropChoiceOrder"};
  int ok = 1;
  int i, p;
  char call[96];
  /* For each of the three options both probes run before the option is set, so their dimensions
     are logged at option counts 0, 1 and 2. */
  for (i = 0; i < 3; ++i) {
    for (p = 0; p < 2; ++p) {
      int count = 7;
      OfxStatus status = g_properties->propGetDimension(set, probes[p], &count);
      snprintf(call, sizeof call, "dimension.%s.%d", probes[p], i);
      Log("%s.%s=%d\n", g_rows[row], call, (int)status);
      snprintf(call, sizeof call, "count.%s.%d", probes[p], i);
      Log("%s.%s=%d\n", g_rows[row], call, count);
      /* Any dimension status other than OK, unknown or unsupported clears the result, but the
         option is still set and logged. */
      if (status != kOfxStatOK && status != kOfxStatErrUnknown && status != kOfxStatErrUnsupported) ok = 0;
    }
    snprintf(call, sizeof call, "option.%d", i);
    /* Sets each option by its index, which grows the choice list one entry at a time: "low" at 0,
       "middle" at 1, "high" at 2. */
    ok &= Check(row, call, g_properties->propSetString(set, kOfxParamPropChoiceOption, i, options[i]), kOfxStatOK);
  }
  return ok;
}

/* The ranges and labels of a colour of `n` components, before and after
   setting them. */
static int ColourCalls(int row, OfxPropertySetHandle set, const char* which, int n) {
  static const char* const names[] = {kOfxParamPropMin, kOfxParamPropMax, kOfxParamPropDisplayMin,
                                      kOfxParamPropDisplayMax};
  static const double values[4][4] = {{-1, -2, -3, -4}, {2, 3, 4, 5}, {0.125, 0.25, 0.375, 0.5},
                                      {0.5, 0.625, 0.75, 0.875}};
  static const char* const labels[] = {"red", "green", "blue", "alpha"};
  double read[4];
  char call[96];
  char* text = NULL;
  int ok = 1;
  int i, k;
  /* For each range property, logs the host default, sets the first `n` values of its row in
     `values`, then reads them back. With n = 3 the minimum is set to -1,-2,-3 and should read back
     the same. */
  for (k = 0; k < 4; ++k) {
    snprintf(call, sizeof call, "%s.%s.default", which, names[k]);
    ok &= Check(row, call, g_properties->propGetDoubleN(set, names[k], n, read), kOfxStatOK);
    LogDoubles(row, call, read, n);
    snprintf(call, sizeof call, "%s.%s.set", which, names[k]);
    ok &= Check(row, call, g_properties->propSetDoubleN(set, names[k], n, values[k]), kOfxStatOK);
    snprintf(call, sizeof call, "%s.%s.get", which, names[k]);
    ok &= Check(row, call, g_properties->propGetDoubleN(set, names[k], n, read), kOfxStatOK);
    LogDoubles(row, call, read, n);
  }
  /* Each component label is read, set from `labels` and read again, so for rgb only "red", "green"
     and "blue" are written. */
  for (i = 0; i < n; ++i) {
    snprintf(call, sizeof call, "%s.label.%d.default", which, i);
    ok &= Check(row, call, g_properties->propGetString(set, kOfxParamPropDimensionLabel, i, &text), kOfxStatOK);
    LogValue(row, call, text);
    snprintf(call, sizeof call, "%s.label.%d.set", which, i);
    ok &= Check(row, call, g_properties->propSetString(set, kOfxParamPropDimensionLabel, i, labels[i]), kOfxStatOK);
    snprintf(call, sizeof call, "%s.label.%d.get", which, i);
    ok &= Check(row, call, g_properties->propGetString(set, kOfxParamPropDimensionLabel, i, &text), kOfxStatOK);
    LogValue(row, call, text);
  }
  return ok;
}

/* Declares three supported components on the source clip, the last one a component the host does
   not define, then checks that the dimension counts all three and that index 2 reads back as set. */
static int ComponentCalls(int row, OfxPropertySetHandle clip) {
  char* text = NULL;
  int count = -1;
  int ok = 1;
  ok &= Check(row, "components.0",
              g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA),
              kOfxStatOK);
  ok &= Check(row, "components.1",
              g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGB),
              kOfxStatOK);
  ok &= Check(row, "components.2",
              g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 2, EXTENSION_COMPONENT),
              kOfxStatOK);
  ok &= Check(row, "components.dimension",
              g_properties->propGetDimension(clip, kOfxImageEffectPropSupportedComponents, &count), kOfxStatOK);
  Log("%s.components.count=%d\n", g_rows[row], count);
  ok &= Check(row, "components.get.2",
              g_properties->propGetString(clip, kOfxImageEffectPropSupportedComponents, 2, &text), kOfxStatOK);
  LogValue(row, "components.get.2", text);
  return ok;
}

/* Runs for describe-in-context and defines the simple source clip and the output clip before any
   row-specific parameter work. */
static OfxStatus DescribeInContext(int row, OfxImageEffectHandle effect) {
  OfxPropertySetHandle source = NULL, output = NULL, param;
  int ok = 1;
  /* The failing row refuses before defining any clip, so the host receives a failed
     describe-in-context from an otherwise ordinary plug-in. */
  if (row == RowFailing) return kOfxStatFailed;
  if (g_effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &source) != kOfxStatOK ||
      g_effects->clipDefine(effect, kOfxImageEffectOutputClipName, &output) != kOfxStatOK)
    return kOfxStatFailed;
  if (row == RowComponents) {
    ok &= ComponentCalls(row, source);
  } else {
    g_properties->propSetString(source, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  }
  /* Every row that gets this far gives the output clip RGBA and RGB, whatever it gives the source. */
  g_properties->propSetString(output, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  g_properties->propSetString(output, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGB);

  switch (row) {
    case RowChoice:
      param = DefineParam(effect, kOfxParamTypeChoice, "mode");
      if (param == NULL) return kOfxStatFailed;
      ok &= ChoiceCalls(row, param);
      break;
    case RowUnknown:
      param = DefineParam(effect, kOfxParamTypeDouble, "amount");
      if (param == NULL) return kOfxStatFailed;
      ok &= UnknownNameCalls(row, "param", param);
      break;
    case RowStringMode: {
      char* mode = NULL;
      param = DefineParam(effect, kOfxParamTypeString, "text");
      if (param == NULL) return kOfxStatFailed;
      /* Tolerated: a single-valued enumeration refuses what it does not know. */
      ok &= Check(row, "mode.set",
                  g_properties->propSetString(param, kOfxParamPropStringMode, 0, "net.pendrel.test.NoMode"),
                  kOfxStatErrValue);
      ok &= Check(row, "mode.get", g_properties->propGetString(param, kOfxParamPropStringMode, 0, &mode), kOfxStatOK);
      LogValue(row, "mode.get", mode);
      break;
    }
    case RowColour:
      param = DefineParam(effect, kOfxParamTypeRGB, "tint");
      if (param == NULL) return kOfxStatFailed;
      ok &= ColourCalls(row, param, "rgb", 3);
      param = DefineParam(effect, kOfxParamTypeRGBA, "fill");
      if (param == NULL) return kOfxStatFailed;
      ok &= ColourCalls(row, param, "rgba", 4);
      break;
    /* The stale, components, depths and contexts rows do their work elsewhere and define no
       parameter here. */
    default:
      break;
  }
  return ok ? kOfxStatOK : kOfxStatFailed;
}

/* Shared by all plug-ins: `row` comes from the ENTRY wrapper the host called, and any action not
   matched here returns kOfxStatReplyDefault. */
static OfxStatus Main(int row, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                      OfxPropertySetHandle outArgs) {
  OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
  (void)inArgs;
  (void)outArgs;
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe(row, effect);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return DescribeInContext(row, effect);
  /* Only the stale row keeps its instance's property set, and it keeps it past the instance's
     lifetime for DescribeFixtureProbeStale. */
  if (strcmp(action, kOfxActionCreateInstance) == 0 && row == RowStale) {
    return Check(row, "instance.properties", g_effects->getPropertySet(effect, &g_instanceProperties), kOfxStatOK)
               ? kOfxStatOK
               : kOfxStatFailed;
  }
  return kOfxStatReplyDefault;
}

/* Property calls on the stale row's instance set, once the instance is gone,
   and on an address the host never handed out. */
OfxExport void DescribeFixtureProbeStale(void) {
  /* Index 0 names the kept instance set and index 1 the address of g_foreign, giving log keys such
     as "stale.released.getInt" and "stale.foreign.getInt". */
  static const char* const names[] = {"released", "foreign"};
  OfxPropertySetHandle sets[2];
  char call[64];
  int i;
  sets[0] = g_instanceProperties;
  sets[1] = (OfxPropertySetHandle)(void*)&g_foreign;
  for (i = 0; i < 2; ++i) {
    int value = 0;
    int count = 7;
    char* text = NULL;
    /* Returns rather than skips, so when no instance set was kept the foreign address is never
       probed either. */
    if (g_properties == NULL || sets[i] == NULL) return;
    snprintf(call, sizeof call, "%s.getInt", names[i]);
    /* Only the log lines matter here: the results of Check are dropped and nothing is returned. */
    Check(RowStale, call, g_properties->propGetInt(sets[i], kOfxPropIsInteractive, 0, &value), kOfxStatOK);
    snprintf(call, sizeof call, "%s.setInt", names[i]);
    Check(RowStale, call, g_properties->propSetInt(sets[i], kOfxPropIsInteractive, 0, 1), kOfxStatOK);
    snprintf(call, sizeof call, "%s.getString", names[i]);
    Check(RowStale, call, g_properties->propGetString(sets[i], kOfxPropType, 0, &text), kOfxStatOK);
    snprintf(call, sizeof call, "%s.reset", names[i]);
    Check(RowStale, call, g_properties->propReset(sets[i], kOfxPropIsInteractive), kOfxStatOK);
    snprintf(call, sizeof call, "%s.unknownName", names[i]);
    Check(RowStale, call, g_properties->propGetInt(sets[i], UNKNOWN_NAME, 0, &value), kOfxStatOK);
    snprintf(call, sizeof call, "%s.dimension", names[i]);
    Check(RowStale, call, g_properties->propGetDimension(sets[i], kOfxPropType, &count), kOfxStatOK);
    Log("stale.%s.count=%d\n", names[i], count);
  }
}

static void SetHost(OfxHost* host) { g_host = host; }

/* The host's main entry takes no row, so each plug-in needs its own function that binds its row
   before calling Main. */
#define ENTRY(row)                                                                                    \
  static OfxStatus Main_##row(const char* action, const void* handle, OfxPropertySetHandle inArgs,   \
                              OfxPropertySetHandle outArgs) {                                         \
    return Main(row, action, handle, inArgs, outArgs);                                                \
  }
ENTRY(RowChoice)
ENTRY(RowUnknown)
ENTRY(RowStale)
ENTRY(RowComponents)
ENTRY(RowDepths)
ENTRY(RowContexts)
ENTRY(RowStringMode)
ENTRY(RowColour)
ENTRY(RowFailing)

#define RECORD(row, name) \
  {kOfxImageEffectPluginApi, 1, "net.pendrel.test.describe." name, 1, 0, SetHost, Main_##row}
static OfxPlugin g_plugins[RowCount] = {
    RECORD(RowChoice, "choice"),   RECORD(RowUnknown, "unknown"),       RECORD(RowStale, "stale"),
    RECORD(RowComponents, "components"), RECORD(RowDepths, "depths"), RECORD(RowContexts, "contexts"),
    RECORD(RowStringMode, "stringmode"), RECORD(RowColour, "colour"),   RECORD(RowFailing, "failing"),
};

OfxExport int OfxGetNumberOfPlugins(void) { return RowCount; }

/* Out-of-range indexes, negative ones included, get NULL instead of a record. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth >= 0 && nth < RowCount ? &g_plugins[nth] : NULL; }
