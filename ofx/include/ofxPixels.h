#ifndef PENDREL_OFX_PIXELS_H
#define PENDREL_OFX_PIXELS_H
/*
 * OpenFX pixel types: one colour of an image, per component layout (RGBA,
 * RGB, YUVA) and per component type (8-bit unsigned "B", 16-bit unsigned
 * "S", 32-bit float "F", 64-bit double "D"). Components lie in the order of
 * the name, packed without padding, as image rows hold them.
 *
 * Written for Pendrel; names and layouts follow the published OpenFX
 * standard. Usable from C and C++.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OfxRGBAColourB {
  unsigned char r, g, b, a;
} OfxRGBAColourB;

typedef struct OfxRGBAColourS {
  unsigned short r, g, b, a;
} OfxRGBAColourS;

typedef struct OfxRGBAColourF {
  float r, g, b, a;
} OfxRGBAColourF;

typedef struct OfxRGBAColourD {
  double r, g, b, a;
} OfxRGBAColourD;

typedef struct OfxRGBColourB {
  unsigned char r, g, b;
} OfxRGBColourB;

typedef struct OfxRGBColourS {
  unsigned short r, g, b;
} OfxRGBColourS;

typedef struct OfxRGBColourF {
  float r, g, b;
} OfxRGBColourF;

typedef struct OfxRGBColourD {
  double r, g, b;
} OfxRGBColourD;

/* YUVA images are deprecated in the standard; the types remain for the
   sources that still name them. */
typedef struct OfxYUVAColourB {
  unsigned char y, u, v, a;
} OfxYUVAColourB;

typedef struct OfxYUVAColourS {
  unsigned short y, u, v, a;
} OfxYUVAColourS;

typedef struct OfxYUVAColourF {
  float y, u, v, a;
} OfxYUVAColourF;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_PIXELS_H */
