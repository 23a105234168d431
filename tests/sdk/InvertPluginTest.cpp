// The invert example draws its source, colour inverted, into the render's
// output through real GL, getting textures from the host's callbacks.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <vector>

#include "kavo/KavoPlugin.h"
#include "tests/sdk/PluginLibrary.h"
#include "tests/support/Pixels.h"

namespace {

using pendrel::test::ExamplePluginPath;
using pendrel::test::PluginLibrary;
using pendrel::test::RGBA8;

// Textures are allocated 8x4, but only the top-left 4x2 holds content, so the plug-in must respect
// the content size and leave the rest untouched.
constexpr int kAllocW = 8, kAllocH = 4, kContentW = 4, kContentH = 2;

// Uploads kAllocW*kAllocH pixels from the vector, so it must be that long; the binding is reset to
// 0 afterwards.
unsigned MakeTexture(const std::vector<RGBA8>& pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The default minifying filter is left alone: the plug-in must cope with
  // textures that have no mipmaps.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAllocW, kAllocH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

tagKavoTexture Describe(unsigned name) {
  tagKavoTexture t{};
  t.name = name;
  t.target = GL_TEXTURE_2D;
  t.internalFormat = GL_RGBA8;
  t.allocatedWidth = kAllocW;
  t.allocatedHeight = kAllocH;
  t.contentWidth = kContentW;
  t.contentHeight = kContentH;
  // Extents are the content's share of the allocation: 4/8 = 0.5 and 2/4 = 0.5.
  t.extentU = float(kContentW) / kAllocW;
  t.extentV = float(kContentH) / kAllocH;
  t.renderScaleX = t.renderScaleY = 1.f;
  return t;
}

// The host side of the call: what the plug-in asked for and got.
struct FakeHost {
  tagKavoTexture source{};
  int sourceCalls = 0;
  // Starts at -99 so an unset value cannot pass for frame 3; scratch lists textures handed out and
  // cleared lists those given back.
  int sourceFrame = -99;
  void* sourceContext = nullptr;
  std::vector<unsigned> scratch;
  std::vector<int> cleared;
};

FakeHost* Of(KavoHost* h) { return reinterpret_cast<FakeHost*>(h); }

// Records the frame and render context the plug-in passes, then copies the stored description into
// *texture.
int FakeGetSourceTexture(KavoHost* h, void* rc, int frame, tagKavoTexture* texture) {
  FakeHost* host = Of(h);
  host->sourceCalls++;
  host->sourceFrame = frame;
  host->sourceContext = rc;
  *texture = host->source;
  return KAVO_SUCCESS;
}

unsigned FakeGetScratchTexture(KavoHost* h, void*, int w, int hgt, unsigned internalFormat, unsigned,
                               unsigned, int, const void*, int* allocW, int* allocH, unsigned) {
  // Larger than asked, as pools do.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The storage is doubled in each direction and the real size is reported through allocW and
  // allocH, so the plug-in has to use those rather than the size it asked for.
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w * 2, hgt * 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  *allocW = w * 2;
  *allocH = hgt * 2;
  Of(h)->scratch.push_back(name);
  return name;
}

// The texture is deleted at once, so a scratch texture used after being given back no longer
// exists.
int FakeClearReservedTexture(KavoHost* h, void*, int name) {
  Of(h)->cleared.push_back(name);
  GLuint n = GLuint(name);
  glDeleteTextures(1, &n);
  return KAVO_SUCCESS;
}

// How the plug-in gets its input: the context's source, the GetSourceTexture callback, or the
// output texture itself.
enum class Road { RenderSource, SourceCallback, InPlace };

struct Case {
  const char* name;
  Road road;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InvertPlugin : public ::testing::TestWithParam<Case> {};

TEST_P(InvertPlugin, InvertsTheContentAndKeepsAlphaAndHostState) {
  const Case& c = GetParam();
  PluginLibrary lib(ExamplePluginPath("invert"));
  auto notify = lib.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);

  // Content pixels differ in every channel; the rest of the texture is a marker.
  const RGBA8 marker{7, 8, 9, 10};
  std::vector<RGBA8> input(kAllocW * kAllocH, marker);
  for (int y = 0; y < kContentH; ++y)
    for (int x = 0; x < kContentW; ++x)
      input[y * kAllocW + x] = RGBA8{uint8_t(10 + 40 * x), uint8_t(200 - 60 * y), uint8_t(30 * x + y), uint8_t(255 - 50 * x)};
  std::vector<RGBA8> blank(kAllocW * kAllocH, marker);

  unsigned sourceName = MakeTexture(input);
  // In place, source and output are one texture, which GL cannot read and draw into at once, so a
  // copy is needed.
  unsigned outputName = c.road == Road::InPlace ? sourceName : MakeTexture(blank);
  tagKavoTexture source = Describe(sourceName);
  tagKavoTexture output = Describe(outputName);

  FakeHost host;
  host.source = source;
  tagKavoRenderContext2D rc{};
  rc.output = &output;
  // Only SourceCallback leaves rc.source null, which forces the plug-in to call GetSourceTexture.
  rc.source = c.road == Road::RenderSource || c.road == Road::InPlace ? &source : nullptr;
  rc.width = kContentW;
  rc.height = kContentH;
  rc.frame = 3;

  tagKavoAPI api{};
  api.GetSourceTexture = FakeGetSourceTexture;
  api.GetScratchTexture = FakeGetScratchTexture;
  api.ClearReservedTexture = FakeClearReservedTexture;
  api.renderContext = &rc;
  api.renderContextType = KAVO_CONTEXT_2D;

  // The caller's own framebuffer and texture binding must survive the call.
  GLuint callerFbo = 0, callerTexture = 0;
  glGenFramebuffers(1, &callerFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, callerFbo);
  glGenTextures(1, &callerTexture);
  glBindTexture(GL_TEXTURE_2D, callerTexture);

  KavoHost* h = reinterpret_cast<KavoHost*>(&host);
  EXPECT_EQ(notify(h, &api, KAVO_MSG_PLUGIN_LOADED), KAVO_NOTIFY_OK);
  EXPECT_EQ(notify(h, &api, KAVO_MSG_RENDER), KAVO_NOTIFY_OK);
  // Any GL error raised inside the plug-in stays queued and shows up here.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  GLint fbo = 0, texture = 0, minFilter = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  EXPECT_EQ(GLuint(fbo), callerFbo);
  EXPECT_EQ(GLuint(texture), callerTexture);
  glBindTexture(GL_TEXTURE_2D, sourceName);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  // GL_NEAREST_MIPMAP_LINEAR is OpenGL's default minifying filter, which MakeTexture never
  // changed; the plug-in may change it while drawing but must restore it.
  EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_LINEAR) << "the source's own filter is put back";
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The whole allocation is read back, so the marker outside the content is checked as well.
  std::vector<RGBA8> result = pendrel::test::ReadTextureRGBA8(outputName, kAllocW, kAllocH);
  for (int y = 0; y < kAllocH; ++y)
    for (int x = 0; x < kAllocW; ++x) {
      SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
      const RGBA8& in = input[y * kAllocW + x];
      // Premultiplied colour: the inverse of c at alpha a is a - c (none
      // where the pattern's colour exceeds its alpha).
      const auto inverse = [&](int k) { return uint8_t(std::max(0, int(in[3]) - int(in[k]))); };
      RGBA8 expected = x < kContentW && y < kContentH ? RGBA8{inverse(0), inverse(1), inverse(2), in[3]} : marker;
      // A tolerance of 1 allows for rounding on the GPU.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(result[y * kAllocW + x][k], expected[k], 1) << "channel " << k;
    }

  // The callback must be used only when the context carries no source.
  EXPECT_EQ(host.sourceCalls, c.road == Road::SourceCallback ? 1 : 0);
  if (c.road == Road::SourceCallback) {
    EXPECT_EQ(host.sourceFrame, 3);
    EXPECT_EQ(host.sourceContext, &rc);
  }
  // In place needs a copy, which it gives back within the call.
  const size_t scratchCount = c.road == Road::InPlace ? 1 : 0;
  EXPECT_EQ(host.scratch.size(), scratchCount);
  ASSERT_EQ(host.cleared.size(), scratchCount);
  if (scratchCount) {
    // The texture given back must be the same one that was handed out.
    EXPECT_EQ(unsigned(host.cleared[0]), host.scratch[0]);
  }

  notify(h, &api, KAVO_MSG_PLUGIN_UNLOAD);
  glDeleteTextures(1, &sourceName);
  if (outputName != sourceName) glDeleteTextures(1, &outputName);
  glDeleteTextures(1, &callerTexture);
  glDeleteFramebuffers(1, &callerFbo);
}

INSTANTIATE_TEST_SUITE_P(Roads, InvertPlugin,
                         ::testing::Values(Case{"RenderSource", Road::RenderSource},
                                           Case{"SourceCallback", Road::SourceCallback},
                                           Case{"InPlace", Road::InPlace}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rendering without a load message, first with a zeroed context that has no output, then with no
// context at all, must succeed and leave no GL error.
TEST(InvertPluginNoOutput, DrawsNothingAndSucceeds) {
  PluginLibrary lib(ExamplePluginPath("invert"));
  auto notify = lib.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);
  FakeHost host;
  tagKavoRenderContext2D rc{};
  tagKavoAPI api{};
  api.GetSourceTexture = FakeGetSourceTexture;
  api.renderContext = &rc;
  KavoHost* h = reinterpret_cast<KavoHost*>(&host);
  EXPECT_EQ(notify(h, &api, KAVO_MSG_RENDER), KAVO_NOTIFY_OK);
  api.renderContext = nullptr;
  EXPECT_EQ(notify(h, &api, KAVO_MSG_RENDER), KAVO_NOTIFY_OK);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
