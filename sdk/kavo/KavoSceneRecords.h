#ifndef KAVO_SCENE_RECORDS_H
#define KAVO_SCENE_RECORDS_H
/* Records the host callbacks fill about the timeline, its layers, camera,
   lights, 3D models, masks and text outlines, plus the small host records.
   Matrices are 16 floats stored by columns, translation in elements 12..14. */

#include "kavo/KavoBase.h"

KV_BEGIN_DECLS

/* GetLayerInfoV2. */
typedef struct tagKavoLayerInfo {
  char layer[40];             /* the reference as passed */
  int32_t kind;               /* KAVO_LAYER_* */
  int32_t startFrame;
  int32_t startTime;          /* ms */
  int32_t length;             /* frames */
  uint8_t hasVideo;
  uint8_t hasAudio;
  uint8_t reserved0[2];
  int32_t is3D;
  uint8_t motionBlur;
  uint8_t visible;
  uint8_t muted;
  uint8_t hasParent;
  char parentID[40];          /* zeros unless hasParent */
  int32_t width;
  int32_t height;
  float worldTransform[16];
} tagKavoLayerInfo;

KV_CHECK_SIZE(tagKavoLayerInfo, 180);
KV_CHECK_OFFSET(tagKavoLayerInfo, kind, 40);
KV_CHECK_OFFSET(tagKavoLayerInfo, startFrame, 44);
KV_CHECK_OFFSET(tagKavoLayerInfo, startTime, 48);
KV_CHECK_OFFSET(tagKavoLayerInfo, length, 52);
KV_CHECK_OFFSET(tagKavoLayerInfo, hasVideo, 56);
KV_CHECK_OFFSET(tagKavoLayerInfo, hasAudio, 57);
KV_CHECK_OFFSET(tagKavoLayerInfo, is3D, 60);
KV_CHECK_OFFSET(tagKavoLayerInfo, motionBlur, 64);
KV_CHECK_OFFSET(tagKavoLayerInfo, visible, 65);
KV_CHECK_OFFSET(tagKavoLayerInfo, muted, 66);
KV_CHECK_OFFSET(tagKavoLayerInfo, hasParent, 67);
KV_CHECK_OFFSET(tagKavoLayerInfo, parentID, 68);
KV_CHECK_OFFSET(tagKavoLayerInfo, width, 108);
KV_CHECK_OFFSET(tagKavoLayerInfo, height, 112);
KV_CHECK_OFFSET(tagKavoLayerInfo, worldTransform, 116);

/* GetLayerInfo (the older record). */
typedef struct tagLayerInfo {
  int32_t kind;
  int32_t length;
  int32_t is3D;
  int32_t width;
  int32_t height;
  float worldTransform[16];
} tagLayerInfo;

KV_CHECK_SIZE(tagLayerInfo, 84);
KV_CHECK_OFFSET(tagLayerInfo, length, 4);
KV_CHECK_OFFSET(tagLayerInfo, is3D, 8);
KV_CHECK_OFFSET(tagLayerInfo, width, 12);
KV_CHECK_OFFSET(tagLayerInfo, height, 16);
KV_CHECK_OFFSET(tagLayerInfo, worldTransform, 20);

/* GetTimelineInfo. */
typedef struct tagKavoTimelineInfo {
  int32_t width;
  int32_t height;
  double pixelAspectRatio;
  int32_t frameCount;
  int32_t frameRateRounded;
  double frameRate;
  int32_t sampleRate;
  int32_t channels;           /* 2 */
  int32_t bitsPerSample;      /* 16 */
  uint8_t reserved0[4];
} tagKavoTimelineInfo;

KV_CHECK_SIZE(tagKavoTimelineInfo, 48);
KV_CHECK_OFFSET(tagKavoTimelineInfo, height, 4);
KV_CHECK_OFFSET(tagKavoTimelineInfo, pixelAspectRatio, 8);
KV_CHECK_OFFSET(tagKavoTimelineInfo, frameCount, 16);
KV_CHECK_OFFSET(tagKavoTimelineInfo, frameRateRounded, 20);
KV_CHECK_OFFSET(tagKavoTimelineInfo, frameRate, 24);
KV_CHECK_OFFSET(tagKavoTimelineInfo, sampleRate, 32);
KV_CHECK_OFFSET(tagKavoTimelineInfo, channels, 36);
KV_CHECK_OFFSET(tagKavoTimelineInfo, bitsPerSample, 40);

/* One transform key of CreatePointLayer / ApplyTransformToLayer. */
typedef struct tagKavoLayerTransform {
  int32_t time;               /* ms */
  float x;
  float y;
  float rotationZ;
  float scale;                /* uniform */
} tagKavoLayerTransform;

KV_CHECK_SIZE(tagKavoLayerTransform, 20);
KV_CHECK_OFFSET(tagKavoLayerTransform, x, 4);
KV_CHECK_OFFSET(tagKavoLayerTransform, y, 8);
KV_CHECK_OFFSET(tagKavoLayerTransform, rotationZ, 12);
KV_CHECK_OFFSET(tagKavoLayerTransform, scale, 16);

/* GetCameraInfo. */
typedef struct tagKavoCameraInfo {
  char camera[40];            /* the reference as passed; empty for the default camera */
  float aperture;
  float zoom;
  float focusDistance;
  float blurDoF;
  float nearClip;
  float farClip;
  float projection[16];
  float view[16];             /* world to camera */
  float worldTransform[16];
} tagKavoCameraInfo;

KV_CHECK_SIZE(tagKavoCameraInfo, 256);
KV_CHECK_OFFSET(tagKavoCameraInfo, aperture, 40);
KV_CHECK_OFFSET(tagKavoCameraInfo, zoom, 44);
KV_CHECK_OFFSET(tagKavoCameraInfo, focusDistance, 48);
KV_CHECK_OFFSET(tagKavoCameraInfo, blurDoF, 52);
KV_CHECK_OFFSET(tagKavoCameraInfo, nearClip, 56);
KV_CHECK_OFFSET(tagKavoCameraInfo, farClip, 60);
KV_CHECK_OFFSET(tagKavoCameraInfo, projection, 64);
KV_CHECK_OFFSET(tagKavoCameraInfo, view, 128);
KV_CHECK_OFFSET(tagKavoCameraInfo, worldTransform, 192);

/* One sample of GetMotionBlurInfo. */
typedef struct tagKavoMotionBlurSample {
  float projection[16];
  float view[16];
  int32_t time;               /* ms */
} tagKavoMotionBlurSample;

KV_CHECK_SIZE(tagKavoMotionBlurSample, 132);
KV_CHECK_OFFSET(tagKavoMotionBlurSample, view, 64);
KV_CHECK_OFFSET(tagKavoMotionBlurSample, time, 128);

/* GetLightInfo; GetActiveLights fills an array of these. */
typedef struct tagKavoLightInfo {
  char light[40];             /* the reference as passed */
  int32_t type;
  uint8_t active;
  uint8_t reserved0[3];
  float color[4];
  float intensity;
  uint8_t castShadows;
  uint8_t reserved1[3];
  int32_t falloff;
  float reach;
  float shadowOpacity;
  float shadowDiffusion;
  float shadowColor[4];
  float worldTransform[16];
  float spotlightAngle;
  float spotlightFeather;
} tagKavoLightInfo;

KV_CHECK_SIZE(tagKavoLightInfo, 176);
KV_CHECK_OFFSET(tagKavoLightInfo, type, 40);
KV_CHECK_OFFSET(tagKavoLightInfo, active, 44);
KV_CHECK_OFFSET(tagKavoLightInfo, color, 48);
KV_CHECK_OFFSET(tagKavoLightInfo, intensity, 64);
KV_CHECK_OFFSET(tagKavoLightInfo, castShadows, 68);
KV_CHECK_OFFSET(tagKavoLightInfo, falloff, 72);
KV_CHECK_OFFSET(tagKavoLightInfo, reach, 76);
KV_CHECK_OFFSET(tagKavoLightInfo, shadowOpacity, 80);
KV_CHECK_OFFSET(tagKavoLightInfo, shadowDiffusion, 84);
KV_CHECK_OFFSET(tagKavoLightInfo, shadowColor, 88);
KV_CHECK_OFFSET(tagKavoLightInfo, worldTransform, 104);
KV_CHECK_OFFSET(tagKavoLightInfo, spotlightAngle, 168);
KV_CHECK_OFFSET(tagKavoLightInfo, spotlightFeather, 172);

/* One geometry batch of a 3D model (Get3DModelGeometryBatches). The vertex
   data stays the project's; the offsets can go to GL as attribute offsets. */
typedef struct tag3DModelGeometry {
  const float* data;
  int32_t vertexCount;
  int32_t stride;
  uintptr_t positionOffset;
  uintptr_t textureCoordOffset;
  uintptr_t tangentOffset;
  uintptr_t normalOffset;
  int32_t faceCount;
  int32_t materialIndex;
} tag3DModelGeometry;

KV_CHECK_SIZE(tag3DModelGeometry, 56);
KV_CHECK_OFFSET(tag3DModelGeometry, vertexCount, 8);
KV_CHECK_OFFSET(tag3DModelGeometry, stride, 12);
KV_CHECK_OFFSET(tag3DModelGeometry, positionOffset, 16);
KV_CHECK_OFFSET(tag3DModelGeometry, textureCoordOffset, 24);
KV_CHECK_OFFSET(tag3DModelGeometry, tangentOffset, 32);
KV_CHECK_OFFSET(tag3DModelGeometry, normalOffset, 40);
KV_CHECK_OFFSET(tag3DModelGeometry, faceCount, 48);
KV_CHECK_OFFSET(tag3DModelGeometry, materialIndex, 52);

/* One material of a 3D model (Get3DModelMaterials); the name is spelled so. */
typedef struct tag3DModelMateiral {
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float emissive[4];
  float shininess;
  float diffuseReflectivity;
  float specularReflectivity;
  float opacity;
  uint8_t semiTransparent;
  uint8_t reserved0[7];
  const kv_wchar* textureMap0;   /* file names, the project's texts */
  const kv_wchar* textureMap1;
} tag3DModelMateiral;

KV_CHECK_SIZE(tag3DModelMateiral, 104);
KV_CHECK_OFFSET(tag3DModelMateiral, specular, 16);
KV_CHECK_OFFSET(tag3DModelMateiral, ambient, 32);
KV_CHECK_OFFSET(tag3DModelMateiral, emissive, 48);
KV_CHECK_OFFSET(tag3DModelMateiral, shininess, 64);
KV_CHECK_OFFSET(tag3DModelMateiral, diffuseReflectivity, 68);
KV_CHECK_OFFSET(tag3DModelMateiral, specularReflectivity, 72);
KV_CHECK_OFFSET(tag3DModelMateiral, opacity, 76);
KV_CHECK_OFFSET(tag3DModelMateiral, semiTransparent, 80);
KV_CHECK_OFFSET(tag3DModelMateiral, textureMap0, 88);
KV_CHECK_OFFSET(tag3DModelMateiral, textureMap1, 96);

/* One placed instance of a batch (Get3DModelBatchesInstances). */
typedef struct tag3DModelGeometryInstance {
  int32_t index;
  float matrix[16];
} tag3DModelGeometryInstance;

KV_CHECK_SIZE(tag3DModelGeometryInstance, 68);
KV_CHECK_OFFSET(tag3DModelGeometryInstance, matrix, 4);

/* GetMaskInfo. */
typedef struct tagMaskInfo {
  int32_t numPoints;
  uint8_t isClosed;
  uint8_t isVisible;
  uint8_t reserved0[2];
} tagMaskInfo;

KV_CHECK_SIZE(tagMaskInfo, 8);
KV_CHECK_OFFSET(tagMaskInfo, isClosed, 4);
KV_CHECK_OFFSET(tagMaskInfo, isVisible, 5);

/* One bezier point of GetMaskPoints; handles are absolute positions. */
typedef struct tagMaskPoint {
  float position[2];
  uint8_t isLinear;
  uint8_t reserved0[3];
  float rightHandle[2];
  float leftHandle[2];
} tagMaskPoint;

KV_CHECK_SIZE(tagMaskPoint, 28);
KV_CHECK_OFFSET(tagMaskPoint, isLinear, 8);
KV_CHECK_OFFSET(tagMaskPoint, rightHandle, 12);
KV_CHECK_OFFSET(tagMaskPoint, leftHandle, 20);

/* One vertex of GetTextOutlinePoints, in the text layer's own space. */
typedef struct tagTextOutlinePoint {
  int32_t outline;
  int32_t contour;
  int32_t vertex;
  float position[2];
  float outHandle[2];
  float inHandle[2];
} tagTextOutlinePoint;

KV_CHECK_SIZE(tagTextOutlinePoint, 36);
KV_CHECK_OFFSET(tagTextOutlinePoint, contour, 4);
KV_CHECK_OFFSET(tagTextOutlinePoint, vertex, 8);
KV_CHECK_OFFSET(tagTextOutlinePoint, position, 12);
KV_CHECK_OFFSET(tagTextOutlinePoint, outHandle, 20);
KV_CHECK_OFFSET(tagTextOutlinePoint, inHandle, 28);

/* GetPropertyState / SetPropertyState. */
typedef struct tagPropertyState {
  uint8_t shown;
} tagPropertyState;

KV_CHECK_SIZE(tagPropertyState, 1);

/* A package identity (HostPackageInfo). */
typedef struct tagPackageInfo {
  int32_t id;
  int32_t version;
  int32_t subVersion;
} tagPackageInfo;

KV_CHECK_SIZE(tagPackageInfo, 12);
KV_CHECK_OFFSET(tagPackageInfo, version, 4);
KV_CHECK_OFFSET(tagPackageInfo, subVersion, 8);

/* GetOpenCL, by value; all zero when the host has no OpenCL context.
   context, device and queue are cl_context, cl_device_id, cl_command_queue;
   the event of profileEvent is a cl_event. The queue belongs to the host. */
typedef struct tagKavoOpenCLInfo {
  void* context;
  void* device;
  void* queue;
  void (*profileEvent)(KavoHost* host, const char* label, void* event);
} tagKavoOpenCLInfo;

KV_CHECK_SIZE(tagKavoOpenCLInfo, 32);
KV_CHECK_OFFSET(tagKavoOpenCLInfo, device, 8);
KV_CHECK_OFFSET(tagKavoOpenCLInfo, queue, 16);
KV_CHECK_OFFSET(tagKavoOpenCLInfo, profileEvent, 24);

KV_END_DECLS

#endif /* KAVO_SCENE_RECORDS_H */
