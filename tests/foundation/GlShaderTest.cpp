/*
 * Exercises the shader wrappers, the draw helpers that feed fixed attribute slots,
 * PixelOrthoMatrix and IsIntelGLVendor against a live GL context. LinkedProgram pairs one shared
 * vertex shader with a chosen fragment shader and binds the three attribute names to the helpers'
 * slots between creation and Link, because attribute bindings only take effect when a program is
 * linked. Drawing tests render into Target, an 8 x 8 texture attached to a framebuffer and cleared
 * to transparent black, then read single pixels back. Target's destructor drops the current
 * program and unbinds the framebuffer, so the next test starts from the default framebuffer.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLVendor.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShader.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "tests/support/Pixels.h"

using namespace zytl::gl;
using pendrel::test::ReadPixelRGBA8;
using pendrel::test::RGBA8;
using zytl::matl::ZyMatrix;

namespace {

const char kVertex[] =
    "attribute vec4 in_Position;attribute vec4 in_Color;attribute vec2 in_TexCoord;"
    "varying vec4 ex_Color;varying vec2 ex_TexCoord;"
    "void main(){ex_Color = in_Color;ex_TexCoord = in_TexCoord;gl_Position = in_Position;}";
const char kColorFragment[] = "varying vec4 ex_Color;void main(){gl_FragColor = ex_Color;}";
const char kTextureFragment[] =
    "uniform sampler2D textureMap;varying vec2 ex_TexCoord;void main(){gl_FragColor = texture2D(textureMap, "
    "ex_TexCoord);}";
const char kModulateFragment[] =
    "uniform sampler2D textureMap;varying vec4 ex_Color;varying vec2 ex_TexCoord;"
    "void main(){gl_FragColor = ex_Color * texture2D(textureMap, ex_TexCoord);}";
const char kWhiteFragment[] = "void main(){gl_FragColor = vec4(1.0);}";

std::unique_ptr<ZyShaderProgram> LinkedProgram(const char* fragment) {
  // The third argument decides whether the compile log is printed to stderr, as the compile-error
  // test shows; false keeps test output quiet.
  auto program = std::make_unique<ZyShaderProgram>(kVertex, fragment, false);
  glBindAttribLocation(program->Name(), kPositionAttribute, "in_Position");
  glBindAttribLocation(program->Name(), kColorAttribute, "in_Color");
  glBindAttribLocation(program->Name(), kTexCoordAttribute, "in_TexCoord");
  // A link failure here would throw ZyGLSLexception, as in LinkFailureThrowsLinkError.
  program->Link(false);
  return program;
}

// An 8 x 8 colour target bound for drawing.
struct Target {
  Target() {
    // Row bytes 0 and null pixels give the texture storage with no content; the glClear below
    // defines every pixel.
    texture = ZyTexture::MakeShared(new ZyTexture(GL_RGBA, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_NEAREST));
    framebuffer.Bind(GL_FRAMEBUFFER);
    framebuffer.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
    // The viewport matches the 8 x 8 target, so clip coordinates -1..1 cover it exactly and each
    // quad below lands on whole pixels.
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ~Target() {
    glUseProgram(0);
    framebuffer.Detach(GL_COLOR_ATTACHMENT0);
    framebuffer.Unbind();
  }
  // Members are destroyed in reverse order, so the framebuffer goes before the texture it had
  // attached.
  std::shared_ptr<ZyTexture> texture;
  ZyFrameBuffer framebuffer;
};

}  // namespace

// Both log settings must throw the same compile error with a fixed message; only the stderr text
// differs.
TEST(GlShader, BrokenFragmentShaderThrowsCompileErrorWithOrWithoutLog) {
  for (bool printLog : {false, true}) {
    SCOPED_TRACE(printLog);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      ZyShaderProgram program(kVertex, "void main(){gl_FragColor = undefinedThing;}", printLog);
      ADD_FAILURE() << "no exception";
    } catch (const ZyGLSLexception& e) {
      EXPECT_EQ(e.Type(), GLSLErrorType_ShaderCompile);
      EXPECT_STREQ(e.what(), "GLSLErrorType_ShaderCompile - The Shader failed to compile.");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // The driver's log names the undefined identifier, so it appears in stderr exactly when
    // printLog is true.
    EXPECT_EQ(err.find("undefinedThing") != std::string::npos, printLog) << err;
    EXPECT_EQ(out, "");
  }
}

// A clean compile and link leave the driver's log empty (or blank): asked
// for, it prints nothing, not even a line feed, on either stream.
TEST(GlShader, AnEmptyLogPrintsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    // The program is destroyed inside the block, so anything printed on destruction is captured
    // too.
    ZyShaderProgram program(kVertex, "void main(){gl_FragColor = vec4(1.0);}", true);
    program.Link(true);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(GlShader, LinkFailureThrowsLinkError) {
  // Declared but never defined: compiles, does not link.
  ZyShaderProgram program(kVertex, "vec4 missing();void main(){gl_FragColor = missing();}", false);
  try {
    program.Link(false);
    FAIL() << "no exception";
  } catch (const ZyGLSLexception& e) {
    EXPECT_EQ(e.Type(), GLSLErrorType_ShaderLink);
    EXPECT_STREQ(e.what(), "GLSLErrorType_ShaderLink - The shader program failed to link.");
  }
  // After a failed link the status stays 0; the program object still exists and is destroyed
  // normally.
  EXPECT_EQ(program.LinkStatus(), 0);
}

TEST(GlShader, ProgramDestructionDeletesProgramAndShaders) {
  GLuint name = 0;
  GLuint shaders[2] = {};
  {
    auto program = LinkedProgram(kWhiteFragment);
    // Names are saved before the program goes out of scope, because afterwards only the GL queries
    // can show what was deleted.
    name = program->Name();
    GLsizei count = 0;
    // Vertex and fragment shader: exactly two are attached.
    glGetAttachedShaders(name, 2, &count, shaders);
    EXPECT_EQ(count, 2);
  }
  EXPECT_FALSE(glIsProgram(name));
  EXPECT_FALSE(glIsShader(shaders[0]));
  EXPECT_FALSE(glIsShader(shaders[1]));
}

TEST(GlDrawHelpers, ColoredPositionAndTexturedArraysDrawThroughFixedAttributes) {
  Target target;
  // Left half red via coloured arrays.
  {
    auto program = LinkedProgram(kColorFragment);
    glUseProgram(program->Name());
    // Read as 2 position then 4 colour floats per vertex, the quad spans x -1..0 in red (1, 0, 0,
    // 1), matching the red expected at columns 1 below.
    const float v[] = {-1, -1, 1, 0, 0, 1, 0, -1, 1, 0, 0, 1, -1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1};
    DrawColoredArrays(v, 4, GL_TRIANGLE_STRIP);
  }
  // Top right quarter white via position arrays.
  {
    auto program = LinkedProgram(kWhiteFragment);
    glUseProgram(program->Name());
    // Two floats per vertex: (0,0), (1,0), (0,1), (1,1), the quarter with positive x and y, read
    // back white at (6, 6).
    const float v[] = {0, 0, 1, 0, 0, 1, 1, 1};
    DrawPositionArrays(v, 4, GL_TRIANGLE_STRIP);
  }
  // Bottom right quarter from a one-texel blue texture.
  const uint8_t blue[] = {0, 0, 255, 255};
  ZyTexture source(GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, blue, GL_NEAREST);
  {
    auto program = LinkedProgram(kTextureFragment);
    glUseProgram(program->Name());
    glBindTexture(GL_TEXTURE_2D, source.Name());
    // Four floats per vertex, position then texture coordinate: x 0..1, y -1..0, the quarter read
    // back blue at (6, 1).
    const float v[] = {0, -1, 0, 0, 1, -1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1};
    DrawTexturedArrays(v, 4, GL_TRIANGLE_STRIP);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  EXPECT_EQ(ReadPixelRGBA8(1, 1), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixelRGBA8(1, 6), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixelRGBA8(6, 6), (RGBA8{255, 255, 255, 255}));
  EXPECT_EQ(ReadPixelRGBA8(6, 1), (RGBA8{0, 0, 255, 255}));
  // The helpers disable their attributes again.
  GLint enabled = 1;
  glGetVertexAttribiv(kTexCoordAttribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST(GlDrawHelpers, ColoredTexturedQuadModulatesTextureByColour) {
  Target target;
  const uint8_t texel[] = {255, 128, 255, 255};
  ZyTexture source(GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, texel, GL_NEAREST);
  auto program = LinkedProgram(kModulateFragment);
  glUseProgram(program->Name());
  glBindTexture(GL_TEXTURE_2D, source.Name());
  // Read as position, texture coordinate and colour, each vertex carries colour (1, 1, 0, 1);
  // modulating the texel (255, 128, 255, 255) gives (255, 128, 0, 255), checked at the centre
  // pixel.
  const float v[] = {-1, -1, 0, 0, 1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 0, 1,
                     -1, 1,  0, 1, 1, 1, 0, 1, 1, 1,  1, 1, 1, 1, 0, 1};
  DrawColoredTexturedQuad(v);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(ReadPixelRGBA8(4, 4), (RGBA8{255, 128, 0, 255}));
}

TEST(GlPixelOrtho, MapsImagePixelsOntoTheViewport) {
  // The call also sets the viewport to the 64 x 32 output; at aspect 1 the matrix is a plain
  // orthographic map of the 200 x 100 image.
  const ZyMatrix<4, 4, float> plain = PixelOrthoMatrix(200, 100, 64, 32, 1.0f);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 32);
  ZyMatrix<4, 4, float> expected;
  expected.OrthoProjection(0, 200, 0, 100, -1, 1);
  EXPECT_TRUE(plain == expected);
  // 1.0000001f is a float just above 1.0, yet every element must equal the aspect-1 matrix, so an
  // aspect this close to 1 is handled as exactly 1.
  const ZyMatrix<4, 4, float> nearlyOne = PixelOrthoMatrix(200, 100, 64, 32, 1.0000001f);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(nearlyOne[k], plain[k]) << k;

  // Aspect 2: the image's 200 pixels fill half of the clip width, centred.
  const ZyMatrix<4, 4, float> wide = PixelOrthoMatrix(200, 100, 64, 32, 2.0f);
  // Clip x is row 0 applied to (x, y, 0, 1). Aspect 2 must send 0 to -0.5 and 200 to 0.5, so the
  // scale is 1 / 200 and the offset -0.5.
  const auto clipX = [&](float x) { return wide(0, 0) * x + wide(0, 3); };
  EXPECT_NEAR(clipX(0), -0.5f, 1e-6f);
  EXPECT_NEAR(clipX(200), 0.5f, 1e-6f);
  EXPECT_NEAR(clipX(100), 0.0f, 1e-6f);
}

// Either text may carry the word, in any case, and either may be null; a split or truncated word,
// empty strings and two nulls do not count.
TEST(GlVendor, IntelInVendorOrRendererInAnyCaseCounts) {
  const struct {
    const char* vendor;
    const char* renderer;
    bool intel;
  } cases[] = {
      {"Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      {"Intel Open Source Technology Center", "Mesa DRI Intel(R) HD Graphics 530", true},
      {"INTEL", nullptr, true},
      {"Mesa", "Mesa Intel(R) Arc(tm) A770 Graphics (DG2)", true},  // only the renderer says it
      {nullptr, "intel iris", true},
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"NVIDIA Corporation", "NVIDIA GeForce RTX 3080/PCIe/SSE2", false},
      {"ATI Technologies Inc.", "AMD Radeon RX 6800 XT", false},
      {"Int el", "inte", false},
      {"", "", false},
      {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsIntelGLVendor(c.vendor, c.renderer), c.intel)
        << (c.vendor ? c.vendor : "(null)") << " / " << (c.renderer ? c.renderer : "(null)");
  }
}

TEST(GlVendor, TheDriverAtHandIsAskedForBothTexts) {
  const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ASSERT_NE(vendor, nullptr);
  // The overload without arguments must give the same answer as passing the driver's own two
  // strings.
  EXPECT_EQ(IsIntelGLVendor(), IsIntelGLVendor(vendor, renderer));
  // Assumes the tests run on the renderer named in the comment, whose texts do not match.
  EXPECT_FALSE(IsIntelGLVendor());  // llvmpipe
}
