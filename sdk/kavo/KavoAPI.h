#ifndef KAVO_API_H
#define KAVO_API_H
/* The plug-in information record, the host table and the entry points.
   H is the KavoHost of the current call, first argument of every callback.
   Texts: const char* is UTF-8, kv_wchar* is UTF-16, both zero-terminated.
   Layer references are "<36-character id>[:IgnoreInvisible]".
   rc is the render context exactly as received in tagKavoAPI.renderContext. */

#include "kavo/KavoBase.h"
#include "kavo/KavoRenderRecords.h"
#include "kavo/KavoMessageRecords.h"
#include "kavo/KavoSceneRecords.h"

KV_BEGIN_DECLS

/* Filled by "PluginInfo". The host zero-fills it and points the five texts at
   its own buffers (KAVO_*_BUFFER_BYTES, reverseDomainName starting empty):
   write zero-terminated text into them, or point them at your own text that
   stays valid until "PluginInfo" returns. The host reads its buffers only up
   to their ends, and at most 4096 units (bytes for reverseDomainName) of a
   text of your own; a longer text is cut and the cut logged. */
typedef struct tagKavoPluginInfo {
  int32_t type;                 /* KAVO_TYPE_* */
  tagKavoID id;
  uint8_t reserved0[4];
  kv_wchar* name;               /* "{keyword}" groups become keywords */
  kv_wchar* categoryPath;       /* levels separated by '|' */
  kv_wchar* author;
  kv_wchar* copyright;
  int32_t version[4];           /* major first */
  int32_t requiredFeatures;     /* KAVO_FEATURE_* */
  uint8_t reserved1[12];
  int32_t packageID;            /* KAVO_PACKAGE_ID */
  int32_t packageVersion;       /* KAVO_PACKAGE_VERSION */
  int32_t packageSubVersion;    /* KAVO_PACKAGE_SUBVERSION */
  uint8_t reserved2[4];
  char* reverseDomainName;      /* e.g. "com.example.Invert" */
} tagKavoPluginInfo;

KV_CHECK_SIZE(tagKavoPluginInfo, 112);
KV_CHECK_OFFSET(tagKavoPluginInfo, id, 4);
KV_CHECK_OFFSET(tagKavoPluginInfo, name, 24);
KV_CHECK_OFFSET(tagKavoPluginInfo, categoryPath, 32);
KV_CHECK_OFFSET(tagKavoPluginInfo, author, 40);
KV_CHECK_OFFSET(tagKavoPluginInfo, copyright, 48);
KV_CHECK_OFFSET(tagKavoPluginInfo, version, 56);
KV_CHECK_OFFSET(tagKavoPluginInfo, requiredFeatures, 72);
KV_CHECK_OFFSET(tagKavoPluginInfo, reserved1, 76);
KV_CHECK_OFFSET(tagKavoPluginInfo, packageID, 88);
KV_CHECK_OFFSET(tagKavoPluginInfo, packageVersion, 92);
KV_CHECK_OFFSET(tagKavoPluginInfo, packageSubVersion, 96);
KV_CHECK_OFFSET(tagKavoPluginInfo, reverseDomainName, 104);

/* Four more callbacks, reached through tagKavoAPI.extensionAPI. */
typedef struct tagKavoExtendedAPI {
  int (*CreateColorWheels)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                           const char* n1, const char* n2, const char* n3, const char* n4,
                           const char* n5, const char* n6, const char* n7, const char* n8,
                           const char* n9);
  int (*CreateHistogram)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                         const char* n1, const char* n2, const char* n3, const char* n4,
                         const char* n5, const char* n6, const char* n7, const char* n8,
                         const char* n9, const char* n10, const char* n11, const char* n12,
                         const char* n13, const char* n14, const char* n15, const char* n16,
                         const char* n17, const char* n18, const char* n19, const char* n20,
                         const char* n21, const char* n22, const char* n23, const char* n24,
                         const char* n25);
  int (*SetHistogramViewMode)(KavoHost* h, const char* name, int mode);
  int (*CreateColorWheelsV2)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                             const char* n1, const char* n2, const char* n3, const char* n4,
                             const char* n5, const char* n6, const char* n7, const char* n8,
                             const char* n9, const char* n10, const char* n11, const char* n12);
} tagKavoExtendedAPI;

KV_CHECK_SIZE(tagKavoExtendedAPI, 32);
KV_CHECK_OFFSET(tagKavoExtendedAPI, CreateHistogram, 8);
KV_CHECK_OFFSET(tagKavoExtendedAPI, SetHistogramViewMode, 16);
KV_CHECK_OFFSET(tagKavoExtendedAPI, CreateColorWheelsV2, 24);

/* The host table handed with every call; a fresh one per call. A plug-in
   writes only pluginData (during message 0) and instanceData (during
   message 3). Results of the getters without a status are left at their
   defaults when the host cannot answer. */
typedef struct tagKavoAPI {
  tagKavoExtendedAPI* extensionAPI;
  void* pluginData;             /* set in message 0; handed back until message 1 */
  void* instanceData;           /* set in message 3; handed back until message 4 */
  void* messageData;            /* message record or null */
  void* renderContext;          /* see renderContextType */
  uint8_t pluginLogging;        /* 1 when the application asked for plug-in logging */
  uint8_t reserved0[7];
  const void* instanceBytes;    /* message 6 only */
  int32_t instanceBytesSize;    /* message 6 only */
  uint8_t reserved1[4];

  /* Host identity and the parameter user interface. */
  const kv_wchar* (*HostName)(KavoHost* h);
  int (*HostEdition)(KavoHost* h);                                   /* KAVO_EDITION_* */
  int (*BeginGroup)(KavoHost* h, const kv_wchar* label);
  int (*EndGroup)(KavoHost* h);                                      /* -2 at the root */
  int (*CreateFloatSlider)(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                           const char* name, int flags, float min, float max, float def,
                           int decimals);
  int (*CreateIntSlider)(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                         const char* name, int flags, int min, int max, int def);
  int (*CreateCheckBox)(KavoHost* h, const kv_wchar* label, const char* name, int flags, bool def);
  int (*CreateComboBox)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                        const kv_wchar* items /* joined by '|' */, const int* values,
                        int defaultIndex);
  int (*CreatePoint)(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x,
                     float y);
  int (*CreateAngle)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                     bool multiTurn, float defDegrees);
  int (*CreateColorPicker)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                           float r, float g, float b);
  int (*CreateLayerPicker)(KavoHost* h, const kv_wchar* label, const char* name, int flags);

  /* Parameter values; times are ms of the effect's property time. */
  int (*GetPropertyState)(KavoHost* h, const char* name, tagPropertyState* state);
  int (*SetPropertyState)(KavoHost* h, const char* name, tagPropertyState* state);
  int (*IntValue)(KavoHost* h, const char* name, int time);
  float (*FloatValue)(KavoHost* h, const char* name, int time);
  bool (*BoolValue)(KavoHost* h, const char* name, int time);
  int (*ComboBoxValue)(KavoHost* h, const char* name, int time);    /* = IntValue */
  void (*PointValue)(KavoHost* h, const char* name, int time, float* x, float* y);
  float (*AngleValue)(KavoHost* h, const char* name, int time);     /* = FloatValue */
  void (*ColorValue)(KavoHost* h, const char* name, int time, float* r, float* g, float* b);
  void (*LayerID)(KavoHost* h, const char* name, int time, char reference[40]);

  /* Layers and textures. */
  int (*GetLayerInfo)(KavoHost* h, const char* layer, int time, tagLayerInfo* info);
  unsigned (*GetScratchTexture)(KavoHost* h, void* rc, int width, int height,
                                unsigned internalFormat, unsigned format, unsigned type,
                                int poolOption, const void* pixels, int* allocatedWidth,
                                int* allocatedHeight, unsigned sizeMode);   /* GL name or 0 */
  int (*GetLayerTexture)(KavoHost* h, void* rc, const char* layer, tagKavoTexture* texture);
  int (*GetTimelineInfo)(KavoHost* h, tagKavoTimelineInfo* info);
  /* Non-null only during message 5: hand over the instance's bytes. */
  int (*SerializeInstanceBytes)(KavoHost* h, const unsigned char* bytes, int count);
  int (*GetSourceTexture)(KavoHost* h, void* rc, int frame, tagKavoTexture* texture);
  int (*ClearReservedTexture)(KavoHost* h, void* rc, int glName);
  int (*GetLayerInfoV2)(KavoHost* h, const char* layer, int time, tagKavoLayerInfo* info);
  int (*GetLayerTextureV2)(KavoHost* h, void* rc, const char* layer, int frame /* -1: current */,
                           tagKavoTexture* texture);

  /* Camera, motion blur and lights. Buffer calls with (NULL, 0, NULL) answer
     the bytes needed. */
  int (*GetActiveCamera)(KavoHost* h, int time, char id[40]);
  int (*GetCameraInfo)(KavoHost* h, const char* camera /* may be "" */, int time,
                       tagKavoCameraInfo* info);
  int (*GetMotionBlurInfo)(KavoHost* h, void* rc, void* buffer, int bufferBytes, int* count);
  int (*GetLightInfo)(KavoHost* h, const char* light, int time, tagKavoLightInfo* info);
  int (*GetActiveLights)(KavoHost* h, int time, void* buffer, int bufferBytes, int* count);

  /* Audio: 16-bit stereo interleaved. */
  int (*GetAudioSamples)(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer,
                         int bufferBytes, int* frames);
  int (*GetAudioFFT)(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer,
                     int bufferBytes);
  int (*GetAudioInverseFFT)(KavoHost* h, void* input, int inputBytes, void* output,
                            int outputBytes, int* count);            /* does nothing, 0 */
  int (*NotifyProgress)(KavoHost* h, int done, int total);          /* 1: stop */
  void (*NotifyLayerFrames)(KavoHost* h, const char* layer, unsigned count,
                            const unsigned* frames);
  void (*NotifySourceFrames)(KavoHost* h, unsigned count, const unsigned* frames);

  /* Value setters; flags are KAVO_WRITE_*. */
  int (*SetIntValue)(KavoHost* h, const char* name, int time, int value, int flags);
  int (*SetFloatValue)(KavoHost* h, const char* name, int time, float value, int flags);
  int (*SetBoolValue)(KavoHost* h, const char* name, int time, bool value, int flags);
  int (*SetComboBoxValue)(KavoHost* h, const char* name, int time, int value, int flags);
  int (*SetPointValue)(KavoHost* h, const char* name, int time, float* x, float* y, int flags);
  int (*SetAngleValue)(KavoHost* h, const char* name, int time, float value, int flags);
  int (*SetColorValue)(KavoHost* h, const char* name, int time, float* r, float* g, float* b,
                       int flags);
  int (*SetLayerID)(KavoHost* h, const char* name, int time, const char* reference, int flags);
  int (*BeginTransaction)(KavoHost* h, const char* name);
  int (*EndTransaction)(KavoHost* h);
  int (*GetNumberOfKeyframes)(KavoHost* h, const char* name);
  int (*GetKeyframeTime)(KavoHost* h, const char* name, int index);
  void (*HostPackageInfo)(KavoHost* h, tagPackageInfo* info);

  /* 3D models: call with a null array to count, then with an array of that
     many records to fill it. The filling call has no capacity: make both
     calls within the same plug-in call, with the same layer (and time); the
     host then writes exactly the records it counted. The pointers handed
     out (vertex data, UTF-16 file names) stay valid until the call ends. */
  int (*Get3DModelBatchesInstances)(KavoHost* h, void* rc, const char* layer, int time,
                                    tag3DModelGeometryInstance* instances);
  int (*Get3DModelGeometryBatches)(KavoHost* h, const char* layer, int unused,
                                   tag3DModelGeometry* batches);
  int (*Get3DModelMaterials)(KavoHost* h, const char* layer, int unused,
                             tag3DModelMateiral* materials);
  /* An image file as a texture during a render: colour premultiplied by
     alpha (pictures with alpha), top row first (texel row 0 is the
     picture's top row), in the internal format of the render's bit depth
     (GL_RGBA, GL_RGBA16F or GL_RGBA32F), at most the render's size. The
     texture stays the host's and valid until the call returns; 0 success,
     -3 when the file cannot be read. */
  int (*GetTextureFromFile)(KavoHost* h, void* rc, const kv_wchar* path, bool mipmaps,
                            tagKavoTexture* texture);

  /* More controls. */
  int (*CreateFloatSliderWithDisplayRange)(KavoHost* h, const kv_wchar* label,
                                           const kv_wchar* units, const char* name, int flags,
                                           float min, float max, float displayMin,
                                           float displayMax, float def, int decimals);
  int (*CreateIntSliderWithDisplayRange)(KavoHost* h, const kv_wchar* label,
                                         const kv_wchar* units, const char* name, int flags,
                                         int min, int max, int displayMin, int displayMax,
                                         int def);
  int (*CreateButton)(KavoHost* h, const kv_wchar* label, const char* name, int flags);
  int (*CreateLabel)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                     const kv_wchar* text);
  int (*CreateSingleLineEditor)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                const kv_wchar* text);
  int (*CreateMultiLineEditor)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                               const kv_wchar* text);
  int (*CreateSaveFilePathEditor)(KavoHost* h, const kv_wchar* label, const char* name,
                                  int flags, const kv_wchar* filter, const kv_wchar* defaultPath);
  int (*CreateOpenFilePathEditor)(KavoHost* h, const kv_wchar* label, const char* name,
                                  int flags, const kv_wchar* filter, const kv_wchar* defaultPath);
  int (*CreateDirectoryPath)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                             const kv_wchar* defaultPath);

  /* Strings, keyframes and messages. */
  int (*StringValueLength)(KavoHost* h, const char* name, int time, int* length);
  int (*StringValue)(KavoHost* h, const char* name, int time, kv_wchar* buffer);
  int (*SetStringValue)(KavoHost* h, const char* name, int time, const kv_wchar* text, int flags);
  int (*DeleteKeyFrame)(KavoHost* h, const char* name, int time);
  int (*DeleteAllKeyFrames)(KavoHost* h, const char* name);
  int (*CopyKeyFrame)(KavoHost* h, const char* sourceName, int sourceTime, const char* targetName,
                      int targetTime);
  void (*SetPersistentMessage)(KavoHost* h, int type /* KAVO_MESSAGE_* */, const kv_wchar* text);
  void (*ClearPersistentMessage)(KavoHost* h);
  void (*RegisterParameterID)(KavoHost* h, const char* name, int id);   /* does nothing */
  int (*GetAudioSamplesV2)(KavoHost* h, const char* reference, int64_t firstSample,
                           int frameCount, void* buffer, int bufferBytes);
  void (*NotifySourceSamples)(KavoHost* h, unsigned count,
                              const int64_t* values /* pairs first, last */);
  int (*CreateCustomUIControl)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                               const kv_wchar* text, double d, int i1, int i2, int i3, int i4);
  int (*RedrawCustomUI)(KavoHost* h, const char* controlName /* null: all */);

  /* Masks and text outlines. */
  int (*GetNumberOfMasks)(KavoHost* h, const char* layer);
  void (*GetMaskInfo)(KavoHost* h, const char* layer, int maskIndex, tagMaskInfo* info);
  void (*GetMaskPoints)(KavoHost* h, const char* layer, int time, int maskIndex, int count,
                        tagMaskPoint* points);
  int (*GetNumberOfTextOutlineVerts)(KavoHost* h, const char* layer, int time);
  void (*GetTextOutlinePoints)(KavoHost* h, const char* layer, int time, int count,
                               tagTextOutlinePoint* points);

  /* Depth and transformations. */
  int (*GetLayerDepthTexture)(KavoHost* h, void* rc, const char* layer, int frame,
                              tagKavoTexture* texture);
  int (*GetPreBehaviorEffectTransformation)(KavoHost* h, const char* layer, int time,
                                            float matrix[16]);
  int (*GetOriginTransformation)(KavoHost* h, const char* layer, int time, float matrix[16]);
  int (*GetLayerEularAngles)(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  int (*GetLayerOrientation)(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  int (*GetLayerScale)(KavoHost* h, const char* layer, int propertyTime, double v[3]);
  int (*GetLayerPosition)(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  int (*GetLayerAnchorPoint)(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  int (*CreateOrientation)(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                           float a, float b, float c);
  void (*OrientationValue)(KavoHost* h, const char* name, int time, float* a, float* b, float* c);
  int (*SetOrientationValue)(KavoHost* h, const char* name, int time, float* a, float* b,
                             float* c, int flags);
  int (*HostOptions)(KavoHost* h);                                   /* 1 */
  int (*ContextMenu)(KavoHost* h, const char* items /* joined by '|' */);
  int (*GetNumberOfLayers)(KavoHost* h);
  void (*GetLayerID)(KavoHost* h, int index, char id[40], char* name, int nameSize, int* kind);
  int (*CreatePoint3D)(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x,
                       float y, float z);
  void (*PointValue3D)(KavoHost* h, const char* name, int time, float* x, float* y, float* z);
  int (*SetPointValue3D)(KavoHost* h, const char* name, int time, float x, float y, float z,
                         int flags);
  int (*SetCursor)(KavoHost* h, int shape /* KAVO_CURSOR_* */);
  void (*SetCTI)(KavoHost* h, int ms);
  int (*RequestBackgroundProcessing)(KavoHost* h, int value);
  void (*CreatePointLayer)(KavoHost* h, const char* referenceLayer, const char* name, int keyCount,
                           const tagKavoLayerTransform* keys, char idOut[40]);
  void (*ApplyTransformToLayer)(KavoHost* h, const char* referenceLayer, const char* targetLayer,
                                int keyCount, const tagKavoLayerTransform* keys);

  /* Tracking: point arrays are count pairs of floats; a transformation is six floats. */
  void (*SaveTrackingData)(KavoHost* h, const char* layer, int frame, int count,
                           const float* first, const float* second, const float* transformation);
  int (*GetNumberOfFeatures)(KavoHost* h, const char* layer, int frame);
  void (*GetTrackingData)(KavoHost* h, const char* layer, int frame, float* first, float* second,
                          float* transformation);

  /* Assets, translation and the rest. */
  tagKavoAssetInfo (*GetAssetInfo)(KavoHost* h, const char* layer);
  int (*GetAssetTexture)(KavoHost* h, void* rc, const char* layer, int frameInAsset,
                         tagKavoTexture* texture);
  int (*GetEffectIndex)(KavoHost* h);                                /* -1 when none */
  void (*TranslateString)(KavoHost* h, kv_wchar* text, int capacity);
  void (*TranslateStringN)(KavoHost* h, kv_wchar* text, int capacity, int n);
  void (*StringArgI)(KavoHost* h, kv_wchar* text, int capacity, int value);
  void (*StringArgF)(KavoHost* h, kv_wchar* text, int capacity, float value);
  int (*GetLayerPixelTransform)(KavoHost* h, const char* layer, int time, float matrix[16]);
  int (*SetKeyFrameTemporalInterpolationType)(KavoHost* h, const char* name, int time, int type);

  void* reserved2[14];          /* always zero */
  int32_t renderContextType;    /* KAVO_CONTEXT_* */
  uint8_t reserved3[4];
  tagKavoOpenCLInfo (*GetOpenCL)(KavoHost* h);
} tagKavoAPI;

/* Entry points of a plug-in library, exported under the names
   KAVO_PLUGIN_INFO_SYMBOL and KAVO_NOTIFY_SYMBOL:
     KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info);
     KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message);   1 = success */
typedef void (*KavoPluginInfoProc)(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info);
typedef int (*KavoNotifyProc)(KavoHost* h, tagKavoAPI* api, int message);

KV_CHECK_SIZE(tagKavoAPI, 1160);
KV_CHECK_OFFSET(tagKavoAPI, extensionAPI, 0);
KV_CHECK_OFFSET(tagKavoAPI, pluginData, 8);
KV_CHECK_OFFSET(tagKavoAPI, instanceData, 16);
KV_CHECK_OFFSET(tagKavoAPI, messageData, 24);
KV_CHECK_OFFSET(tagKavoAPI, renderContext, 32);
KV_CHECK_OFFSET(tagKavoAPI, pluginLogging, 40);
KV_CHECK_OFFSET(tagKavoAPI, instanceBytes, 48);
KV_CHECK_OFFSET(tagKavoAPI, instanceBytesSize, 56);
KV_CHECK_OFFSET(tagKavoAPI, HostName, 64);
KV_CHECK_OFFSET(tagKavoAPI, HostEdition, 72);
KV_CHECK_OFFSET(tagKavoAPI, BeginGroup, 80);
KV_CHECK_OFFSET(tagKavoAPI, EndGroup, 88);
KV_CHECK_OFFSET(tagKavoAPI, CreateFloatSlider, 96);
KV_CHECK_OFFSET(tagKavoAPI, CreateIntSlider, 104);
KV_CHECK_OFFSET(tagKavoAPI, CreateCheckBox, 112);
KV_CHECK_OFFSET(tagKavoAPI, CreateComboBox, 120);
KV_CHECK_OFFSET(tagKavoAPI, CreatePoint, 128);
KV_CHECK_OFFSET(tagKavoAPI, CreateAngle, 136);
KV_CHECK_OFFSET(tagKavoAPI, CreateColorPicker, 144);
KV_CHECK_OFFSET(tagKavoAPI, CreateLayerPicker, 152);
KV_CHECK_OFFSET(tagKavoAPI, GetPropertyState, 160);
KV_CHECK_OFFSET(tagKavoAPI, SetPropertyState, 168);
KV_CHECK_OFFSET(tagKavoAPI, IntValue, 176);
KV_CHECK_OFFSET(tagKavoAPI, FloatValue, 184);
KV_CHECK_OFFSET(tagKavoAPI, BoolValue, 192);
KV_CHECK_OFFSET(tagKavoAPI, ComboBoxValue, 200);
KV_CHECK_OFFSET(tagKavoAPI, PointValue, 208);
KV_CHECK_OFFSET(tagKavoAPI, AngleValue, 216);
KV_CHECK_OFFSET(tagKavoAPI, ColorValue, 224);
KV_CHECK_OFFSET(tagKavoAPI, LayerID, 232);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerInfo, 240);
KV_CHECK_OFFSET(tagKavoAPI, GetScratchTexture, 248);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerTexture, 256);
KV_CHECK_OFFSET(tagKavoAPI, GetTimelineInfo, 264);
KV_CHECK_OFFSET(tagKavoAPI, SerializeInstanceBytes, 272);
KV_CHECK_OFFSET(tagKavoAPI, GetSourceTexture, 280);
KV_CHECK_OFFSET(tagKavoAPI, ClearReservedTexture, 288);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerInfoV2, 296);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerTextureV2, 304);
KV_CHECK_OFFSET(tagKavoAPI, GetActiveCamera, 312);
KV_CHECK_OFFSET(tagKavoAPI, GetCameraInfo, 320);
KV_CHECK_OFFSET(tagKavoAPI, GetMotionBlurInfo, 328);
KV_CHECK_OFFSET(tagKavoAPI, GetLightInfo, 336);
KV_CHECK_OFFSET(tagKavoAPI, GetActiveLights, 344);
KV_CHECK_OFFSET(tagKavoAPI, GetAudioSamples, 352);
KV_CHECK_OFFSET(tagKavoAPI, GetAudioFFT, 360);
KV_CHECK_OFFSET(tagKavoAPI, GetAudioInverseFFT, 368);
KV_CHECK_OFFSET(tagKavoAPI, NotifyProgress, 376);
KV_CHECK_OFFSET(tagKavoAPI, NotifyLayerFrames, 384);
KV_CHECK_OFFSET(tagKavoAPI, NotifySourceFrames, 392);
KV_CHECK_OFFSET(tagKavoAPI, SetIntValue, 400);
KV_CHECK_OFFSET(tagKavoAPI, SetFloatValue, 408);
KV_CHECK_OFFSET(tagKavoAPI, SetBoolValue, 416);
KV_CHECK_OFFSET(tagKavoAPI, SetComboBoxValue, 424);
KV_CHECK_OFFSET(tagKavoAPI, SetPointValue, 432);
KV_CHECK_OFFSET(tagKavoAPI, SetAngleValue, 440);
KV_CHECK_OFFSET(tagKavoAPI, SetColorValue, 448);
KV_CHECK_OFFSET(tagKavoAPI, SetLayerID, 456);
KV_CHECK_OFFSET(tagKavoAPI, BeginTransaction, 464);
KV_CHECK_OFFSET(tagKavoAPI, EndTransaction, 472);
KV_CHECK_OFFSET(tagKavoAPI, GetNumberOfKeyframes, 480);
KV_CHECK_OFFSET(tagKavoAPI, GetKeyframeTime, 488);
KV_CHECK_OFFSET(tagKavoAPI, HostPackageInfo, 496);
KV_CHECK_OFFSET(tagKavoAPI, Get3DModelBatchesInstances, 504);
KV_CHECK_OFFSET(tagKavoAPI, Get3DModelGeometryBatches, 512);
KV_CHECK_OFFSET(tagKavoAPI, Get3DModelMaterials, 520);
KV_CHECK_OFFSET(tagKavoAPI, GetTextureFromFile, 528);
KV_CHECK_OFFSET(tagKavoAPI, CreateFloatSliderWithDisplayRange, 536);
KV_CHECK_OFFSET(tagKavoAPI, CreateIntSliderWithDisplayRange, 544);
KV_CHECK_OFFSET(tagKavoAPI, CreateButton, 552);
KV_CHECK_OFFSET(tagKavoAPI, CreateLabel, 560);
KV_CHECK_OFFSET(tagKavoAPI, CreateSingleLineEditor, 568);
KV_CHECK_OFFSET(tagKavoAPI, CreateMultiLineEditor, 576);
KV_CHECK_OFFSET(tagKavoAPI, CreateSaveFilePathEditor, 584);
KV_CHECK_OFFSET(tagKavoAPI, CreateOpenFilePathEditor, 592);
KV_CHECK_OFFSET(tagKavoAPI, CreateDirectoryPath, 600);
KV_CHECK_OFFSET(tagKavoAPI, StringValueLength, 608);
KV_CHECK_OFFSET(tagKavoAPI, StringValue, 616);
KV_CHECK_OFFSET(tagKavoAPI, SetStringValue, 624);
KV_CHECK_OFFSET(tagKavoAPI, DeleteKeyFrame, 632);
KV_CHECK_OFFSET(tagKavoAPI, DeleteAllKeyFrames, 640);
KV_CHECK_OFFSET(tagKavoAPI, CopyKeyFrame, 648);
KV_CHECK_OFFSET(tagKavoAPI, SetPersistentMessage, 656);
KV_CHECK_OFFSET(tagKavoAPI, ClearPersistentMessage, 664);
KV_CHECK_OFFSET(tagKavoAPI, RegisterParameterID, 672);
KV_CHECK_OFFSET(tagKavoAPI, GetAudioSamplesV2, 680);
KV_CHECK_OFFSET(tagKavoAPI, NotifySourceSamples, 688);
KV_CHECK_OFFSET(tagKavoAPI, CreateCustomUIControl, 696);
KV_CHECK_OFFSET(tagKavoAPI, RedrawCustomUI, 704);
KV_CHECK_OFFSET(tagKavoAPI, GetNumberOfMasks, 712);
KV_CHECK_OFFSET(tagKavoAPI, GetMaskInfo, 720);
KV_CHECK_OFFSET(tagKavoAPI, GetMaskPoints, 728);
KV_CHECK_OFFSET(tagKavoAPI, GetNumberOfTextOutlineVerts, 736);
KV_CHECK_OFFSET(tagKavoAPI, GetTextOutlinePoints, 744);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerDepthTexture, 752);
KV_CHECK_OFFSET(tagKavoAPI, GetPreBehaviorEffectTransformation, 760);
KV_CHECK_OFFSET(tagKavoAPI, GetOriginTransformation, 768);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerEularAngles, 776);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerOrientation, 784);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerScale, 792);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerPosition, 800);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerAnchorPoint, 808);
KV_CHECK_OFFSET(tagKavoAPI, CreateOrientation, 816);
KV_CHECK_OFFSET(tagKavoAPI, OrientationValue, 824);
KV_CHECK_OFFSET(tagKavoAPI, SetOrientationValue, 832);
KV_CHECK_OFFSET(tagKavoAPI, HostOptions, 840);
KV_CHECK_OFFSET(tagKavoAPI, ContextMenu, 848);
KV_CHECK_OFFSET(tagKavoAPI, GetNumberOfLayers, 856);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerID, 864);
KV_CHECK_OFFSET(tagKavoAPI, CreatePoint3D, 872);
KV_CHECK_OFFSET(tagKavoAPI, PointValue3D, 880);
KV_CHECK_OFFSET(tagKavoAPI, SetPointValue3D, 888);
KV_CHECK_OFFSET(tagKavoAPI, SetCursor, 896);
KV_CHECK_OFFSET(tagKavoAPI, SetCTI, 904);
KV_CHECK_OFFSET(tagKavoAPI, RequestBackgroundProcessing, 912);
KV_CHECK_OFFSET(tagKavoAPI, CreatePointLayer, 920);
KV_CHECK_OFFSET(tagKavoAPI, ApplyTransformToLayer, 928);
KV_CHECK_OFFSET(tagKavoAPI, SaveTrackingData, 936);
KV_CHECK_OFFSET(tagKavoAPI, GetNumberOfFeatures, 944);
KV_CHECK_OFFSET(tagKavoAPI, GetTrackingData, 952);
KV_CHECK_OFFSET(tagKavoAPI, GetAssetInfo, 960);
KV_CHECK_OFFSET(tagKavoAPI, GetAssetTexture, 968);
KV_CHECK_OFFSET(tagKavoAPI, GetEffectIndex, 976);
KV_CHECK_OFFSET(tagKavoAPI, TranslateString, 984);
KV_CHECK_OFFSET(tagKavoAPI, TranslateStringN, 992);
KV_CHECK_OFFSET(tagKavoAPI, StringArgI, 1000);
KV_CHECK_OFFSET(tagKavoAPI, StringArgF, 1008);
KV_CHECK_OFFSET(tagKavoAPI, GetLayerPixelTransform, 1016);
KV_CHECK_OFFSET(tagKavoAPI, SetKeyFrameTemporalInterpolationType, 1024);
KV_CHECK_OFFSET(tagKavoAPI, reserved2, 1032);
KV_CHECK_OFFSET(tagKavoAPI, renderContextType, 1144);
KV_CHECK_OFFSET(tagKavoAPI, GetOpenCL, 1152);

KV_END_DECLS

#endif /* KAVO_API_H */
