// The Drawbot suites on the test program's GL context: object counting and
// refusal of stale or foreign handles, path segments, image uploads, the
// state stack, and pixels drawn into a small framebuffer and read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DrawbotSuites.h"
#include "ae/host/DrawbotSuite.h"
#include "ae/host/PFProg.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "tests/ae/AEDrawTarget.h"

namespace {

namespace db = kavo::pendrel::DrawbotSuite;
using kavo::pendrel::PFProg;
using pendrel::test::AEDrawTarget;
using Pixel = std::array<uint8_t, 4>;

// A PFProg set up as an event call sets up its drawing surface, registered
// as a live surface while the fixture lives.
struct DrawbotSurfaceFixture {
  // Builds a PFProg as an event call with no host arguments, then gives it the shared render
  // helper, the current GL context, the surface height and one base matrix that scales x and y by
  // `scale`. Tests that pop or transform rely on that base being the only entry of matrixStack.
  explicit DrawbotSurfaceFixture(int height, double scale = 1.0)
      : prog(PF_Cmd_EVENT, nullptr, nullptr, nullptr), scope(&prog) {
    prog.renderHelper = kavo::pendrel::OFX::OpenGLContextManager::Instance()->RenderHelper();
    prog.drawingContext = kavo::pendrel::OFX::OpenGLContext::Current();
    // Height of the surface in Drawbot units; DrawsLandWhereDrawbotCoordinatesSay passes 16 /
    // zoom, for example 32 units over a 16-pixel target at zoom 0.5.
    prog.surfaceHeight = height;
    db::Matrix base;
    base.Scale(static_cast<float>(scale), static_cast<float>(scale), 1.0f);
    prog.matrixStack.push_back(base);
  }
  // Surface and Supplier are the same PFProg address under two handle types, so one fixture serves
  // both the drawing calls and the object-making calls.
  DRAWBOT_SurfaceRef Surface() { return reinterpret_cast<DRAWBOT_SurfaceRef>(&prog); }
  DRAWBOT_SupplierRef Supplier() { return reinterpret_cast<DRAWBOT_SupplierRef>(&prog); }

  // Declared before scope, so prog is built first and destroyed last. The surface is unregistered
  // before the PFProg it names goes away.
  PFProg prog;
  db::SurfaceScope scope;
};

// A bitwise compare of all 16 floats: any rounding in a transform, even one that leaves the value
// equal, counts as a change.
bool SameMatrix(const db::Matrix& a, const db::Matrix& b) {
  return std::memcmp(a.Data(), b.Data(), sizeof(float) * 16) == 0;
}

// A new pen starts at one reference, retain adds one, release takes one away; at zero the object
// is destroyed. After that ReferenceCount reports -1 and the live count is back to its starting
// value.
TEST(DrawbotSuite, RetainAndReleaseCountReferencesAndRefuseStaleHandles) {
  DrawbotSurfaceFixture f(16);
  const size_t before = db::LiveObjectCount();
  DRAWBOT_PenRef pen = nullptr;
  ASSERT_EQ(db::NewPen(f.Supplier(), nullptr, 2.0f, &pen), kSPNoError);
  EXPECT_EQ(db::ReferenceCount(pen), 1);
  EXPECT_EQ(db::RetainObject(pen), kSPNoError);
  EXPECT_EQ(db::ReferenceCount(pen), 2);
  EXPECT_EQ(db::ReleaseObject(pen), kSPNoError);
  EXPECT_EQ(db::ReferenceCount(pen), 1) << "one release after a retain keeps the pen";
  EXPECT_EQ(db::ReleaseObject(pen), kSPNoError);
  EXPECT_EQ(db::ReferenceCount(pen), -1) << "the second release destroys it";
  EXPECT_EQ(db::LiveObjectCount(), before);
  // A stale handle, a foreign address and null.
  EXPECT_EQ(db::ReleaseObject(pen), kSPBadParameterError);
  EXPECT_EQ(db::RetainObject(pen), kSPBadParameterError);
  int foreign = 0;
  // An address the suite never handed out is refused, and the int behind it stays 0, so nothing
  // was written through it.
  EXPECT_EQ(db::ReleaseObject(reinterpret_cast<DRAWBOT_ObjectRef>(&foreign)), kSPBadParameterError);
  EXPECT_EQ(foreign, 0);
  // Null is treated as nothing to do and succeeds, for retain as for release.
  EXPECT_EQ(db::ReleaseObject(nullptr), kSPNoError);
  EXPECT_EQ(db::RetainObject(nullptr), kSPNoError);
}

// The pen and path are declared outside the block so they outlive the fixture and its surface
// scope.
TEST(DrawbotSuite, HandlesOfTheWrongKindOrSurfaceAreRefused) {
  DRAWBOT_PenRef pen = nullptr;
  DRAWBOT_PathRef path = nullptr;
  {
    DrawbotSurfaceFixture f(16);
    ASSERT_EQ(db::NewPen(f.Supplier(), nullptr, 1.0f, &pen), kSPNoError);
    ASSERT_EQ(db::NewPath(f.Supplier(), &path), kSPNoError);
    // A pen is not a path, nor a path a pen.
    EXPECT_EQ(db::LineTo(pen, 1, 1), kSPBadParameterError);
    EXPECT_EQ(db::StrokePath(f.Surface(), path, pen), kSPBadParameterError);
    EXPECT_EQ(db::DrawImage(f.Surface(), pen, nullptr, 1.0f), kSPBadParameterError);
  }
  // The event call is over: its surface is gone.
  PFProg gone(PF_Cmd_EVENT, nullptr, nullptr, nullptr);
  // One default matrix, so a refused push can be told from a real one: the stack must still hold
  // exactly one entry afterwards.
  gone.matrixStack.emplace_back();
  const auto surface = reinterpret_cast<DRAWBOT_SurfaceRef>(&gone);
  DRAWBOT_PathRef another = nullptr;
  EXPECT_EQ(db::NewPath(reinterpret_cast<DRAWBOT_SupplierRef>(&gone), &another), kSPBadParameterError);
  EXPECT_EQ(another, nullptr);
  EXPECT_EQ(db::PushStateStack(surface), kSPBadParameterError);
  EXPECT_EQ(gone.matrixStack.size(), 1u);
  // Objects made on a surface that has since gone can still be released.
  EXPECT_EQ(db::ReleaseObject(pen), kSPNoError);
  EXPECT_EQ(db::ReleaseObject(path), kSPNoError);
}

// The rect is x, y, width, height: {10, 20, 30, 40} traces (10,20) to (40,20) to (40,60) to
// (10,60) and back to (10,20).
TEST(DrawbotSuite, AddRectAppendsFourEdgesAndLineToFollowsTheCurrentPoint) {
  DrawbotSurfaceFixture f(16);
  DRAWBOT_PathRef path = nullptr;
  ASSERT_EQ(db::NewPath(f.Supplier(), &path), kSPNoError);
  const DRAWBOT_RectF32 rect{10, 20, 30, 40};
  ASSERT_EQ(db::AddRect(path, &rect), kSPNoError);
  using Seg = std::array<float, 4>;
  EXPECT_EQ(db::PathSegments(path),
            (std::vector<Seg>{{10, 20, 40, 20}, {40, 20, 40, 60}, {40, 60, 10, 60}, {10, 60, 10, 20}}));
  // The current point stayed at the origin.
  ASSERT_EQ(db::LineTo(path, 5, 6), kSPNoError);
  // MoveTo adds no segment, only the following LineTo does: four edges plus two lines make six.
  ASSERT_EQ(db::MoveTo(path, 1, 2), kSPNoError);
  ASSERT_EQ(db::LineTo(path, 3, 4), kSPNoError);
  const auto segments = db::PathSegments(path);
  ASSERT_EQ(segments.size(), 6u);
  EXPECT_EQ(segments[4], (Seg{0, 0, 5, 6}));
  EXPECT_EQ(segments[5], (Seg{1, 2, 3, 4}));
  EXPECT_EQ(db::AddRect(path, nullptr), kSPBadParameterError);
  EXPECT_EQ(db::ReleaseObject(path), kSPNoError);
}

TEST(DrawbotSuite, TheStateStackKeepsItsBaseAndIdentityTransformChangesNothing) {
  // At zoom 0.5 the base matrix halves x and y, which makes the effect of a later translation easy
  // to check.
  DrawbotSurfaceFixture f(16, 0.5);
  const db::Matrix base = f.prog.matrixStack.front();
  EXPECT_EQ(db::PopStateStack(f.Surface()), kSPBadParameterError) << "the base placement is never popped";
  ASSERT_EQ(f.prog.matrixStack.size(), 1u);
  ASSERT_EQ(db::PushStateStack(f.Surface()), kSPNoError);
  DRAWBOT_MatrixF32 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ASSERT_EQ(db::Transform(f.Surface(), &identity), kSPNoError);
  EXPECT_TRUE(SameMatrix(f.prog.matrixStack.back(), base));
  // A translation sits in the third row.
  DRAWBOT_MatrixF32 move{{{1, 0, 0}, {0, 1, 0}, {6, -4, 1}}};
  // The translation (6, -4) is multiplied by the base scale 0.5, so the matrix's fourth column
  // holds 3 and -2.
  ASSERT_EQ(db::Transform(f.Surface(), &move), kSPNoError);
  EXPECT_FLOAT_EQ(f.prog.matrixStack.back()(0, 3), 3.0f);
  EXPECT_FLOAT_EQ(f.prog.matrixStack.back()(1, 3), -2.0f);
  ASSERT_EQ(db::PopStateStack(f.Surface()), kSPNoError);
  EXPECT_TRUE(SameMatrix(f.prog.matrixStack.back(), base));
  EXPECT_EQ(db::Transform(f.Surface(), nullptr), kSPBadParameterError);
}

// A tight straight BGRA buffer, rows of 2 * 4 = 8 bytes, is uploaded as GL_BGRA straight from the
// caller's pointer with no copy.
TEST(DrawbotSuite, ImageBuffersUploadAsTheyAreOrConverted) {
  // Two pixels a row, two rows, BGRA: (b, g, r, a) bytes.
  const uint8_t tight[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  db::ImageUpload upload;
  ASSERT_TRUE(db::PrepareImageUpload(2, 2, 8, kDRAWBOT_PixelLayout_32BGRA_Straight, tight, upload));
  EXPECT_EQ(upload.format, static_cast<uint32_t>(GL_BGRA));
  EXPECT_EQ(upload.pixels, tight) << "uploaded as it is";
  // The same rows padded to 12 bytes: packed and reordered.
  const uint8_t padded[24] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0};
  // With rows padded to 12 bytes and premultiplied alpha, the pixels are packed and swizzled to
  // RGBA; the pad bytes are dropped and {1,2,3,4} becomes {3,2,1,4}.
  ASSERT_TRUE(db::PrepareImageUpload(2, 2, 12, kDRAWBOT_PixelLayout_32BGRA_Premul, padded, upload));
  EXPECT_EQ(upload.format, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(upload.converted, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
  // Every other layout is converted; the alpha comes from its byte or is opaque.
  struct Case {
    int layout;
    int rowBytes;
    std::vector<uint8_t> first;
  } cases[] = {
      {kDRAWBOT_PixelLayout_24RGB, 6, {1, 2, 3, 255}},  {kDRAWBOT_PixelLayout_24BGR, 6, {3, 2, 1, 255}},
      {kDRAWBOT_PixelLayout_32RGB, 8, {2, 3, 4, 255}},  {kDRAWBOT_PixelLayout_32BGR, 8, {3, 2, 1, 255}},
      {kDRAWBOT_PixelLayout_32ARGB_Straight, 8, {2, 3, 4, 1}}, {kDRAWBOT_PixelLayout_32ARGB_Premul, 8, {2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_TRUE(db::PrepareImageUpload(2, 2, c.rowBytes, c.layout, tight, upload));
    EXPECT_EQ(upload.format, static_cast<uint32_t>(GL_RGBA));
    ASSERT_EQ(upload.converted.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(upload.converted.begin(), upload.converted.begin() + 4), c.first);
  }
}

TEST(DrawbotSuite, BadImageBuffersAreRefusedWithoutATexture) {
  DrawbotSurfaceFixture f(16);
  std::vector<uint8_t> bytes(64, 7);
  struct Case {
    int width, height, rowBytes;
    const void* data;
  } cases[] = {
      {0, 2, 8, bytes.data()},          {2, -1, 8, bytes.data()},     {2, 2, 7, bytes.data()},
      {2, 2, 8, nullptr},               {1 << 29, 2, 1 << 30, bytes.data()},  // rows of 2^31 bytes
      {1 << 20, 1 << 12, 1 << 22, bytes.data()},                               // 2^34 bytes in all
  };
  // The texture binding is recorded so the test can show that refusal happens before any GL
  // texture is made or bound.
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  const size_t before = db::LiveObjectCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " rows " + std::to_string(c.rowBytes));
    DRAWBOT_ImageRef image = nullptr;
    EXPECT_EQ(db::NewImageFromBuffer(f.Supplier(), c.width, c.height, c.rowBytes,
                                     kDRAWBOT_PixelLayout_32BGRA_Straight, c.data, &image),
              kSPBadParameterError);
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_EQ(db::LiveObjectCount(), before);
  GLint after = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
  EXPECT_EQ(after, texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DrawbotSuite, AnEmptyStrokeTouchesNoGLStateAndDrawsPutTheCallersStateBack) {
  AEDrawTarget target(16, 8);
  DrawbotSurfaceFixture f(8);
  DRAWBOT_PenRef pen = nullptr;
  DRAWBOT_PathRef path = nullptr;
  const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
  ASSERT_EQ(db::NewPen(f.Supplier(), &red, 3.0f, &pen), kSPNoError);
  ASSERT_EQ(db::NewPath(f.Supplier(), &path), kSPNoError);
  // Deliberately unusual caller state, a line width of 2 and blending off with ONE/ZERO factors,
  // which every stroke must hand back unchanged.
  glLineWidth(2.0f);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  // The path is still empty: the stroke succeeds, leaves the line width alone and draws nothing.
  ASSERT_EQ(db::StrokePath(f.Surface(), pen, path), kSPNoError);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
  EXPECT_EQ(target.PixelFromTop(4, 4), (Pixel{0, 0, 0, 0}));
  // A real draw leaves blending, its factors and the line width as found.
  ASSERT_EQ(db::MoveTo(path, 0, 4.5f), kSPNoError);
  ASSERT_EQ(db::LineTo(path, 16, 4.5f), kSPNoError);
  ASSERT_EQ(db::StrokePath(f.Surface(), pen, path), kSPNoError);
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  EXPECT_EQ(target.PixelFromTop(8, 4), (Pixel{255, 0, 0, 255}));
  glBlendFunc(GL_ONE, GL_ZERO);
  EXPECT_EQ(db::ReleaseObject(pen), kSPNoError);
  EXPECT_EQ(db::ReleaseObject(path), kSPNoError);
}

// A rectangle, a stroke and an image at Drawbot places, y down from the
// top, at zoom 1 (surface units are pixels) and 0.5 (two units a pixel).
TEST(DrawbotSuite, DrawsLandWhereDrawbotCoordinatesSay) {
  for (const double zoom : {1.0, 0.5}) {
    SCOPED_TRACE(zoom);
    AEDrawTarget target(32, 16);
    // Keeps the surface 16 pixels high at every zoom: 16 units at zoom 1, 32 at zoom 0.5.
    const int unitsHigh = static_cast<int>(16 / zoom);
    DrawbotSurfaceFixture f(unitsHigh, zoom);
    // Turns surface units into target pixels, counted down from the top, by multiplying by zoom.
    const auto at = [&](double x, double y) {
      return target.PixelFromTop(static_cast<int>(x * zoom), static_cast<int>(y * zoom));
    };
    const DRAWBOT_ColorRGBA green{0, 1, 0, 1};
    const float z = static_cast<float>(zoom);
    const DRAWBOT_RectF32 rect{4 / z, 2 / z, 6 / z, 3 / z};  // pixels 4..9 by 2..4
    ASSERT_EQ(db::PaintRect(f.Surface(), &green, &rect), kSPNoError);
    EXPECT_EQ(at(6 / zoom, 3 / zoom), (Pixel{0, 255, 0, 255}));
    // One pixel beyond each edge of the painted rect, left, right, above and below, must stay
    // clear.
    for (const auto& p : {std::array<double, 2>{3, 3}, {10, 3}, {6, 1}, {6, 5}})
      EXPECT_EQ(at(p[0] / zoom, p[1] / zoom), (Pixel{0, 0, 0, 0})) << p[0] << "," << p[1];

    DRAWBOT_PenRef pen = nullptr;
    DRAWBOT_PathRef path = nullptr;
    const DRAWBOT_ColorRGBA blue{0, 0, 1, 1};
    ASSERT_EQ(db::NewPen(f.Supplier(), &blue, 1.0f, &pen), kSPNoError);
    ASSERT_EQ(db::NewPath(f.Supplier(), &path), kSPNoError);
    // 12.5 units divided by zoom lands on the centre of pixel row 12 at both zooms; rows 10 and 14
    // must stay clear.
    ASSERT_EQ(db::MoveTo(path, 2 / zoom, 12.5f / zoom), kSPNoError);  // the middle of pixel row 12
    ASSERT_EQ(db::LineTo(path, 30 / zoom, 12.5f / zoom), kSPNoError);
    ASSERT_EQ(db::StrokePath(f.Surface(), pen, path), kSPNoError);
    EXPECT_EQ(target.PixelFromTop(16, 12), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target.PixelFromTop(16, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(target.PixelFromTop(16, 14), (Pixel{0, 0, 0, 0}));

    // 2 x 2 BGRA pixels, each its own colour, at pixel (20, 3).
    const uint8_t bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    DRAWBOT_ImageRef image = nullptr;
    ASSERT_EQ(db::NewImageFromBuffer(f.Supplier(), 2, 2, 8, kDRAWBOT_PixelLayout_32BGRA_Straight, bgra, &image),
              kSPNoError);
    if (zoom == 1.0) {
      const DRAWBOT_PointF32 origin{20, 3};
      ASSERT_EQ(db::DrawImage(f.Surface(), image, &origin, 1.0f), kSPNoError);
      EXPECT_EQ(target.PixelFromTop(20, 3), (Pixel{255, 0, 0, 255}));
      EXPECT_EQ(target.PixelFromTop(21, 3), (Pixel{0, 255, 0, 255}));
      EXPECT_EQ(target.PixelFromTop(20, 4), (Pixel{0, 0, 255, 255}));
      EXPECT_EQ(target.PixelFromTop(21, 4), (Pixel{255, 255, 255, 255}));
      EXPECT_EQ(target.PixelFromTop(22, 3), (Pixel{0, 0, 0, 0}));
      EXPECT_EQ(target.PixelFromTop(20, 2), (Pixel{0, 0, 0, 0}));
    } else {
      // Half size: the four texels fall on one pixel, somewhere inside it.
      const DRAWBOT_PointF32 origin{40, 6};
      ASSERT_EQ(db::DrawImage(f.Surface(), image, &origin, 1.0f), kSPNoError);
      EXPECT_EQ(target.PixelFromTop(20, 3)[3], 255);
      EXPECT_EQ(target.PixelFromTop(21, 3), (Pixel{0, 0, 0, 0}));
      EXPECT_EQ(target.PixelFromTop(20, 4), (Pixel{0, 0, 0, 0}));
    }
    EXPECT_EQ(db::ReleaseObject(image), kSPNoError);
    EXPECT_EQ(db::ReleaseObject(pen), kSPNoError);
    EXPECT_EQ(db::ReleaseObject(path), kSPNoError);
    // No draw above may leave a GL error behind for later code on the same context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
