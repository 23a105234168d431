#ifndef KAVO_RENDER_RECORDS_H
#define KAVO_RENDER_RECORDS_H
/* Textures and the four render contexts. All records live on the host's
   stack and are valid only during the call that hands them over. */

#include "kavo/KavoBase.h"

KV_BEGIN_DECLS

/* A GL texture lent by the host. The picture sits at texel (0,0); sample it
   with coordinates from 0 to (extentU, extentV). Colour is premultiplied by
   alpha in every texture the host hands over or takes back (sources,
   outputs, layers, scratch pictures): an effect that works on straight
   colour divides by alpha first and multiplies by the new alpha after, so
   that a transparent pixel never carries colour (the inverse of colour c
   at alpha a is a - c). Opaque pixels are the same either way. The host
   makes pictures straight again only where they leave it, in files. */
typedef struct tagKavoTexture {
  uint32_t name;            /* GL name; 0 when no texture was produced */
  uint32_t target;          /* GL_TEXTURE_2D */
  int32_t internalFormat;
  int32_t allocatedWidth;
  int32_t allocatedHeight;
  int32_t contentWidth;
  int32_t contentHeight;
  float contentOffsetX;
  float contentOffsetY;
  float extentU;            /* contentWidth / allocatedWidth */
  float extentV;            /* contentHeight / allocatedHeight */
  float renderScaleX;
  float renderScaleY;
} tagKavoTexture;

KV_CHECK_SIZE(tagKavoTexture, 52);
KV_CHECK_OFFSET(tagKavoTexture, target, 4);
KV_CHECK_OFFSET(tagKavoTexture, internalFormat, 8);
KV_CHECK_OFFSET(tagKavoTexture, allocatedWidth, 12);
KV_CHECK_OFFSET(tagKavoTexture, allocatedHeight, 16);
KV_CHECK_OFFSET(tagKavoTexture, contentWidth, 20);
KV_CHECK_OFFSET(tagKavoTexture, contentHeight, 24);
KV_CHECK_OFFSET(tagKavoTexture, contentOffsetX, 28);
KV_CHECK_OFFSET(tagKavoTexture, contentOffsetY, 32);
KV_CHECK_OFFSET(tagKavoTexture, extentU, 36);
KV_CHECK_OFFSET(tagKavoTexture, extentV, 40);
KV_CHECK_OFFSET(tagKavoTexture, renderScaleX, 44);
KV_CHECK_OFFSET(tagKavoTexture, renderScaleY, 48);

/* Returned by value by GetAssetInfo. */
typedef struct tagKavoAssetInfo {
  int32_t frameCount;       /* -1 when the asset gives none */
  uint8_t reserved0[4];
  double frameRate;         /* 0.0 when the asset gives none */
  int32_t firstFrame;       /* start offset of the layer or clip in its asset */
  int32_t secondFrame;      /* the asset reference's second frame value */
  int32_t kind;             /* 0..4; 5 when no asset was found */
  uint8_t reserved1[4];
} tagKavoAssetInfo;

KV_CHECK_SIZE(tagKavoAssetInfo, 32);
KV_CHECK_OFFSET(tagKavoAssetInfo, frameRate, 8);
KV_CHECK_OFFSET(tagKavoAssetInfo, firstFrame, 16);
KV_CHECK_OFFSET(tagKavoAssetInfo, secondFrame, 20);
KV_CHECK_OFFSET(tagKavoAssetInfo, kind, 24);

/* 2D effect render context (renderContextType 0). Matrices are 16 floats
   stored by columns. Pass the record back to the texture callbacks as is. */
typedef struct tagKavoRenderContext2D {
  void* renderer;                 /* host's: address of its renderer variable */
  const char* parentID;           /* the layer or clip carrying the effect */
  tagKavoTexture* source;         /* may be null */
  tagKavoTexture* output;         /* may be null */
  uint32_t hostValue;
  float pixelAspectRatio;
  uint8_t compositionSized;       /* width/height are the composition's */
  uint8_t reserved0[3];
  float renderScaleX;
  float renderScaleY;
  uint8_t reserved1[4];
  const float* transform;         /* may be null */
  const float* clipMatrix;        /* output pixels to clip space */
  const float* eyeMatrix;
  const float* cameraProjection;
  const float* cameraView;
  int32_t width;
  int32_t height;
  int32_t resolutionMode;
  int32_t compositionTime;        /* ms in the composition or sequence */
  int32_t time;                   /* ms relative to the layer or clip */
  uint8_t reserved2[4];
  int32_t* growthLeft;            /* message 9: write; message 10: read */
  int32_t* growthRight;
  int32_t* growthTop;
  int32_t* growthBottom;
  int32_t compositionFrame;
  int32_t frame;                  /* 0 .. length-1 */
  int32_t length;                 /* frames of the layer or clip */
  uint8_t linearColor;
  uint8_t reserved3[3];
  const char* instanceID;
  float* pixelTransform;          /* message 19: write 16 floats here */
  float centreOffsetX;
  float centreOffsetY;
  uint8_t backgroundRender;
  uint8_t reserved4[7];
} tagKavoRenderContext2D;

/* The texture callbacks read whatever context they get as the 2D variant. */
typedef tagKavoRenderContext2D tagKavoRenderContext;

KV_CHECK_SIZE(tagKavoRenderContext2D, 200);
KV_CHECK_OFFSET(tagKavoRenderContext2D, parentID, 8);
KV_CHECK_OFFSET(tagKavoRenderContext2D, source, 16);
KV_CHECK_OFFSET(tagKavoRenderContext2D, output, 24);
KV_CHECK_OFFSET(tagKavoRenderContext2D, hostValue, 32);
KV_CHECK_OFFSET(tagKavoRenderContext2D, pixelAspectRatio, 36);
KV_CHECK_OFFSET(tagKavoRenderContext2D, compositionSized, 40);
KV_CHECK_OFFSET(tagKavoRenderContext2D, renderScaleX, 44);
KV_CHECK_OFFSET(tagKavoRenderContext2D, renderScaleY, 48);
KV_CHECK_OFFSET(tagKavoRenderContext2D, transform, 56);
KV_CHECK_OFFSET(tagKavoRenderContext2D, clipMatrix, 64);
KV_CHECK_OFFSET(tagKavoRenderContext2D, eyeMatrix, 72);
KV_CHECK_OFFSET(tagKavoRenderContext2D, cameraProjection, 80);
KV_CHECK_OFFSET(tagKavoRenderContext2D, cameraView, 88);
KV_CHECK_OFFSET(tagKavoRenderContext2D, width, 96);
KV_CHECK_OFFSET(tagKavoRenderContext2D, height, 100);
KV_CHECK_OFFSET(tagKavoRenderContext2D, resolutionMode, 104);
KV_CHECK_OFFSET(tagKavoRenderContext2D, compositionTime, 108);
KV_CHECK_OFFSET(tagKavoRenderContext2D, time, 112);
KV_CHECK_OFFSET(tagKavoRenderContext2D, growthLeft, 120);
KV_CHECK_OFFSET(tagKavoRenderContext2D, growthRight, 128);
KV_CHECK_OFFSET(tagKavoRenderContext2D, growthTop, 136);
KV_CHECK_OFFSET(tagKavoRenderContext2D, growthBottom, 144);
KV_CHECK_OFFSET(tagKavoRenderContext2D, compositionFrame, 152);
KV_CHECK_OFFSET(tagKavoRenderContext2D, frame, 156);
KV_CHECK_OFFSET(tagKavoRenderContext2D, length, 160);
KV_CHECK_OFFSET(tagKavoRenderContext2D, linearColor, 164);
KV_CHECK_OFFSET(tagKavoRenderContext2D, instanceID, 168);
KV_CHECK_OFFSET(tagKavoRenderContext2D, pixelTransform, 176);
KV_CHECK_OFFSET(tagKavoRenderContext2D, centreOffsetX, 184);
KV_CHECK_OFFSET(tagKavoRenderContext2D, centreOffsetY, 188);
KV_CHECK_OFFSET(tagKavoRenderContext2D, backgroundRender, 192);

/* Audio effect render context (renderContextType 1). Samples are 16-bit. */
typedef struct tagKavoRenderContextAudio {
  void* renderer;                 /* refers to null: audio calls have none */
  const char* parentID;
  int32_t channels;
  int32_t sampleRate;
  int32_t bitsPerSample;
  uint8_t reserved0[4];
  uint8_t* samples;               /* may be null */
  int32_t samplesSize;            /* bytes */
  int32_t sampleCount;
  int32_t compositionTime;
  int32_t time;
  int32_t endTime;
  uint8_t reserved1[4];
  int64_t firstSample;
  int64_t samplePosition;
  int32_t hostFlag;
  uint8_t reserved2[4];
  int64_t sourceOffset;
} tagKavoRenderContextAudio;

KV_CHECK_SIZE(tagKavoRenderContextAudio, 96);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, parentID, 8);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, channels, 16);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, sampleRate, 20);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, bitsPerSample, 24);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, samples, 32);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, samplesSize, 40);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, sampleCount, 44);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, compositionTime, 48);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, time, 52);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, endTime, 56);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, firstSample, 64);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, samplePosition, 72);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, hostFlag, 80);
KV_CHECK_OFFSET(tagKavoRenderContextAudio, sourceOffset, 88);

/* Video transition render context (renderContextType 2). */
typedef struct tagKavoRenderContextVideoTransition {
  void* renderer;
  int32_t value1;
  int32_t value2;
  tagKavoTexture* input1;
  tagKavoTexture* input2;
  tagKavoTexture* output;
  uint32_t hostValue;
  float pixelAspectRatio;
  float renderScaleX;
  float renderScaleY;
  const float* clipMatrix;
  const float* matrix2;
  int32_t width;
  int32_t height;
  int32_t resolutionMode;
  int32_t time;
  int32_t startTime;
  int32_t value3;
  int32_t endTime;
  uint8_t backgroundRender;
  uint8_t reserved0[3];
} tagKavoRenderContextVideoTransition;

KV_CHECK_SIZE(tagKavoRenderContextVideoTransition, 104);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, value1, 8);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, value2, 12);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, input1, 16);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, input2, 24);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, output, 32);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, hostValue, 40);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, pixelAspectRatio, 44);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, renderScaleX, 48);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, renderScaleY, 52);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, clipMatrix, 56);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, matrix2, 64);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, width, 72);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, height, 76);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, resolutionMode, 80);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, time, 84);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, startTime, 88);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, value3, 92);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, endTime, 96);
KV_CHECK_OFFSET(tagKavoRenderContextVideoTransition, backgroundRender, 100);

/* Audio transition render context (renderContextType 3). The values and
   buffers are the application's; the host passes them through. */
typedef struct tagKavoRenderContextAudioTransition {
  void* renderer;                 /* refers to null */
  int32_t value1;
  int32_t value2;
  int32_t value3;
  int32_t value4;
  uint8_t* buffer1;
  int32_t size1;
  uint8_t reserved0[4];
  uint8_t* buffer2;
  int32_t size2;
  uint8_t reserved1[4];
  uint8_t* buffer3;
  int32_t size3;
  int32_t value5;
  int32_t value6;
  int32_t value7;
  int32_t value8;
  uint8_t reserved2[4];
} tagKavoRenderContextAudioTransition;

KV_CHECK_SIZE(tagKavoRenderContextAudioTransition, 88);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value1, 8);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value2, 12);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value3, 16);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value4, 20);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, buffer1, 24);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, size1, 32);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, buffer2, 40);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, size2, 48);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, buffer3, 56);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, size3, 64);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value5, 68);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value6, 72);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value7, 76);
KV_CHECK_OFFSET(tagKavoRenderContextAudioTransition, value8, 80);

KV_END_DECLS

#endif /* KAVO_RENDER_RECORDS_H */
