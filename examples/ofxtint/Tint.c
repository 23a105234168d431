/* Tint: an example OpenFX filter. It describes itself in the filter and
   general contexts with four parameters; the host offers it in
   compositions and on the timeline. It renders on the CPU: each pixel of
   the source (RGBA bytes) mixed by the amount with the colour ("mode" 0,
   Mix) or with itself times the colour (1, Multiply), the source's alpha
   kept unless "keepAlpha" is off (then it goes towards opaque by the
   amount). The mix is made on straight colour: the host's images are
   premultiplied, as they declare. */
#include <stddef.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

/* SetHost stores the host before the load action, and Load fills the three suite pointers from it.
   Describe, DescribeInContext and Render use the suites without checking them, so they rely on
   Load having succeeded. */
static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;

static void SetHost(OfxHost* host) { g_host = host; }

/* Load reports a missing host feature if no host was set, or if any of the three version-1 suites
   is not returned. */
static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  return g_properties && g_effects && g_parameters ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  if (g_effects->getPropertySet(effect, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Tint");
  g_properties->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "Examples/OpenFX");
  g_properties->propSetString(props, kOfxPropPluginDescription, 0, "Mixes the picture with a colour.");
  g_properties->propSetInt(props, kOfxPropVersion, 0, 1);
  /* Index 0 of the version property is the major number and index 1 the minor, so this declares
     version 1.0. */
  g_properties->propSetInt(props, kOfxPropVersion, 1, 0);
  g_properties->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  g_properties->propSetString(props, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
  /* Only 8-bit pixels are declared, and ReadImage refuses any other depth. */
  g_properties->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  return kOfxStatOK;
}

/* The source and output clips accept RGBA only, and four parameters follow. The first define that
   fails returns at once, so anything defined before it stays defined. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  OfxParamSetHandle params;
  if (g_effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  if (g_effects->clipDefine(effect, kOfxImageEffectOutputClipName, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "amount", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Amount");
  /* Amount runs from 0, which leaves the picture as it is, to 1, which gives the full effect; the
     default is 0.5. */
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.5);
  g_properties->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
  g_properties->propSetDouble(props, kOfxParamPropMax, 0, 1.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeRGB, "colour", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Colour");
  /* The three colour defaults are red 1.0, green 0.5 and blue 0.0, and they match the fallbacks
     that Render starts from. */
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 1.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 0.5);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 2, 0.0);
  if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "keepAlpha", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Keep Alpha");
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 1);
  if (g_parameters->paramDefine(params, kOfxParamTypeChoice, "mode", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxPropLabel, 0, "Mode");
  /* The option indices give Render's mode values: 0 selects Mix and 1 selects Multiply. */
  g_properties->propSetString(props, kOfxParamPropChoiceOption, 0, "Mix");
  g_properties->propSetString(props, kOfxParamPropChoiceOption, 1, "Multiply");
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 0);
  return kOfxStatOK;
}

/* The image's rows inside both the window and the image's bounds. */
typedef struct {
  /* This points at the pixel at bounds[0], bounds[1], the first pixel of the image's data. */
  unsigned char* data;
  /* The count is signed, and PixelAt multiplies it in ptrdiff_t so that large offsets do not
     overflow int. */
  int rowBytes;
  /* The bounds are x1, y1, x2, y2, and Inside treats x2 and y2 as exclusive. */
  int bounds[4];
} Pixels;

/* ReadImage returns 1 only when the data pointer, row bytes and bounds are all read and the image
   is 8-bit RGBA. The data pointer is stored last, so it is set only on success. */
static int ReadImage(OfxPropertySetHandle image, Pixels* pixels) {
  void* data = NULL;
  char* depth = NULL;
  char* components = NULL;
  if (g_properties->propGetPointer(image, kOfxImagePropData, 0, &data) != kOfxStatOK || data == NULL) return 0;
  if (g_properties->propGetInt(image, kOfxImagePropRowBytes, 0, &pixels->rowBytes) != kOfxStatOK) return 0;
  if (g_properties->propGetIntN(image, kOfxImagePropBounds, 4, pixels->bounds) != kOfxStatOK) return 0;
  if (g_properties->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &depth) != kOfxStatOK ||
      strcmp(depth, kOfxBitDepthByte) != 0)
    return 0;
  if (g_properties->propGetString(image, kOfxImageEffectPropComponents, 0, &components) != kOfxStatOK ||
      strcmp(components, kOfxImageComponentRGBA) != 0)
    return 0;
  pixels->data = (unsigned char*)data;
  return 1;
}

static unsigned char* PixelAt(const Pixels* p, int x, int y) {
  /* Suppose bounds start at (10, 20) and rowBytes is 400. Then pixel (12, 21) lies 1 * 400 + 2 * 4
     = 408 bytes in. Callers check Inside first, because this does no range check. */
  return p->data + (ptrdiff_t)(y - p->bounds[1]) * p->rowBytes + (ptrdiff_t)(x - p->bounds[0]) * 4;
}

static int Inside(const Pixels* p, int x, int y) {
  return x >= p->bounds[0] && x < p->bounds[2] && y >= p->bounds[1] && y < p->bounds[3];
}

/* Byte clamps to 0..255 and rounds half up: 127.5 gives 128, -3 gives 0 and 300 gives 255. */
static unsigned char Byte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return (unsigned char)(v + 0.5);
}

static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxImageClipHandle sourceClip = NULL, outputClip = NULL;
  OfxPropertySetHandle source = NULL, output = NULL;
  OfxParamSetHandle params = NULL;
  OfxParamHandle amountParam = NULL, colourParam = NULL, keepParam = NULL, modeParam = NULL;
  /* These defaults equal the described parameter defaults and stay in use for any parameter whose
     handle cannot be found. */
  double time = 0, amount = 0.5, r = 1, g = 0.5, b = 0;
  int keepAlpha = 1, mode = 0, window[4], x, y;
  Pixels in, out;
  OfxStatus status = kOfxStatFailed;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  /* The render window is x1, y1, x2, y2 with x2 and y2 exclusive, as the loops below use it. */
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramGetHandle(params, "amount", &amountParam, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(amountParam, time, &amount);
  if (g_parameters->paramGetHandle(params, "colour", &colourParam, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(colourParam, time, &r, &g, &b);
  if (g_parameters->paramGetHandle(params, "keepAlpha", &keepParam, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(keepParam, time, &keepAlpha);
  if (g_parameters->paramGetHandle(params, "mode", &modeParam, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(modeParam, time, &mode);
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, NULL) != kOfxStatOK ||
      g_effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, NULL) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_effects->clipGetImage(sourceClip, time, NULL, &source) != kOfxStatOK) return kOfxStatFailed;
  /* If the output image cannot be fetched, the source image already held is released before
     returning. */
  if (g_effects->clipGetImage(outputClip, time, NULL, &output) != kOfxStatOK) {
    g_effects->clipReleaseImage(source);
    return kOfxStatFailed;
  }
  /* If either image is not 8-bit RGBA, no pixel is written and the status stays failed, but both
     images are still released. */
  if (ReadImage(source, &in) && ReadImage(output, &out)) {
    for (y = window[1]; y < window[3]; ++y) {
      for (x = window[0]; x < window[2]; ++x) {
        const unsigned char* s;
        unsigned char* d;
        double alpha, scale;
        /* Window pixels outside the output are skipped; pixels the source does not cover become
           transparent black. */
        if (!Inside(&out, x, y)) continue;
        d = PixelAt(&out, x, y);
        if (!Inside(&in, x, y)) {
          d[0] = d[1] = d[2] = d[3] = 0;
          continue;
        }
        s = PixelAt(&in, x, y);
        /* The host's images are premultiplied: the mix is made on straight
           colour and premultiplied by the new alpha. */
        alpha = keepAlpha ? s[3] : s[3] + (255.0 - s[3]) * amount;
        /* The scale undoes premultiplication. A fully transparent pixel gets a scale of 0, so its
           colour comes out 0. */
        scale = s[3] > 0 ? 255.0 / s[3] : 0.0;
        if (mode == 1) {
          /* Multiply scales the straight colour by 1 - amount + r * amount. At amount 1 with r =
             0.5 the red channel halves, and at amount 0 it is kept. */
          d[0] = Byte(s[0] * scale * (1.0 - amount + r * amount) * (alpha / 255.0));
          d[1] = Byte(s[1] * scale * (1.0 - amount + g * amount) * (alpha / 255.0));
          d[2] = Byte(s[2] * scale * (1.0 - amount + b * amount) * (alpha / 255.0));
        } else {
          /* Mix blends straight colour with the colour. Take s[0] = 100, s[3] = 200, amount 0.5, r
             = 1 and alpha kept: the straight value is 127.5, the mix is 63.75 + 127.5 = 191.25,
             and premultiplying by 200/255 gives 150. */
          d[0] = Byte((s[0] * scale * (1.0 - amount) + r * 255.0 * amount) * (alpha / 255.0));
          d[1] = Byte((s[1] * scale * (1.0 - amount) + g * 255.0 * amount) * (alpha / 255.0));
          d[2] = Byte((s[2] * scale * (1.0 - amount) + b * 255.0 * amount) * (alpha / 255.0));
        }
        /* Alpha goes through Byte, so 177.5 is stored as 178. */
        d[3] = Byte(alpha);
      }
    }
    status = kOfxStatOK;
  }
  /* Both images are released on every path that reaches this point, whether the render succeeded
     or not. */
  g_effects->clipReleaseImage(source);
  g_effects->clipReleaseImage(output);
  return status;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)outArgs;
  /* MainEntry dispatches on the action string. Actions it does not handle get the reply-default
     status, which leaves them to the host. */
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render((OfxImageEffectHandle)handle, inArgs);
  return kOfxStatReplyDefault;
}

/* The fields are the image-effect API, API version 1, the plug-in identifier, plug-in version 1.0,
   SetHost and MainEntry. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.example.tint", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

/* Only index 0 returns the plug-in, matching the count of one. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
