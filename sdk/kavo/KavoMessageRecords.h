#ifndef KAVO_MESSAGE_RECORDS_H
#define KAVO_MESSAGE_RECORDS_H
/* Records that messages hand over in tagKavoAPI.messageData or
   tagKavoAPI.renderContext. Valid only during the call. */

#include "kavo/KavoBase.h"

KV_BEGIN_DECLS

/* Messages 7, 14 (named change) and 16, 17 (name null). */
typedef struct tagKavoPropertyChange {
  const char* name;
  uint8_t reserved0[12];
  int32_t time;
  int32_t changeCode;     /* 1..4 for change reasons 0..3; 0 otherwise */
  uint8_t reserved1[4];
} tagKavoPropertyChange;

KV_CHECK_SIZE(tagKavoPropertyChange, 32);
KV_CHECK_OFFSET(tagKavoPropertyChange, time, 20);
KV_CHECK_OFFSET(tagKavoPropertyChange, changeCode, 24);

/* Message 11: the version of the plug-in that saved the instance. */
typedef struct tagKavoRestoreInfo {
  uint8_t reserved0[8];
  const int32_t* savedVersion;    /* four numbers, major first */
  int32_t savedVersionNumber;     /* the four written one after another: 1.2.0.5 -> 1205 */
  uint8_t reserved1[12];
} tagKavoRestoreInfo;

KV_CHECK_SIZE(tagKavoRestoreInfo, 32);
KV_CHECK_OFFSET(tagKavoRestoreInfo, savedVersion, 8);
KV_CHECK_OFFSET(tagKavoRestoreInfo, savedVersionNumber, 16);

/* Messages 1001..1013 (renderContextType 4). */
typedef struct tagKavoCustomUIContext {
  const char* objectID;           /* the layer, clip or transition carrying the effect */
  const char* controlName;        /* null for 1012 and 1013 */
  int32_t viewportWidth;
  int32_t viewportHeight;
  double pixelScaleX;
  double pixelScaleY;
  double backgroundRed;
  double backgroundGreen;
  double backgroundBlue;
  int32_t compositionTime;
  int32_t time;
  int32_t compositionFrame;
  int32_t frame;
  int32_t length;
  float matrix[16];
  uint8_t reserved0[4];
  double viewerValue3;
  uint8_t flag;
  uint8_t linearColor;
  uint8_t reserved1[6];
} tagKavoCustomUIContext;

KV_CHECK_SIZE(tagKavoCustomUIContext, 168);
KV_CHECK_OFFSET(tagKavoCustomUIContext, controlName, 8);
KV_CHECK_OFFSET(tagKavoCustomUIContext, viewportWidth, 16);
KV_CHECK_OFFSET(tagKavoCustomUIContext, viewportHeight, 20);
KV_CHECK_OFFSET(tagKavoCustomUIContext, pixelScaleX, 24);
KV_CHECK_OFFSET(tagKavoCustomUIContext, pixelScaleY, 32);
KV_CHECK_OFFSET(tagKavoCustomUIContext, backgroundRed, 40);
KV_CHECK_OFFSET(tagKavoCustomUIContext, backgroundGreen, 48);
KV_CHECK_OFFSET(tagKavoCustomUIContext, backgroundBlue, 56);
KV_CHECK_OFFSET(tagKavoCustomUIContext, compositionTime, 64);
KV_CHECK_OFFSET(tagKavoCustomUIContext, time, 68);
KV_CHECK_OFFSET(tagKavoCustomUIContext, compositionFrame, 72);
KV_CHECK_OFFSET(tagKavoCustomUIContext, frame, 76);
KV_CHECK_OFFSET(tagKavoCustomUIContext, length, 80);
KV_CHECK_OFFSET(tagKavoCustomUIContext, matrix, 84);
KV_CHECK_OFFSET(tagKavoCustomUIContext, viewerValue3, 152);
KV_CHECK_OFFSET(tagKavoCustomUIContext, flag, 160);
KV_CHECK_OFFSET(tagKavoCustomUIContext, linearColor, 161);

/* Messages 1004..1009: mouse events fill the first and last parts, key
   events the middle. */
typedef struct tagKavoUIEvent {
  int32_t mouseValue1;
  int32_t mouseValue2;
  double mouseReal;
  int32_t keyCode;
  uint8_t reserved0[4];
  const char* keyText;
  int32_t mouseValues[4];
} tagKavoUIEvent;

KV_CHECK_SIZE(tagKavoUIEvent, 48);
KV_CHECK_OFFSET(tagKavoUIEvent, mouseValue2, 4);
KV_CHECK_OFFSET(tagKavoUIEvent, mouseReal, 8);
KV_CHECK_OFFSET(tagKavoUIEvent, keyCode, 16);
KV_CHECK_OFFSET(tagKavoUIEvent, keyText, 24);
KV_CHECK_OFFSET(tagKavoUIEvent, mouseValues, 32);

/* Message 102 (renderContextType 6). Content bounds and size are filled only
   for plug-ins with KAVO_FEATURE_CONTENT_BOUNDS. */
typedef struct tagKavoBehaviorMC {
  const char* parentID;
  int32_t time2;
  int32_t time1;
  uint8_t reserved0[8];
  float* matrix;          /* 16 floats holding the identity: write the transformation */
  float minX;
  float minY;
  float maxX;
  float maxY;
  int32_t width;
  int32_t height;
} tagKavoBehaviorMC;

KV_CHECK_SIZE(tagKavoBehaviorMC, 56);
KV_CHECK_OFFSET(tagKavoBehaviorMC, time2, 8);
KV_CHECK_OFFSET(tagKavoBehaviorMC, time1, 12);
KV_CHECK_OFFSET(tagKavoBehaviorMC, matrix, 24);
KV_CHECK_OFFSET(tagKavoBehaviorMC, minX, 32);
KV_CHECK_OFFSET(tagKavoBehaviorMC, minY, 36);
KV_CHECK_OFFSET(tagKavoBehaviorMC, maxX, 40);
KV_CHECK_OFFSET(tagKavoBehaviorMC, maxY, 44);
KV_CHECK_OFFSET(tagKavoBehaviorMC, width, 48);
KV_CHECK_OFFSET(tagKavoBehaviorMC, height, 52);

/* Message 104 (renderContextType 7). */
typedef struct tagKavoBehaviorOMC {
  const char* parentID;
  int32_t time2;
  int32_t time1;
  uint8_t reserved0[8];
  float opacity;          /* 1.0 on entry: write the opacity factor */
  uint8_t reserved1[4];
} tagKavoBehaviorOMC;

KV_CHECK_SIZE(tagKavoBehaviorOMC, 32);
KV_CHECK_OFFSET(tagKavoBehaviorOMC, time2, 8);
KV_CHECK_OFFSET(tagKavoBehaviorOMC, time1, 12);
KV_CHECK_OFFSET(tagKavoBehaviorOMC, opacity, 24);

/* One sub-object of message 105 (92 bytes, records packed back to back). */
typedef struct tagKavoSubObject {
  float matrix[16];
  float value;
  uint8_t clipFlag1;
  uint8_t reserved0[3];
  float clip[4];
  uint8_t clipFlag2;
  uint8_t reserved1[3];
} tagKavoSubObject;

KV_CHECK_SIZE(tagKavoSubObject, 92);
KV_CHECK_OFFSET(tagKavoSubObject, value, 64);
KV_CHECK_OFFSET(tagKavoSubObject, clipFlag1, 68);
KV_CHECK_OFFSET(tagKavoSubObject, clip, 72);
KV_CHECK_OFFSET(tagKavoSubObject, clipFlag2, 88);

/* Message 105 (renderContextType 8). */
typedef struct tagKavoSubObjectBehaviorMC {
  const char* parentID;
  int32_t time2;
  int32_t time1;
  uint8_t reserved0[8];
  float parentMatrix[16];
  int32_t subObjectCount;
  uint8_t reserved1[4];
  tagKavoSubObject* subObjects;
  float point1X;
  float point1Y;
  float point2X;
  float point2Y;
} tagKavoSubObjectBehaviorMC;

KV_CHECK_SIZE(tagKavoSubObjectBehaviorMC, 120);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, time2, 8);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, time1, 12);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, parentMatrix, 24);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, subObjectCount, 88);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, subObjects, 96);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, point1X, 104);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, point1Y, 108);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, point2X, 112);
KV_CHECK_OFFSET(tagKavoSubObjectBehaviorMC, point2Y, 116);

/* Message 101 (renderContextType 5): geometry effects. The input is a list
   of objects (one per glyph of a text layer): vertices, triangles and planar
   polygons. A plug-in hands its result back through the record's callback,
   during the call, with a shape of its own; the host copies it. */
typedef struct tagKavoGeometryVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
} tagKavoGeometryVertex;

typedef struct tagKavoGeometryTriangle {
  int32_t indices[3];
  int32_t frontMaterial;
  int32_t backMaterial;
} tagKavoGeometryTriangle;

/* Polygon flags: 1 back cap, 2 front cap; 4 an outline lying inside another
   outline (a stroke band's inner part, the fill within its stroke), 8 any
   other contour. */
typedef struct tagKavoGeometryPolygon {
  int32_t* indices;
  int32_t indexCount;
  int32_t material;
  int32_t backMaterial;
  int32_t flags;
} tagKavoGeometryPolygon;

typedef struct tagKavoGeometryObject {
  tagKavoGeometryVertex* vertices;
  int32_t vertexCount;
  int32_t reserved0;
  tagKavoGeometryTriangle* triangles;
  int32_t triangleCount;
  int32_t reserved1;
  tagKavoGeometryPolygon* polygons;
  int32_t polygonCount;
  float transform[16]; /* column-major, translation in 12 to 14 */
  int32_t reserved2;
} tagKavoGeometryObject;

typedef struct tagKavoGeometryShape {
  tagKavoGeometryObject* objects;
  int32_t objectCount;
  int32_t reserved0;
} tagKavoGeometryShape;

struct tagKavoGeometryMC;
typedef void (*KavoGeometryResultProc)(struct tagKavoGeometryMC* record, tagKavoGeometryShape* result);

typedef struct tagKavoGeometryMC {
  tagKavoGeometryShape* shape;
  KavoGeometryResultProc result; /* call with this record, before returning */
  int32_t time;                  /* composition time, ms */
  int32_t layerTime;             /* ms from the layer's start */
  void* resultContext;           /* the host's */
  int32_t frame;
  int32_t layerFrame;
  int32_t layerFrameCount;
  int32_t reserved0;
} tagKavoGeometryMC;

KV_CHECK_SIZE(tagKavoGeometryVertex, 32);
KV_CHECK_OFFSET(tagKavoGeometryVertex, normal, 12);
KV_CHECK_OFFSET(tagKavoGeometryVertex, texCoord, 24);
KV_CHECK_SIZE(tagKavoGeometryTriangle, 20);
KV_CHECK_OFFSET(tagKavoGeometryTriangle, frontMaterial, 12);
KV_CHECK_OFFSET(tagKavoGeometryTriangle, backMaterial, 16);
KV_CHECK_SIZE(tagKavoGeometryPolygon, 24);
KV_CHECK_OFFSET(tagKavoGeometryPolygon, indexCount, 8);
KV_CHECK_OFFSET(tagKavoGeometryPolygon, material, 12);
KV_CHECK_OFFSET(tagKavoGeometryPolygon, backMaterial, 16);
KV_CHECK_OFFSET(tagKavoGeometryPolygon, flags, 20);
KV_CHECK_SIZE(tagKavoGeometryObject, 112);
KV_CHECK_OFFSET(tagKavoGeometryObject, vertexCount, 8);
KV_CHECK_OFFSET(tagKavoGeometryObject, triangles, 16);
KV_CHECK_OFFSET(tagKavoGeometryObject, triangleCount, 24);
KV_CHECK_OFFSET(tagKavoGeometryObject, polygons, 32);
KV_CHECK_OFFSET(tagKavoGeometryObject, polygonCount, 40);
KV_CHECK_OFFSET(tagKavoGeometryObject, transform, 44);
KV_CHECK_OFFSET(tagKavoGeometryObject, reserved2, 108);
KV_CHECK_SIZE(tagKavoGeometryShape, 16);
KV_CHECK_OFFSET(tagKavoGeometryShape, objectCount, 8);
KV_CHECK_SIZE(tagKavoGeometryMC, 48);
KV_CHECK_OFFSET(tagKavoGeometryMC, result, 8);
KV_CHECK_OFFSET(tagKavoGeometryMC, time, 16);
KV_CHECK_OFFSET(tagKavoGeometryMC, layerTime, 20);
KV_CHECK_OFFSET(tagKavoGeometryMC, resultContext, 24);
KV_CHECK_OFFSET(tagKavoGeometryMC, frame, 32);
KV_CHECK_OFFSET(tagKavoGeometryMC, layerFrame, 36);
KV_CHECK_OFFSET(tagKavoGeometryMC, layerFrameCount, 40);

/* Message 103 (renderContextType 9): the application's record, passed
   through by the host unread. */
typedef struct tagKavoBehaviorSC tagKavoBehaviorSC;

KV_END_DECLS

#endif /* KAVO_MESSAGE_RECORDS_H */
