// With the GL check on, any check may throw. Each operation here is run with
// its first, second, ... check failing in turn, and after every failure no
// GL object it made may be left alive and no state it changed left behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "kavo/KavoRenderRecords.h"
#include "siblings/project/values/KavoColor.h"
#include "tests/support/GLCheckSwitch.h"

using namespace zytl::gl;
using kavo::pendrel::OFX::PluginRenderHelper;
using pendrel::test::FailNthGLCheck;
using pendrel::test::RunWithGLCheckOn;

namespace {

// Selects which gen, delete and query family NameMark and IsObject use.
enum class Kind { Texture, Buffer, RenderBuffer };

// Mesa never hands out a name twice, so a name taken now lies below every
// name the operation makes.
GLuint NameMark(Kind kind) {
  // Generates one name and deletes it at once, so nothing is left alive and the name serves only
  // as a marker. With marks 10 before and 14 after an attempt, names 11 to 13 were handed out
  // during it and each must be gone.
  GLuint name = 0;
  switch (kind) {
    case Kind::Texture:
      glGenTextures(1, &name);
      glDeleteTextures(1, &name);
      break;
    case Kind::Buffer:
      glGenBuffers(1, &name);
      glDeleteBuffers(1, &name);
      break;
    case Kind::RenderBuffer:
      glGenRenderbuffers(1, &name);
      glDeleteRenderbuffers(1, &name);
      break;
  }
  return name;
}

bool IsObject(Kind kind, GLuint name) {
  switch (kind) {
    case Kind::Texture:
      return glIsTexture(name);
    case Kind::Buffer:
      return glIsBuffer(name);
    // Also covers Kind::RenderBuffer.
    default:
      return glIsRenderbuffer(name);
  }
}

GLint Integer(GLenum what) {
  // Starts at -1 so that a query which writes nothing cannot pass a comparison with 0 or 4.
  GLint value = -1;
  glGetIntegerv(what, &value);
  return value;
}

// Runs `attempt` with check n failing for n = 0, 1, ... until it gets past
// all its checks; `verify` looks at GL after each failure. Objects of `kind`
// made during a failed attempt must all be gone again.
void EveryCheckFailingInTurn(Kind kind, const std::function<void()>& attempt, const std::function<void()>& verify) {
  int failures = 0;
  // 300 caps the attempts; the loop normally stops at the first n where the attempt runs through
  // with no check failing.
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(testing::Message() << "check " << n << " fails");
    const GLuint before = NameMark(kind);
    bool threw = false;
    try {
      // Only ZyGLexception is caught, so any other exception ends the test; an injected failure is
      // expected to surface as GL_INVALID_OPERATION.
      FailNthGLCheck(n, attempt);
    } catch (const ZyGLexception& e) {
      threw = true;
      EXPECT_EQ(e.Code(), GL_INVALID_OPERATION);
    }
    // The attempt that succeeds is not verified, since its objects may live on.
    if (!threw) break;
    ++failures;
    const GLuint after = NameMark(kind);
    for (GLuint name = before + 1; name < after; ++name) EXPECT_FALSE(IsObject(kind, name)) << "left alive: " << name;
    verify();
    // Cleanup after a failure must also leave no error pending in the context.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // At least three failing checks are required, so an attempt that reaches fewer checks fails the
  // test.
  EXPECT_GT(failures, 2);
}

std::shared_ptr<ZyTexture> Texture(int w, int h) {
  // RGBA bytes with a row stride of w*4, no initial data and nearest filtering, owned through
  // MakeShared.
  return ZyTexture::MakeShared(new ZyTexture(GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, w * 4, nullptr, GL_NEAREST));
}

tagKavoTexture Record(const ZyTexture& texture) {
  // Value-initialized, so every field not set below is zero; extents of 1 cover the whole texture.
  tagKavoTexture record{};
  record.name = texture.Name();
  record.target = texture.Target();
  record.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record.allocatedWidth = texture.Width();
  record.allocatedHeight = texture.Height();
  record.contentWidth = texture.contentWidth;
  record.contentHeight = texture.contentHeight;
  record.extentU = 1.0f;
  record.extentV = 1.0f;
  return record;
}

}  // namespace

TEST(GlExceptionSafety, TextureConstructorLeavesNoTextureAndNoBinding) {
  RunWithGLCheckOn([] {
    EveryCheckFailingInTurn(
        Kind::Texture, [] { ZyTexture texture(GL_RGBA, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, 3, nullptr, GL_LINEAR); },
        [] {
          // After every failure the 2D binding must be back at 0 and the unpack alignment at its
          // default of 4.
          EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
          EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
        });
  });
}

TEST(GlExceptionSafety, StorageAllocationKeepsTheRecordAndUnbinds) {
  RunWithGLCheckOn([] {
    auto texture = Texture(4, 4);
    EveryCheckFailingInTurn(
        Kind::Texture,
        [&] {
          // The width toggles between 4 and 8, so each attempt asks for a size other than the one
          // the texture last recorded.
          texture->AllocateTextureStorage(texture->Width() == 4 ? 8 : 4, 4, 0);
        },
        [&] {
          EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
          EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        });
  });
}

TEST(GlExceptionSafety, CubeTextureLeavesNoTextureAndNoBinding) {
  RunWithGLCheckOn([] {
    // The texture returned by Create goes into a local ZyCubeTexture, which is destroyed at the
    // end of each attempt.
    EveryCheckFailingInTurn(
        Kind::Texture,
        [] { ZyCubeTexture cube(ZyCubeTexture::Create(GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR)); },
        [] { EXPECT_EQ(Integer(GL_TEXTURE_BINDING_CUBE_MAP), 0); });
  });
}

TEST(GlExceptionSafety, RenderBufferLeavesNoBufferAndNoBinding) {
  RunWithGLCheckOn([] {
    // The buffer lives only inside the attempt; after a failure no render buffer name made during
    // it may survive.
    EveryCheckFailingInTurn(
        Kind::RenderBuffer, [] { ZyRenderBuffer buffer(1, GL_RGBA8, 8, 8); },
        [] { EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING), 0); });
  });
}

TEST(GlExceptionSafety, PixelBufferLeavesNoBufferBoundOrMapped) {
  RunWithGLCheckOn([] {
    auto texture = Texture(4, 4);
    const auto unbound = [] {
      EXPECT_EQ(Integer(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
      EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
      EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
    };
    // First the constructor alone fails at each check; then a buffer built with no injected
    // failure runs the map, fill, unmap and upload sequence.
    EveryCheckFailingInTurn(Kind::Buffer, [&] { ZyPixelBufferWrite buffer(texture); }, unbound);

    ZyPixelBufferWrite buffer(texture);
    EveryCheckFailingInTurn(
        Kind::Buffer,
        [&] {
          void* data = buffer.Map();
          std::memset(data, 0x40, buffer.ByteSize());
          buffer.Unmap();
          buffer.UploadTo(texture, 3);
        },
        [&] {
          unbound();
          GLint mapped = GL_TRUE;
          // The buffer is bound only for the query and unbound at once, so verify leaves the
          // bindings it just checked as it found them. mapped starts at GL_TRUE so that an
          // unwritten result fails.
          glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer.Name());
          glGetBufferParameteriv(GL_PIXEL_UNPACK_BUFFER, GL_BUFFER_MAPPED, &mapped);
          glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
          EXPECT_EQ(mapped, GL_FALSE);
        });
  });
}

TEST(GlExceptionSafety, DrawHelpersLeaveNoVertexArrayEnabled) {
  RunWithGLCheckOn([] {
    // A complete target: the surfaceless default framebuffer refuses draws.
    ZyFrameBuffer framebuffer;
    framebuffer.Bind(GL_FRAMEBUFFER);
    framebuffer.AttachTexture(Texture(4, 4), GL_COLOR_ATTACHMENT0);
    // Zero-filled vertices shared by all four draw helpers.
    const float vertices[32] = {};
    const std::function<void()> draws[] = {
        [&] { DrawTexturedArrays(vertices, 4, GL_TRIANGLE_STRIP); },
        [&] { DrawColoredArrays(vertices, 4, GL_TRIANGLE_STRIP); },
        [&] { DrawPositionArrays(vertices, 4, GL_TRIANGLE_STRIP); },
        [&] { DrawColoredTexturedQuad(vertices); },
    };
    for (const auto& draw : draws) {
      // Marks buffer names, so any buffer a draw helper makes must be deleted when a check fails.
      EveryCheckFailingInTurn(Kind::Buffer, draw, [] {
        for (GLuint attribute : {kPositionAttribute, kColorAttribute, kTexCoordAttribute}) {
          GLint enabled = GL_TRUE;
          glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
          // Each helper must leave the position, colour and texcoord arrays disabled, even when it
          // stops early.
          EXPECT_EQ(enabled, GL_FALSE) << "attribute " << attribute;
        }
      });
    }
    framebuffer.Unbind();
  });
}

TEST(GlExceptionSafety, RenderHelperPassesPutTheCallersStateBack) {
  RunWithGLCheckOn([] {
    PluginRenderHelper helper;
    ZyFrameBuffer framebuffer;
    framebuffer.Bind(GL_FRAMEBUFFER);
    auto callers = Texture(8, 8);
    auto bound = Texture(8, 8);
    auto source = Texture(8, 8);
    auto destination = Texture(8, 8);
    // What the caller had: its own texture on colour attachment 0, unit 2
    // active, and on unit 0 2D texturing on with a texture bound.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, callers->Name(), 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, bound->Name());
    glActiveTexture(GL_TEXTURE2);
    // The setup must leave no error, or the per-failure glGetError check would blame the helper.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Switches to unit 0 to read its enable flag and binding, then back to unit 2, so the check
    // itself leaves the active unit as the caller had it.
    const auto stateKept = [&] {
      EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
      GLint attached = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
      EXPECT_EQ(static_cast<GLuint>(attached), callers->Name());
      EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
      glActiveTexture(GL_TEXTURE0);
      EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
      EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), bound->Name());
      glActiveTexture(GL_TEXTURE2);
    };
    const tagKavoTexture from = Record(*source);
    const tagKavoTexture to = Record(*destination);
    PluginRenderHelper::Matrix clip;
    clip.OrthoProjection(0, 8, 0, 8, -1, 1);
    // Texture-to-texture passes must restore every piece of the caller's state, also when a check
    // fails.
    EveryCheckFailingInTurn(Kind::Texture, [&] { helper.DrawTextureToTexture(from, to, clip, 8, 8); }, stateKept);
    EveryCheckFailingInTurn(Kind::Texture, [&] { helper.ConvertTexture(from, to, true, false); }, stateKept);

    // The passes that draw into the caller's target end on unit 0 with 2D
    // texturing off and no program, also when they end early.
    const auto ended = [] {
      EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
      EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    };
    const PluginRenderHelper::Matrix eye;
    const kavo::project::KavoColor red(1.0f, 0.0f, 0.0f, 1.0f);
    EveryCheckFailingInTurn(Kind::Texture, [&] { helper.DrawTexture(from, eye, clip, 8, 8); }, [&] {
      ended();
      // DrawTexture must also leave no 2D texture bound on unit 0.
      EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    });
    EveryCheckFailingInTurn(Kind::Texture, [&] { helper.FillRect(red, eye, clip, 0, 8, 4, 4); }, ended);
    // Two segments of four floats each: the diagonals of the 8 by 8 target.
    const std::vector<std::array<float, 4>> segments = {{0, 0, 8, 8}, {0, 8, 8, 0}};
    EveryCheckFailingInTurn(Kind::Texture, [&] { helper.FillVertices(red, eye, clip, segments); }, ended);

    // Restores the default framebuffer so that later tests start from it.
    framebuffer.Unbind();
  });
}
