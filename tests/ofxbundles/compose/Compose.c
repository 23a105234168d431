/* Effects as users apply them to composition layers, one per definition
   (CPU images, bytes and floats, nearest sampling, transparent outside
   the source):

   COMPOSE_AVERAGE "OFX Frame Average" (filter): needs its source at
     time - 1 to time + 1 and averages what it gets; traces "average=N",
     the number of frames it read.
   COMPOSE_OVER "OFX Over" (filter): "Matte" over "Source"; "Matte" is a
     second input, so the host offers a layer picker for it.
   COMPOSE_TRANSFORM "OFX Transform" (filter): turns its source by "angle"
     degrees (counter-clockwise) about "centre" (XYAbsolute, normalised
     default 0.5, 0.5), then moves it by "translate"; with "onSource" the
     centre is the middle of the source's region of definition instead.
     Its region of definition is the source's, so placed. Traces
     "source=X1,Y1,X2,Y2" (the source clip's region of definition) and
     "centre=X,Y" (the centre it turned about).
   COMPOSE_PIN "OFX Corner Pin" (filter): puts the source's region of
     definition onto the quad "bottomLeft", "bottomRight", "topRight",
     "topLeft" (XYAbsolute, normalised defaults at the corners), which is
     its region of definition.
   COMPOSE_BOX "OFX Box" (generator, general): fills "position" (normalised
     default 0, 0) to "position" + "size" (XY, normalised default 1, 1) with
     opaque "colour"; that rectangle is its region of definition.
   COMPOSE_DUAL "OFX Dual" (filter and transition, one identifier): inverts
     its source as a filter, mixes by "Transition" as a transition.
   COMPOSE_OFFSET "OFX Time Offset" (filter): shows its source at time -
     "offset" (integer, default 1), transparent where it gets none; traces
     "offset.time=T" and "offset.image=0|1".
   COMPOSE_PIN_RESET "OFX Pin From To" (filter): maps the quad "from1".."from4"
     onto the quad "to1".."to4" (XYAbsolute, normalised defaults at the
     corners, bottom-left first, counter-clockwise); its region of definition
     is the bounds of "to". As corner pins of plug-in collections do, the
     user's first connection of "Source" (a change of reason
     "OfxChangeUserEdited" while the hidden, persistent boolean
     "srcClipChanged" is false) sets every point to the corners of the
     source's region of definition and "srcClipChanged" to true. Traces
     "change=NAME,REASON" for each instance change and "reset" when it
     resets.
   COMPOSE_PREMULT "OFX Premult From Source" (filter): as colour filters of
     plug-in collections do, the user's connection of "Source" (reason
     "OfxChangeUserEdited") sets the boolean "premult" (default false) to
     whether the source clip says "OfxImageAlphaPremultiplied", tracing
     "premult.set=0|1"; renders its source unchanged, tracing "premult=0|1"
     (the value it reads).
   COMPOSE_MARGIN "OFX Margin" (filter): its region of definition is the
     source's grown by 3 on the left, 1 below, 5 on the right and 7 above;
     while "identity" (boolean, default true) holds it answers identity on
     "Source", otherwise its render fails.
   COMPOSE_SHEET "OFX Sheet" (filter): a sheet from (0, 0) to the integers
     "sheetWidth" and "sheetHeight" (default 3072 x 2048), its region of
     definition, showing its source unscaled at the sheet's bottom-left
     corner, transparent elsewhere, as contact sheets place their first
     cell. */
#include "render/RenderBundle.h"

#include <math.h>

#ifndef COMPOSE_ID
#error "COMPOSE_ID names the variant"
#endif

/* Not every variant uses every helper. */
#define HELPER static __attribute__((unused))

/* Pi to double precision, for turning the transform variant's degrees into radians. */
#define COMPOSE_PI 3.14159265358979323846

/* Fetches the parameter by name and reads 1, 2 or 4 doubles at `time` into `v`. Other counts, or a
   parameter that cannot be fetched, leave `v` as the caller set it, so callers preset their
   defaults. */
HELPER void ReadDoubles(OfxParamSetHandle params, const char* name, double time, double* v, int count) {
  OfxParamHandle param = NULL;
  if (g_parameters->paramGetHandle(params, name, &param, NULL) != kOfxStatOK) return;
  if (count == 1) g_parameters->paramGetValueAtTime(param, time, &v[0]);
  if (count == 2) g_parameters->paramGetValueAtTime(param, time, &v[0], &v[1]);
  if (count == 4) g_parameters->paramGetValueAtTime(param, time, &v[0], &v[1], &v[2], &v[3]);
}

/* Defines a 2D double parameter with the given double type and default (x, y). With `normalised`,
   the defaults are in normalised coordinates, so 0.5, 0.5 is the middle of the project rather than
   canonical point 0.5, 0.5. */
HELPER OfxStatus DefinePoint(OfxParamSetHandle params, const char* name, const char* type, double x, double y,
                             int normalised) {
  OfxPropertySetHandle props = NULL;
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble2D, name, &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, type);
  if (normalised)
    g_properties->propSetString(props, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, x);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, y);
  return kOfxStatOK;
}

/* The source clip's region of definition at `time`, or the all-zero rectangle when the clip handle
   cannot be fetched. */
HELPER OfxRectD SourceRegion(OfxImageEffectHandle effect, double time) {
  OfxImageClipHandle clip = NULL;
  OfxRectD r = {0, 0, 0, 0};
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &clip, NULL) == kOfxStatOK)
    g_effects->clipGetRegionOfDefinition(clip, time, &r);
  return r;
}

/* Fetches the named clip's image at `time` and parses it into `image`, returning 1 only when both
   succeed. In that case the caller must release it through image->handle; when parsing fails, the
   handle is released here. */
HELPER int GetClipImage(OfxImageEffectHandle effect, const char* name, double time, Image* image) {
  OfxImageClipHandle clip = NULL;
  OfxPropertySetHandle handle = NULL;
  if (g_effects->clipGetHandle(effect, name, &clip, NULL) != kOfxStatOK) return 0;
  if (g_effects->clipGetImage(clip, time, NULL, &handle) != kOfxStatOK) return 0;
  if (!ReadImage(handle, image)) {
    g_effects->clipReleaseImage(handle);
    return 0;
  }
  return 1;
}

/* The pixel of `image` under canonical (x, y) at render scale 1; clear
   outside. */
HELPER void Sample(const Image* image, double x, double y, float rgba[4]) {
  /* floor sends a pixel centre such as 2.5 to pixel 2, and -0.5 to -1 where truncation would give
     0. */
  const int sx = (int)floor(x), sy = (int)floor(y);
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
  if (Inside(image, sx, sy)) GetPixel(image, sx, sy, rgba);
}

/* --- placement: where an output pixel centre comes from ------------------ */

#if defined(COMPOSE_TRANSFORM)

typedef struct {
  /* Rotation centre, translation, and the angle's cosine and sine, computed once per
     ReadPlacement. */
  double centre[2], translate[2], c, s;
} Placement;

/* Reads centre, translation, angle and "onSource" at `time`. With "onSource" on, the centre
   becomes the middle of the source region; without a parameter set it returns the identity
   placement. */
static Placement ReadPlacement(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  double angle = 0, onSource = 0;
  /* Zero centre and translation with cosine 1 and sine 0 move nothing. */
  Placement p = {{0, 0}, {0, 0}, 1, 0};
  int on = 0;
  OfxParamHandle param = NULL;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return p;
  ReadDoubles(params, "centre", time, p.centre, 2);
  ReadDoubles(params, "translate", time, p.translate, 2);
  ReadDoubles(params, "angle", time, &angle, 1);
  if (g_parameters->paramGetHandle(params, "onSource", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &on);
  onSource = on;
  if (onSource != 0) {
    const OfxRectD r = SourceRegion(effect, time);
    p.centre[0] = (r.x1 + r.x2) / 2;
    p.centre[1] = (r.y1 + r.y2) / 2;
  }
  /* Degrees to radians: an angle of 90 gives c close to 0 and s equal to 1. */
  p.c = cos(angle * COMPOSE_PI / 180.0);
  p.s = sin(angle * COMPOSE_PI / 180.0);
  return p;
}

/* Output -> source. */
static void Back(const Placement* p, double x, double y, double* sx, double* sy) {
  /* Undoes the translation, then rotates by minus the angle about the centre, the inverse of
     Forward, so Render can pull each output pixel from the source. At 90 degrees about (0, 0),
     output (0, 1) comes from source (1, 0). */
  const double dx = x - p->translate[0] - p->centre[0], dy = y - p->translate[1] - p->centre[1];
  *sx = p->c * dx + p->s * dy + p->centre[0];
  *sy = -p->s * dx + p->c * dy + p->centre[1];
}

/* Rotates counter-clockwise about the centre, then translates: at 90 degrees about (0, 0), (1, 0)
   goes to (0, 1). */
static void Forward(const Placement* p, double x, double y, double* ox, double* oy) {
  const double dx = x - p->centre[0], dy = y - p->centre[1];
  *ox = p->c * dx - p->s * dy + p->centre[0] + p->translate[0];
  *oy = p->s * dx + p->c * dy + p->centre[1] + p->translate[1];
}

/* Maps the four source corners forward and takes their bounding box. A 100 x 50 source at the
   origin, turned 90 degrees about (50, 25), gives (25, -25, 75, 75). */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  const Placement p = ReadPlacement(effect, time);
  const OfxRectD r = SourceRegion(effect, time);
  const double xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
  /* Starts as an inverted box so the first corner sets all four edges. */
  OfxRectD out = {1e30, 1e30, -1e30, -1e30};
  int i;
  for (i = 0; i < 4; ++i) {
    double x, y;
    Forward(&p, xs[i], ys[i], &x, &y);
    /* Quarter turns land on whole pixels, whatever the rounding of sin. */
    x = floor(x * 1e6 + 0.5) / 1e6;
    y = floor(y * 1e6 + 0.5) / 1e6;
    out.x1 = fmin(out.x1, x);
    out.y1 = fmin(out.y1, y);
    out.x2 = fmax(out.x2, x);
    out.y2 = fmax(out.y2, y);
  }
  return out;
}

#elif defined(COMPOSE_PIN)

/* Corner names in the order the homography indexes them: q[0] bottom-left, q[1] bottom-right, q[2]
   top-right, q[3] top-left. */
static const char* const g_corners[4] = {"bottomLeft", "bottomRight", "topRight", "topLeft"};

typedef struct {
  double m[9];  /* canonical output -> unit square, homogeneous */
  /* Source region read with the quad, used by Back to stretch the unit square over the source. */
  OfxRectD source;
  /* 1 only when the quad map and its inverse both exist. */
  int valid;
} Placement;

/* Builds the projective map of the unit square onto the corner quad, then inverts it by adjugate
   over determinant, so Back can go from output to unit square. A degenerate quad leaves valid at
   0. */
static Placement ReadPlacement(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  double q[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  double a, b, c, d, e, f, g, h, dx1, dx2, dx3, dy1, dy2, dy3, det;
  Placement p;
  int i;
  /* Zeroing makes valid 0 and the matrix all zero on every early return. */
  memset(&p, 0, sizeof p);
  p.source = SourceRegion(effect, time);
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return p;
  for (i = 0; i < 4; ++i) ReadDoubles(params, g_corners[i], time, q[i], 2);
  /* The unit square onto the quad, then inverted. */
  dx1 = q[1][0] - q[2][0];
  dx2 = q[3][0] - q[2][0];
  /* dx3 and dy3 are both zero exactly when the quad is a parallelogram, which makes g and h zero
     and the map affine. */
  dx3 = q[0][0] - q[1][0] + q[2][0] - q[3][0];
  dy1 = q[1][1] - q[2][1];
  dy2 = q[3][1] - q[2][1];
  dy3 = q[0][1] - q[1][1] + q[2][1] - q[3][1];
  /* A zero determinant means the two edges at the top-right corner are parallel, for instance when
     corners are collinear. */
  det = dx1 * dy2 - dx2 * dy1;
  if (det == 0) return p;
  /* g and h are the perspective terms. For the unit square itself, det is -1, g = h = 0, and a = e
     = 1 with every other term 0: the identity. */
  g = (dx3 * dy2 - dx2 * dy3) / det;
  h = (dx1 * dy3 - dx3 * dy1) / det;
  a = q[1][0] - q[0][0] + g * q[1][0];
  b = q[3][0] - q[0][0] + h * q[3][0];
  c = q[0][0];
  d = q[1][1] - q[0][1] + g * q[1][1];
  e = q[3][1] - q[0][1] + h * q[3][1];
  f = q[0][1];
  {
    const double m[9] = {a, b, c, d, e, f, g, h, 1};
    /* Cofactors, laid out row-major as the adjugate; `all` is the determinant by expansion along
       the first row. */
    const double i0 = m[4] * m[8] - m[5] * m[7], i1 = m[2] * m[7] - m[1] * m[8], i2 = m[1] * m[5] - m[2] * m[4];
    const double i3 = m[5] * m[6] - m[3] * m[8], i4 = m[0] * m[8] - m[2] * m[6], i5 = m[2] * m[3] - m[0] * m[5];
    const double i6 = m[3] * m[7] - m[4] * m[6], i7 = m[1] * m[6] - m[0] * m[7], i8 = m[0] * m[4] - m[1] * m[3];
    const double all = m[0] * i0 + m[1] * i3 + m[2] * i6;
    if (all == 0) return p;
    p.m[0] = i0 / all, p.m[1] = i1 / all, p.m[2] = i2 / all;
    p.m[3] = i3 / all, p.m[4] = i4 / all, p.m[5] = i5 / all;
    p.m[6] = i6 / all, p.m[7] = i7 / all, p.m[8] = i8 / all;
  }
  p.valid = 1;
  return p;
}

/* Maps an output point to (u, v) in the unit square and rejects points outside [0, 1). It then
   stretches (u, v) over the source region: with source (0, 0, 200, 100), (0.5, 0.25) becomes (100,
   25). */
static void Back(const Placement* p, double x, double y, double* sx, double* sy) {
  const double w = p->m[6] * x + p->m[7] * y + p->m[8];
  double u, v;
  *sx = *sy = -1e30;
  if (!p->valid || w == 0) return;
  u = (p->m[0] * x + p->m[1] * y + p->m[2]) / w;
  v = (p->m[3] * x + p->m[4] * y + p->m[5]) / w;
  /* Rejected points keep -1e30, which Sample turns into a clear pixel; the half-open test leaves
     the top and right edges out. */
  if (u < 0 || u >= 1 || v < 0 || v >= 1) return;
  *sx = p->source.x1 + u * (p->source.x2 - p->source.x1);
  *sy = p->source.y1 + v * (p->source.y2 - p->source.y1);
}

/* The bounding box of the four corner parameters, or the source region when the parameter set is
   unavailable. Corners (10, 20), (110, 0), (120, 90) and (0, 100) give (0, 0, 120, 100). */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxRectD out = {1e30, 1e30, -1e30, -1e30};
  int i;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return SourceRegion(effect, time);
  for (i = 0; i < 4; ++i) {
    double q[2] = {0, 0};
    ReadDoubles(params, g_corners[i], time, q, 2);
    out.x1 = fmin(out.x1, q[0]);
    out.y1 = fmin(out.y1, q[1]);
    out.x2 = fmax(out.x2, q[0]);
    out.y2 = fmax(out.y2, q[1]);
  }
  return out;
}

#elif defined(COMPOSE_PIN_RESET)

/* Index i of each list is corner i for SquareToQuad, bottom-left first and counter-clockwise. */
static const char* const g_from[4] = {"from1", "from2", "from3", "from4"};
static const char* const g_to[4] = {"to1", "to2", "to3", "to4"};

/* The unit square onto quad q (homogeneous, row-major). */
static int SquareToQuad(double q[4][2], double m[9]) {
  /* Fills m with the row-major homography taking (0, 0), (1, 0), (1, 1), (0, 1) to q[0..3]. It
     returns 0 with m untouched when det is zero; for an axis-aligned W x H rectangle at the origin
     it gives a plain scale, m[0] = W and m[4] = H. */
  const double dx1 = q[1][0] - q[2][0], dx2 = q[3][0] - q[2][0], dx3 = q[0][0] - q[1][0] + q[2][0] - q[3][0];
  const double dy1 = q[1][1] - q[2][1], dy2 = q[3][1] - q[2][1], dy3 = q[0][1] - q[1][1] + q[2][1] - q[3][1];
  const double det = dx1 * dy2 - dx2 * dy1;
  double g, h;
  if (det == 0) return 0;
  g = (dx3 * dy2 - dx2 * dy3) / det;
  h = (dx1 * dy3 - dx3 * dy1) / det;
  m[0] = q[1][0] - q[0][0] + g * q[1][0];
  m[1] = q[3][0] - q[0][0] + h * q[3][0];
  m[2] = q[0][0];
  m[3] = q[1][1] - q[0][1] + g * q[1][1];
  m[4] = q[3][1] - q[0][1] + h * q[3][1];
  m[5] = q[0][1];
  m[6] = g;
  m[7] = h;
  m[8] = 1;
  return 1;
}

static int Invert(const double m[9], double r[9]) {
  /* Adjugate over determinant, as in the corner pin; returns 0 and leaves r untouched when the
     matrix is singular. */
  const double i0 = m[4] * m[8] - m[5] * m[7], i1 = m[2] * m[7] - m[1] * m[8], i2 = m[1] * m[5] - m[2] * m[4];
  const double i3 = m[5] * m[6] - m[3] * m[8], i4 = m[0] * m[8] - m[2] * m[6], i5 = m[2] * m[3] - m[0] * m[5];
  const double i6 = m[3] * m[7] - m[4] * m[6], i7 = m[1] * m[6] - m[0] * m[7], i8 = m[0] * m[4] - m[1] * m[3];
  const double all = m[0] * i0 + m[1] * i3 + m[2] * i6;
  if (all == 0) return 0;
  r[0] = i0 / all, r[1] = i1 / all, r[2] = i2 / all;
  r[3] = i3 / all, r[4] = i4 / all, r[5] = i5 / all;
  r[6] = i6 / all, r[7] = i7 / all, r[8] = i8 / all;
  return 1;
}

typedef struct {
  double from[9]; /* unit square -> "from" */
  double to[9];   /* "to" -> unit square */
  /* 1 only when both quads give a map and the "to" map inverts. */
  int valid;
} Placement;

/* Points that cannot be read keep the values the caller set. */
static void ReadQuad(OfxParamSetHandle params, const char* const names[4], double time, double q[4][2]) {
  int i;
  for (i = 0; i < 4; ++i) ReadDoubles(params, names[i], time, q[i], 2);
}

/* Builds the square-to-"from" map and the inverse of the square-to-"to" map; Back applies the
   second, then the first. The && chain stops at the first step that fails, leaving valid 0. */
static Placement ReadPlacement(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  double from[4][2], to[4][2], toMatrix[9];
  Placement p;
  memset(&p, 0, sizeof p);
  memset(from, 0, sizeof from);
  memset(to, 0, sizeof to);
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return p;
  ReadQuad(params, g_from, time, from);
  ReadQuad(params, g_to, time, to);
  /* Only the bottom-left and top-right point of each quad are traced. */
  Trace("from=%g,%g,%g,%g", from[0][0], from[0][1], from[2][0], from[2][1]);
  Trace("to=%g,%g,%g,%g", to[0][0], to[0][1], to[2][0], to[2][1]);
  p.valid = SquareToQuad(from, p.from) && SquareToQuad(to, toMatrix) && Invert(toMatrix, p.to);
  return p;
}

/* Goes from output to unit square through the inverse "to" map, rejects points outside it, then on
   to "from". With "to" (0, 0)-(100, 50) and "from" (0, 0)-(200, 100), output (50, 25) gives (0.5,
   0.5) and then source (100, 50). */
static void Back(const Placement* p, double x, double y, double* sx, double* sy) {
  const double* t = p->to;
  const double* f = p->from;
  const double w = t[6] * x + t[7] * y + t[8];
  double u, v, fw;
  *sx = *sy = -1e30;
  if (!p->valid || w == 0) return;
  u = (t[0] * x + t[1] * y + t[2]) / w;
  v = (t[3] * x + t[4] * y + t[5]) / w;
  if (u < 0 || u >= 1 || v < 0 || v >= 1) return;
  fw = f[6] * u + f[7] * v + f[8];
  if (fw == 0) return;
  *sx = (f[0] * u + f[1] * v + f[2]) / fw;
  *sy = (f[3] * u + f[4] * v + f[5]) / fw;
}

/* The bounding box of the four "to" points, or the source region when the parameter set is
   unavailable. */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxRectD out = {1e30, 1e30, -1e30, -1e30};
  int i;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return SourceRegion(effect, time);
  for (i = 0; i < 4; ++i) {
    double q[2] = {0, 0};
    ReadDoubles(params, g_to[i], time, q, 2);
    out.x1 = fmin(out.x1, q[0]);
    out.y1 = fmin(out.y1, q[1]);
    out.x2 = fmax(out.x2, q[0]);
    out.y2 = fmax(out.y2, q[1]);
  }
  return out;
}

/* Traces every instance change but acts only on a user edit of the "Source" clip while
   "srcClipChanged" is false. It then sets all eight points to the source region's corners at the
   change's time and raises the flag, so later edits leave the points alone. */
static void InstanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  char *type = NULL, *name = NULL, *reason = NULL;
  double time = 0;
  OfxParamSetHandle params = NULL;
  OfxParamHandle changed = NULL;
  int done = 0, i;
  g_properties->propGetString(inArgs, kOfxPropType, 0, &type);
  g_properties->propGetString(inArgs, kOfxPropName, 0, &name);
  g_properties->propGetString(inArgs, kOfxPropChangeReason, 0, &reason);
  g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  Trace("change=%s,%s", name != NULL ? name : "", reason != NULL ? reason : "");
  if (type == NULL || name == NULL || reason == NULL || strcmp(type, kOfxTypeClip) != 0 ||
      strcmp(name, kOfxImageEffectSimpleSourceClipName) != 0 || strcmp(reason, kOfxChangeUserEdited) != 0)
    return;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK ||
      g_parameters->paramGetHandle(params, "srcClipChanged", &changed, NULL) != kOfxStatOK)
    return;
  /* If the flag cannot be read, `done` stays 0 and the reset goes ahead. */
  g_parameters->paramGetValue(changed, &done);
  if (done) return;
  {
    const OfxRectD r = SourceRegion(effect, time);
    /* Corner order matches g_from and g_to. A 1920 x 1080 source at the origin sets from1 and to1
       to (0, 0) and from3 and to3 to (1920, 1080), so the map becomes the identity. */
    const double corners[4][2] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    for (i = 0; i < 4; ++i) {
      OfxParamHandle point = NULL;
      if (g_parameters->paramGetHandle(params, g_from[i], &point, NULL) == kOfxStatOK)
        g_parameters->paramSetValue(point, corners[i][0], corners[i][1]);
      if (g_parameters->paramGetHandle(params, g_to[i], &point, NULL) == kOfxStatOK)
        g_parameters->paramSetValue(point, corners[i][0], corners[i][1]);
    }
  }
  /* The flag is raised only after the points are written. */
  g_parameters->paramSetValue(changed, 1);
  Trace("reset");
}

#elif defined(COMPOSE_PREMULT)

/* On a user edit of "Source", sets "premult" to 1 only when the clip's premultiplication property
   equals kOfxImagePreMultiplied. No guard flag is kept, so each such edit sets it again. */
static void InstanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  char *type = NULL, *name = NULL, *reason = NULL, *label = NULL;
  OfxParamSetHandle params = NULL;
  OfxParamHandle premult = NULL;
  OfxImageClipHandle clip = NULL;
  OfxPropertySetHandle clipProps = NULL;
  int on;
  g_properties->propGetString(inArgs, kOfxPropType, 0, &type);
  g_properties->propGetString(inArgs, kOfxPropName, 0, &name);
  g_properties->propGetString(inArgs, kOfxPropChangeReason, 0, &reason);
  if (type == NULL || name == NULL || reason == NULL || strcmp(type, kOfxTypeClip) != 0 ||
      strcmp(name, kOfxImageEffectSimpleSourceClipName) != 0 || strcmp(reason, kOfxChangeUserEdited) != 0)
    return;
  if (g_effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &clip, &clipProps) != kOfxStatOK ||
      g_effects->getParamSet(effect, &params) != kOfxStatOK ||
      g_parameters->paramGetHandle(params, "premult", &premult, NULL) != kOfxStatOK)
    return;
  /* An unread label stays NULL, which sets "premult" to 0. */
  g_properties->propGetString(clipProps, kOfxImageEffectPropPreMultiplication, 0, &label);
  on = label != NULL && strcmp(label, kOfxImagePreMultiplied) == 0;
  g_parameters->paramSetValue(premult, on);
  Trace("premult.set=%d", on);
}

#elif defined(COMPOSE_MARGIN)

/* Grows the source region unevenly: (0, 0, 100, 50) becomes (-3, -1, 105, 57). */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  OfxRectD r = SourceRegion(effect, time);
  r.x1 -= 3;
  r.y1 -= 1;
  r.x2 += 5;
  r.y2 += 7;
  return r;
}

/* Defaults to 1 when the parameter cannot be read, so the effect then answers identity. */
static int IdentityHolds(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  int identity = 1;
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "identity", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &identity);
  return identity;
}

#elif defined(COMPOSE_SHEET)

/* Always anchored at (0, 0); the width and height stay 3072 and 2048 when the parameters cannot be
   read. */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  int w = 3072, h = 2048;
  OfxRectD r = {0, 0, 0, 0};
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK) {
    if (g_parameters->paramGetHandle(params, "sheetWidth", &param, NULL) == kOfxStatOK)
      g_parameters->paramGetValueAtTime(param, time, &w);
    if (g_parameters->paramGetHandle(params, "sheetHeight", &param, NULL) == kOfxStatOK)
      g_parameters->paramGetValueAtTime(param, time, &h);
  }
  r.x2 = w;
  r.y2 = h;
  return r;
}

#elif defined(COMPOSE_OFFSET)

/* The offset at `time`, 1 when it cannot be read; Render subtracts it from the time. */
static int Offset(OfxImageEffectHandle effect, double time) {
  OfxParamSetHandle params = NULL;
  OfxParamHandle param = NULL;
  int offset = 1;
  if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
      g_parameters->paramGetHandle(params, "offset", &param, NULL) == kOfxStatOK)
    g_parameters->paramGetValueAtTime(param, time, &offset);
  return offset;
}

#elif defined(COMPOSE_BOX)

/* Without a parameter set, the caller's values stay as they are. */
static void ReadBox(OfxImageEffectHandle effect, double time, double position[2], double size[2]) {
  OfxParamSetHandle params = NULL;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return;
  ReadDoubles(params, "position", time, position, 2);
  ReadDoubles(params, "size", time, size, 2);
}

/* The box from position to position + size: position (100, 50) and size (200, 100) give (100, 50,
   300, 150). */
static OfxRectD PlacedRegion(OfxImageEffectHandle effect, double time) {
  double position[2] = {0, 0}, size[2] = {0, 0};
  OfxRectD r;
  ReadBox(effect, time, position, size);
  r.x1 = position[0];
  r.y1 = position[1];
  r.x2 = position[0] + size[0];
  r.y2 = position[1] + size[1];
  return r;
}

#endif

/* --- render ---------------------------------------------------------------- */

HELPER int IsTransition(OfxImageEffectHandle effect) {
  /* True only when the effect's property set and context both read OK and the context is the
     transition context. */
  OfxPropertySetHandle props = NULL;
  char* context = NULL;
  return g_effects->getPropertySet(effect, &props) == kOfxStatOK &&
         g_properties->propGetString(props, kOfxImageEffectPropContext, 0, &context) == kOfxStatOK &&
         strcmp(context, kOfxImageEffectContextTransition) == 0;
}

/* Reads time and window and fetches the output image, then runs the variant's pixel code over
   window pixels inside the output. Whatever was fetched is released at the end; status stays OK
   unless the variant marks a failure. */
static OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  double time = 0;
  int window[4], x, y, c;
  Image out, in, other;
  int haveIn = 0, haveOther = 0;
  OfxStatus status = kOfxStatOK;
  (void)c;
  if (g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time) != kOfxStatOK) return kOfxStatFailed;
  if (g_properties->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window) != kOfxStatOK)
    return kOfxStatFailed;
  Trace("window=%d,%d,%d,%d", window[0], window[1], window[2], window[3]);
  /* The output comes first, so its failure returns before anything else needs releasing. */
  if (!GetClipImage(effect, kOfxImageEffectOutputClipName, time, &out)) return kOfxStatFailed;
  Trace("output=%d,%d,%d,%d", out.bounds[0], out.bounds[1], out.bounds[2], out.bounds[3]);

#if defined(COMPOSE_AVERAGE)
  {
    /* Only frames that could be fetched are stored, packed into frames[0..got-1] in time order. */
    Image frames[3];
    int got = 0, i;
    for (i = -1; i <= 1; ++i)
      if (GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time + i, &frames[got])) ++got;
    Trace("average=%d", got);
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float sum[4] = {0, 0, 0, 0}, p[4];
        if (!Inside(&out, x, y)) continue;
        for (i = 0; i < got; ++i) {
          Sample(&frames[i], x, y, p);
          /* Each sample is divided by `got` before summing, so 0.3, 0.6 and 0.9 give 0.6. A frame
             that does not cover the pixel still counts, adding zero. */
          for (c = 0; c < 4; ++c) sum[c] += p[c] / (float)got;
        }
        SetPixel(&out, x, y, sum);
      }
    for (i = 0; i < got; ++i) g_effects->clipReleaseImage(frames[i].handle);
    /* With no frames the window is written clear and the render still reports failure. */
    if (got == 0) status = kOfxStatFailed;
  }
#elif defined(COMPOSE_OVER)
  /* Either input may be absent; an absent one contributes a clear pixel. */
  haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time, &in);
  haveOther = GetClipImage(effect, "Matte", time, &other);
  Trace("over=%d,%d", haveIn, haveOther);
  for (y = window[1]; y < window[3]; ++y)
    for (x = window[0]; x < window[2]; ++x) {
      float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, r[4];
      if (!Inside(&out, x, y)) continue;
      if (haveOther) Sample(&other, x, y, a);
      if (haveIn) Sample(&in, x, y, b);
      /* Premultiplied over, matte on top: matte red 0.25 with alpha 0.25 over source red 1 gives
         0.25 + 1 * 0.75 = 1. */
      for (c = 0; c < 4; ++c) r[c] = a[c] + b[c] * (1.0f - a[3]);
      SetPixel(&out, x, y, r);
    }
#elif defined(COMPOSE_OFFSET)
  {
    /* Time 10 with offset 1 reads frame 9; a negative offset reads ahead. */
    const double at = time - Offset(effect, time);
    haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, at, &in);
    Trace("offset.time=%g", at);
    Trace("offset.image=%d", haveIn);
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float v[4] = {0, 0, 0, 0};
        if (!Inside(&out, x, y)) continue;
        if (haveIn) Sample(&in, x, y, v);
        SetPixel(&out, x, y, v);
      }
  }
#elif defined(COMPOSE_TRANSFORM) || defined(COMPOSE_PIN) || defined(COMPOSE_PIN_RESET)
  {
    const Placement p = ReadPlacement(effect, time);
    const OfxRectD r = SourceRegion(effect, time);
    Trace("source=%g,%g,%g,%g", r.x1, r.y1, r.x2, r.y2);
#ifdef COMPOSE_TRANSFORM
    Trace("centre=%g,%g", p.centre[0], p.centre[1]);
#endif
    haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time, &in);
    /* Without a source, `haveIn` ends the row loop before any pixel is written, and the render
       fails. */
    if (!haveIn) status = kOfxStatFailed;
    for (y = window[1]; haveIn && y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float v[4];
        double sx, sy;
        if (!Inside(&out, x, y)) continue;
        /* Each pixel is mapped at its centre, x + 0.5 and y + 0.5. */
        Back(&p, x + 0.5, y + 0.5, &sx, &sy);
        Sample(&in, sx, sy, v);
        SetPixel(&out, x, y, v);
      }
  }
#elif defined(COMPOSE_PREMULT)
  {
    OfxParamSetHandle params = NULL;
    OfxParamHandle param = NULL;
    /* -1 is traced when the parameter cannot be read. */
    int premult = -1;
    if (g_effects->getParamSet(effect, &params) == kOfxStatOK &&
        g_parameters->paramGetHandle(params, "premult", &param, NULL) == kOfxStatOK)
      g_parameters->paramGetValueAtTime(param, time, &premult);
    Trace("premult=%d", premult);
    haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time, &in);
    for (y = window[1]; haveIn && y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float v[4];
        if (!Inside(&out, x, y)) continue;
        /* Pixels are copied unchanged; "premult" is only traced, never applied. */
        Sample(&in, x, y, v);
        SetPixel(&out, x, y, v);
      }
    if (!haveIn) status = kOfxStatFailed;
  }
#elif defined(COMPOSE_MARGIN)
  /* Rendering always reports failure; while "identity" holds, the isIdentity action in MainEntry
     names "Source" instead. */
  Trace("margin.render");
  status = kOfxStatFailed;
#elif defined(COMPOSE_SHEET)
  {
    double scale[2] = {1, 1};
    /* The render scale is read only for the trace, staying 1, 1 if unread. Sampling uses x and y
       as they are, so the source sits unscaled at the sheet's bottom-left. */
    g_properties->propGetDoubleN(inArgs, kOfxImageEffectPropRenderScale, 2, scale);
    Trace("sheet.scale=%g,%g", scale[0], scale[1]);
    haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time, &in);
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float v[4] = {0, 0, 0, 0};
        if (!Inside(&out, x, y)) continue;
        if (haveIn) Sample(&in, x, y, v);
        SetPixel(&out, x, y, v);
      }
  }
#elif defined(COMPOSE_BOX)
  {
    OfxParamSetHandle params = NULL;
    double colour[4] = {1, 1, 1, 1};
    const OfxRectD r = PlacedRegion(effect, time);
    if (g_effects->getParamSet(effect, &params) == kOfxStatOK) ReadDoubles(params, "colour", time, colour, 4);
    Trace("box=%g,%g,%g,%g", r.x1, r.y1, r.x2, r.y2);
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        /* The colour's own alpha is ignored; the fill is always opaque. */
        const float fill[4] = {(float)colour[0], (float)colour[1], (float)colour[2], 1.0f};
        const float clear[4] = {0, 0, 0, 0};
        /* A pixel is inside when its centre is, on half-open edges: a box to x 1.5 covers pixel 0
           (centre 0.5) but not pixel 1 (centre 1.5). */
        const int inside = x + 0.5 >= r.x1 && x + 0.5 < r.x2 && y + 0.5 >= r.y1 && y + 0.5 < r.y2;
        if (Inside(&out, x, y)) SetPixel(&out, x, y, inside ? fill : clear);
      }
  }
#elif defined(COMPOSE_DUAL)
  /* The context, not the identifier, chooses between mixing and inverting. */
  if (IsTransition(effect)) {
    OfxParamSetHandle params = NULL;
    double progress = 0;
    haveIn = GetClipImage(effect, kOfxImageEffectTransitionSourceFromClipName, time, &in);
    haveOther = GetClipImage(effect, kOfxImageEffectTransitionSourceToClipName, time, &other);
    if (g_effects->getParamSet(effect, &params) == kOfxStatOK)
      ReadDoubles(params, kOfxImageEffectTransitionParamName, time, &progress, 1);
    for (y = window[1]; y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, r[4];
        if (!Inside(&out, x, y)) continue;
        if (haveIn) Sample(&in, x, y, a);
        if (haveOther) Sample(&other, x, y, b);
        /* Linear mix: progress 0 gives From, 1 gives To, and 0.25 between 0 and 1 gives 0.25. */
        for (c = 0; c < 4; ++c) r[c] = (float)(a[c] + (b[c] - a[c]) * progress);
        SetPixel(&out, x, y, r);
      }
  } else {
    haveIn = GetClipImage(effect, kOfxImageEffectSimpleSourceClipName, time, &in);
    Trace("dual=filter");
    for (y = window[1]; haveIn && y < window[3]; ++y)
      for (x = window[0]; x < window[2]; ++x) {
        float v[4];
        if (!Inside(&out, x, y)) continue;
        Sample(&in, x, y, v);
        /* Inverts premultiplied colour as alpha minus value: alpha 0.5 with red 0.2 gives 0.3, and
           clear pixels stay clear. */
        for (c = 0; c < 3; ++c) v[c] = v[3] - v[c];
        SetPixel(&out, x, y, v);
      }
    if (!haveIn) status = kOfxStatFailed;
  }
#endif
  /* Only images actually fetched are released. */
  if (haveIn) g_effects->clipReleaseImage(in.handle);
  if (haveOther) g_effects->clipReleaseImage(other.handle);
  g_effects->clipReleaseImage(out.handle);
  return status;
}

/* --- description ----------------------------------------------------------- */

static OfxStatus DescribeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  /* Always defines the output clip. A transition context adds From, To and the transition
     parameter and returns; a generator context skips Source; any other context adds Source and
     then the variant's parameters. */
  OfxParamSetHandle params = NULL;
  OfxPropertySetHandle props = NULL;
  char* context = NULL;
  (void)props;
  /* An unread context stays NULL and is treated like a filter, so Source is defined. */
  g_properties->propGetString(inArgs, kOfxImageEffectPropContext, 0, &context);
  if (DefineRGBAClip(effect, kOfxImageEffectOutputClipName) != kOfxStatOK) return kOfxStatFailed;
  if (g_effects->getParamSet(effect, &params) != kOfxStatOK) return kOfxStatFailed;
  if (context != NULL && strcmp(context, kOfxImageEffectContextTransition) == 0) {
    if (DefineRGBAClip(effect, kOfxImageEffectTransitionSourceFromClipName) != kOfxStatOK ||
        DefineRGBAClip(effect, kOfxImageEffectTransitionSourceToClipName) != kOfxStatOK)
      return kOfxStatFailed;
    /* The transition returns here, so no variant parameters are defined in that context. */
    return g_parameters->paramDefine(params, kOfxParamTypeDouble, kOfxImageEffectTransitionParamName, &props);
  }
  if (context == NULL || strcmp(context, kOfxImageEffectContextGenerator) != 0)
    if (DefineRGBAClip(effect, kOfxImageEffectSimpleSourceClipName) != kOfxStatOK) return kOfxStatFailed;
#if defined(COMPOSE_OVER)
  {
    OfxPropertySetHandle matte = NULL;
    /* "Matte" is optional, so Over also renders with Source alone. */
    if (g_effects->clipDefine(effect, "Matte", &matte) != kOfxStatOK || matte == NULL) return kOfxStatFailed;
    g_properties->propSetString(matte, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    g_properties->propSetInt(matte, kOfxImageClipPropOptional, 0, 1);
  }
#elif defined(COMPOSE_TRANSFORM)
  /* The normalised default 0.5, 0.5 places the centre in the middle of the project. */
  if (DefinePoint(params, "centre", kOfxParamDoubleTypeXYAbsolute, 0.5, 0.5, 1) != kOfxStatOK) return kOfxStatFailed;
  if (DefinePoint(params, "translate", kOfxParamDoubleTypeXYAbsolute, 0.0, 0.0, 0) != kOfxStatOK)
    return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeDouble, "angle", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeAngle);
  if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "onSource", &props) != kOfxStatOK)
    return kOfxStatFailed;
#elif defined(COMPOSE_PIN)
  {
    /* Normalised project corners, in g_corners order. */
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int i;
    for (i = 0; i < 4; ++i)
      if (DefinePoint(params, g_corners[i], kOfxParamDoubleTypeXYAbsolute, corners[i][0], corners[i][1], 1) !=
          kOfxStatOK)
        return kOfxStatFailed;
  }
#elif defined(COMPOSE_PIN_RESET)
  {
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int i;
    for (i = 0; i < 4; ++i)
      if (DefinePoint(params, g_from[i], kOfxParamDoubleTypeXYAbsolute, corners[i][0], corners[i][1], 1) !=
              kOfxStatOK ||
          DefinePoint(params, g_to[i], kOfxParamDoubleTypeXYAbsolute, corners[i][0], corners[i][1], 1) != kOfxStatOK)
        return kOfxStatFailed;
    if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "srcClipChanged", &props) != kOfxStatOK)
      return kOfxStatFailed;
    /* Hidden from the user but saved with the instance. */
    g_properties->propSetInt(props, kOfxParamPropSecret, 0, 1);
    g_properties->propSetInt(props, kOfxParamPropPersistant, 0, 1);
    /* Starting false lets the first user connection of Source reset the points. */
    g_properties->propSetInt(props, kOfxParamPropDefault, 0, 0);
  }
#elif defined(COMPOSE_PREMULT)
  if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "premult", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 0);
#elif defined(COMPOSE_MARGIN)
  if (g_parameters->paramDefine(params, kOfxParamTypeBoolean, "identity", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 1);
#elif defined(COMPOSE_SHEET)
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, "sheetWidth", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 3072);
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, "sheetHeight", &props) != kOfxStatOK)
    return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 2048);
#elif defined(COMPOSE_OFFSET)
  if (g_parameters->paramDefine(params, kOfxParamTypeInteger, "offset", &props) != kOfxStatOK) return kOfxStatFailed;
  g_properties->propSetInt(props, kOfxParamPropDefault, 0, 1);
  /* The offset is limited to -100..100 frames. */
  g_properties->propSetInt(props, kOfxParamPropMin, 0, -100);
  g_properties->propSetInt(props, kOfxParamPropMax, 0, 100);
#elif defined(COMPOSE_BOX)
  if (DefinePoint(params, "position", kOfxParamDoubleTypeXYAbsolute, 0, 0, 1) != kOfxStatOK) return kOfxStatFailed;
  /* "size" is XY, not XYAbsolute, since it is an extent added to "position"; its normalised
     default 1, 1 spans the project. */
  if (DefinePoint(params, "size", kOfxParamDoubleTypeXY, 1, 1, 1) != kOfxStatOK) return kOfxStatFailed;
  if (g_parameters->paramDefine(params, kOfxParamTypeRGBA, "colour", &props) != kOfxStatOK) return kOfxStatFailed;
  /* The default colour is 0.2, 0.6, 1, 1; Render ignores its alpha. */
  g_properties->propSetDouble(props, kOfxParamPropDefault, 0, 0.2);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 1, 0.6);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 2, 1.0);
  g_properties->propSetDouble(props, kOfxParamPropDefault, 3, 1.0);
#endif
  return kOfxStatOK;
}

/* Dispatches load, describe, describe-in-context and render, plus whichever extra actions the
   compiled variant answers; every other action gets the default reply. */
static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  const OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
  (void)outArgs;
  if (action == NULL) return kOfxStatErrUnknown;
  if (strcmp(action, kOfxActionLoad) == 0) return LoadSuites();
  if (strcmp(action, kOfxActionDescribe) == 0) {
#if defined(COMPOSE_BOX)
    /* Box offers generator and general contexts, Dual filter and transition, and all others filter
       alone, given twice. */
    DescribeCommon(effect, COMPOSE_LABEL, kOfxImageEffectContextGenerator, kOfxImageEffectContextGeneral);
#elif defined(COMPOSE_DUAL)
    DescribeCommon(effect, COMPOSE_LABEL, kOfxImageEffectContextFilter, kOfxImageEffectContextTransition);
#else
    DescribeCommon(effect, COMPOSE_LABEL, kOfxImageEffectContextFilter, kOfxImageEffectContextFilter);
#endif
    return kOfxStatOK;
  }
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return DescribeInContext(effect, inArgs);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return Render(effect, inArgs);
#if defined(COMPOSE_AVERAGE)
  /* Asks for the source over time - 1 to time + 1 through the per-clip property built from the
     prefix and the clip name: time 10 asks for 9 to 11. */
  if (strcmp(action, kOfxImageEffectActionGetFramesNeeded) == 0) {
    double time = 0;
    g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    const double range[2] = {time - 1, time + 1};
    g_properties->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_" kOfxImageEffectSimpleSourceClipName, 2,
                                 range);
    return kOfxStatOK;
  }
#endif
#if defined(COMPOSE_MARGIN)
  if (strcmp(action, kOfxImageEffectActionIsIdentity) == 0) {
    double time = 0;
    g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    /* The default reply means no identity, so the host goes on to render, which this variant
       always fails. */
    if (!IdentityHolds(effect, time)) return kOfxStatReplyDefault;
    /* Names "Source" as the clip to pass through. */
    g_properties->propSetString(outArgs, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
    Trace("margin.identity");
    return kOfxStatOK;
  }
#endif
#if defined(COMPOSE_PIN_RESET) || defined(COMPOSE_PREMULT)
  if (strcmp(action, kOfxActionInstanceChanged) == 0) {
    InstanceChanged(effect, inArgs);
    return kOfxStatOK;
  }
#endif
#if defined(COMPOSE_TRANSFORM) || defined(COMPOSE_PIN) || defined(COMPOSE_BOX) || defined(COMPOSE_PIN_RESET) || \
    defined(COMPOSE_MARGIN) || defined(COMPOSE_SHEET)
  /* Returns PlacedRegion as four doubles starting at x1, relying on OfxRectD holding x1, y1, x2,
     y2 in that order. */
  if (strcmp(action, kOfxImageEffectActionGetRegionOfDefinition) == 0) {
    double time = 0;
    OfxRectD r;
    g_properties->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    r = PlacedRegion(effect, time);
    Trace("rod=%g,%g,%g,%g", r.x1, r.y1, r.x2, r.y2);
    g_properties->propSetDoubleN(outArgs, kOfxImageEffectPropRegionOfDefinition, 4, &r.x1);
    return kOfxStatOK;
  }
#endif
  return kOfxStatReplyDefault;
}

/* COMPOSE_ID and COMPOSE_LABEL come from the build of each variant. */
static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, COMPOSE_ID, 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
