/*
 * Checks DrawLayerLists and DrawLayerQuad, the two routines that blend a layer picture onto a
 * destination canvas, against pixels worked out by hand. The fixture builds a renderer whose
 * cancel test can be set to answer true from a chosen call, and installs a blend set that records
 * each draw it makes. SetSource swaps a made-up picture in as the surface's current canvas,
 * Destination builds the canvas to blend onto, and Result reads back what the surface's back
 * canvas holds afterwards. Besides the pixels, the tests check the recorded draws, the GL state
 * left behind, effect growth, destination sizes, cancelling, and texel-for-pixel drawing.
 */
#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/PostFilteredDimension.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

using kavo::lumo::LumoBlendProgramSet;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::MaterialKind_Solid;
using kavo::lumo::lib::PostFilteredDimension;
using pendrel::test::RGBA8;
using namespace pendrel::test::layerdraw;

// Side of the surface, of each source picture and of each destination picture; a test may put
// these pictures in larger textures.
constexpr int kCanvasSide = 64;

// Premultiplied pictures. The source: opaque, or with alpha varying texel to
// texel; the destination: opaque below y 32, translucent above.
RGBA8 OpaqueSourceTexel(int x, int y) {
  // x * 4 runs 0..252 and 255 - y * 4 runs 255 down to 3 across 0..63, so no channel wraps. Alpha
  // is 255, so any colour counts as premultiplied.
  return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(255 - y * 4), static_cast<uint8_t>((x * y) % 256), 255};
}

RGBA8 TranslucentSourceTexel(int x, int y) {
  // Gives alpha values of 40, 90, 140, 190 or 240, in a pattern that repeats every five texels.
  // For example, (1, 2) gives (1 + 4) % 5 = 0, so alpha is 40.
  const int a = 40 + ((x + 2 * y) % 5) * 50;
  // Every colour is alpha times a factor of at most 1, so no channel exceeds alpha and the texel
  // stays a valid premultiplied value.
  return {static_cast<uint8_t>(a * (x % 8) / 7), static_cast<uint8_t>(a * (y % 8) / 7), static_cast<uint8_t>(a / 2),
          static_cast<uint8_t>(a)};
}

RGBA8 DestinationPatternTexel(int x, int y) {
  // Below row 32 the alpha is 255. From row 32 up it is 60 + 3x, which runs from 60 at x 0 to 249
  // at x 63.
  const int a = y < 32 ? 255 : 60 + 3 * x;
  return {static_cast<uint8_t>(a * x / 63), static_cast<uint8_t>(a * (63 - x) / 63),
          static_cast<uint8_t>(a * ((x + y) % 4) / 3), static_cast<uint8_t>(a)};
}

// The modes by hand, on 0..1 premultiplied channels, the source first
// scaled by the opacity.
RGBA8 BlendByHand(int32_t mode, const RGBA8& s8, const RGBA8& d8, double opacity) {
  // Work in doubles on 0..1 values, so the only rounding is the final conversion to bytes.
  double s[4], d[4], out[4];
  for (int i = 0; i < 4; ++i) {
    // Opacity scales all four premultiplied source channels, alpha included. At half opacity an
    // opaque texel therefore blends as one of alpha 0.5.
    s[i] = s8[i] / 255.0 * opacity;
    d[i] = d8[i] / 255.0;
  }
  // Union of the two coverages. It is used as the result alpha for every mode except normal,
  // into-cleared and accumulate.
  const double alpha = s[3] + d[3] - s[3] * d[3];
  for (int i = 0; i < 3; ++i) {
    switch (mode) {
      case LumoBlendProgramSet::kAdd:
      // Sum clamped at 1. For example, 0.8 + 0.5 gives 1.
      case LumoBlendProgramSet::kAccumulateSamples: out[i] = std::min(1.0, s[i] + d[i]); break;
      case LumoBlendProgramSet::kScreen: out[i] = s[i] + d[i] - s[i] * d[i]; break;
      // Premultiplied multiply: the product where both are present, plus each side where the other
      // is absent. An opaque grey of 0.5 over an opaque red of 1 gives 0.5 in red and 0 elsewhere.
      case LumoBlendProgramSet::kMultiply: out[i] = s[i] * d[i] + s[i] * (1 - d[3]) + d[i] * (1 - s[3]); break;
      case LumoBlendProgramSet::kOverlay: {
        // The destination chooses the branch. Where 2d ≤ its alpha (its darker half) the channels
        // multiply; otherwise they combine in the screen-like branch.
        const double both =
            2 * d[i] <= d[3] ? 2 * s[i] * d[i] : s[3] * d[3] - 2 * (d[3] - d[i]) * (s[3] - s[i]);
        out[i] = both + s[i] * (1 - d[3]) + d[i] * (1 - s[3]);
        break;
      }
      default: out[i] = s[i] + d[i] * (1 - s[3]); break;  // normal, into a cleared target
    }
  }
  // Normal and into-cleared modes take source-over alpha, accumulate takes the clamped sum, and
  // every other mode takes the union alpha.
  out[3] = mode == LumoBlendProgramSet::kNormal || mode == LumoBlendProgramSet::kIntoClearedTarget
               ? s[3] + d[3] * (1 - s[3])
               : mode == LumoBlendProgramSet::kAccumulateSamples ? std::min(1.0, s[3] + d[3]) : alpha;
  return {ToByte(out[0]), ToByte(out[1]), ToByte(out[2]), ToByte(out[3])};
}

class LayerCanvasDrawTest : public ::testing::Test {
 protected:
  // Every test starts from reset GL state and a bound surface, with an opaque 64 x 64 picture
  // already in place as the source.
  void SetUp() override {
    pendrel::test::ResetGLState();
    surface_->Bind();
    SetSource(PixelsOf(kCanvasSide, kCanvasSide, OpaqueSourceTexel), kCanvasSide, kCanvasSide, kCanvasSide,
              kCanvasSide);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The layer picture (the surface's current canvas): texture w x h, picture pw x ph.
  void SetSource(const std::vector<RGBA8>& pixels, int w, int h, int pw, int ph) {
    // The picture's size (pw x ph) may be smaller than its texture (w x h); the texel-for-pixel
    // test relies on this.
    surface_->SwapWithCanvas(CanvasOf(TextureOf(pixels, w, h), pw, ph));
  }

  // A larger textureSide keeps the picture 64 x 64 inside a bigger texture, so a test can check
  // that texture and picture sizes reach the blend separately.
  CanvasPtr Destination(int textureSide = kCanvasSide) {
    return CanvasOf(TextureOf(PixelsOf(textureSide, textureSide, DestinationPatternTexel), textureSide, textureSide),
                    kCanvasSide, kCanvasSide);
  }

  std::vector<RGBA8> Result() {
    // Reads a 64-wide area of the back canvas. The test that uses a 128 texture reads the whole
    // texture instead.
    return pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kCanvasSide, kCanvasSide);
  }

  // Members initialise in declaration order, so the renderer exists before the surface is taken
  // from it and before the recording set is installed into it.
  std::shared_ptr<AbortingRenderer> renderer_ = MakeAbortingRenderer(kCanvasSide);
  std::shared_ptr<kavo::lumo::lib::CanvasSurface> surface_ = renderer_->Surface();
  std::shared_ptr<RecordingBlendSet> set_ = InstallRecordingSet(*renderer_);
  std::shared_ptr<pendrel::test::TestMaterial> material_ =
      std::make_shared<pendrel::test::TestMaterial>(MaterialKind_Solid, kCanvasSide, kCanvasSide);
};

TEST_F(LayerCanvasDrawTest, EveryModeOfBothRoutinesMatchesPremultipliedValuesByHand) {
  const bool translucentCases[] = {false, true};
  const float opacities[] = {1.0f, 0.5f};
  for (const int32_t mode : LumoBlendProgramSet::kModes) {
    // A mode that is not in place for unit 1 reads the destination; the draw is then expected to
    // bind the destination texture on unit 1.
    const bool readsDestination = !set_->IsInPlace(1, mode);
    for (const bool translucent : translucentCases) {
      const auto sourceTexel = translucent ? TranslucentSourceTexel : OpaqueSourceTexel;
      for (const float opacity : opacities) {
        // Each case runs through both routines: the list routine with a one-list range, and the
        // quad routine.
        for (const bool lists : {false, true}) {
          SCOPED_TRACE("mode " + std::to_string(mode) + (translucent ? " translucent" : " opaque") + " opacity " +
                       std::to_string(opacity) + (lists ? " lists" : " quad"));
          SetSource(PixelsOf(kCanvasSide, kCanvasSide, sourceTexel), kCanvasSide, kCanvasSide, kCanvasSide,
                    kCanvasSide);
          const CanvasPtr destination = Destination();
          // Full opacity goes through the plain texture mode, half through the modulating one.
          const auto textureMode =
              opacity == 1.0f ? kavo::lumo::lib::TextureEnvMode::Create(0) : OpacityMode(opacity);
          // Cleared so that the size check below counts only this case's draws.
          set_->draws.clear();
          if (lists) {
            const kavo::lumo::lib::TriangleListVector layerLists = {LayerList(material_, textureMode)};
            DrawLayerLists(destination, layerLists, 0, 0, static_cast<uint32_t>(mode), *renderer_, 2, 1.0f,
                           nullptr);
          } else {
            DrawLayerQuad(destination, LayerList(material_, textureMode), textureMode, static_cast<uint32_t>(mode),
                          *renderer_, 2, 1.0f, nullptr, false);
          }
          ASSERT_EQ(set_->draws.size(), 1u);
          // One draw of six vertices, the layer quad as two triangles.
          EXPECT_EQ(set_->draws[0].vertexCount, 6);
          // The destination is on unit 1 only while a mode reads it.
          EXPECT_EQ(set_->draws[0].unit1Texture, readsDestination ? destination->TextureName() : 0u);
          EXPECT_TRUE(RestingBlendState());
          EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);

          const std::vector<RGBA8> result = Result();
          // Every third pixel along both axes, a 22 x 22 grid. This covers both the opaque and the
          // translucent halves of the destination.
          for (int y = 0; y < kCanvasSide; y += 3) {
            for (int x = 0; x < kCanvasSide; x += 3) {
              const RGBA8 expected = BlendByHand(mode, sourceTexel(x, y), DestinationPatternTexel(x, y), opacity);
              const RGBA8& got = result[static_cast<size_t>(y) * kCanvasSide + x];
              ASSERT_TRUE(NearPixel(got, expected))
                  << x << "," << y << ": (" << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
                  << int(got[3]) << ") vs (" << int(expected[0]) << "," << int(expected[1]) << ","
                  << int(expected[2]) << "," << int(expected[3]) << ")";
            }
          }
        }
      }
    }
  }
}

// One draw of lists whose texture modes differ: each list keeps its own
// mode, the plain one (0) shown as it is and the one after it modulated by
// its opacity, whichever comes first.
TEST_F(LayerCanvasDrawTest, ListsOfPlainAndModulatingModesDrawnTogetherKeepTheirModes) {
  const auto plain = kavo::lumo::lib::TextureEnvMode::Create(0);
  const auto half = OpacityMode(0.5f);
  for (const bool plainFirst : {true, false}) {
    SCOPED_TRACE(plainFirst ? "plain list first" : "modulating list first");
    SetSource(PixelsOf(kCanvasSide, kCanvasSide, TranslucentSourceTexel), kCanvasSide, kCanvasSide, kCanvasSide,
              kCanvasSide);
    const CanvasPtr destination = Destination();
    const kavo::lumo::lib::TriangleListVector lists = {LayerList(material_, plainFirst ? plain : half),
                                                       LayerList(material_, plainFirst ? half : plain)};
    // The range 0..1 draws both lists in one call. The list at index 0 lands first and the other
    // blends over the result.
    DrawLayerLists(destination, lists, 0, 1, static_cast<uint32_t>(LumoBlendProgramSet::kNormal), *renderer_, 2,
                   1.0f, nullptr);
    const std::vector<RGBA8> result = Result();
    for (int y = 0; y < kCanvasSide; y += 5) {
      for (int x = 0; x < kCanvasSide; x += 5) {
        const RGBA8 s = TranslucentSourceTexel(x, y);
        // The first list's opacity blends the source onto the destination. The second list's
        // opacity then blends the same source onto that result.
        const RGBA8 under =
            BlendByHand(LumoBlendProgramSet::kNormal, s, DestinationPatternTexel(x, y), plainFirst ? 1.0 : 0.5);
        const RGBA8 expected = BlendByHand(LumoBlendProgramSet::kNormal, s, under, plainFirst ? 0.5 : 1.0);
        const RGBA8& got = result[static_cast<size_t>(y) * kCanvasSide + x];
        ASSERT_TRUE(NearPixel(got, expected))
            << x << "," << y << ": (" << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
            << int(got[3]) << ") vs (" << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2])
            << "," << int(expected[3]) << ")";
      }
    }
  }
}

// A picture grown 10 pixels on every side by its effects is drawn at its
// grown size, moved back by the growth.
TEST_F(LayerCanvasDrawTest, EffectOffsetCoversTheGrownPictureMovedByTheGrowth) {
  // Layer of 30 x 20 whose post-filter size carries the growth this test depends on.
  struct GrownMaterial : pendrel::test::TestMaterial {
    GrownMaterial() : TestMaterial(MaterialKind_Solid, 30, 20) {
      postFilterSizes_.push_back(std::make_shared<PostFilteredDimension>(PostFilteredDimension{50, 40, 10, 10, 10, 10}));
    }
  };
  auto grown = std::make_shared<GrownMaterial>();
  // The effect chain's output: a 50 x 40 picture in a 64 x 64 texture.
  SetSource(PixelsOf(kCanvasSide, kCanvasSide, OpaqueSourceTexel), kCanvasSide, kCanvasSide, 50, 40);
  const CanvasPtr destination = Destination();
  DrawLayerQuad(destination, LayerList(grown, kavo::lumo::lib::TextureEnvMode::Create(0)),
                kavo::lumo::lib::TextureEnvMode::Create(0), LumoBlendProgramSet::kNormal, *renderer_, 2, 1.0f,
                nullptr, true);
  const std::vector<RGBA8> result = Result();
  for (int y = 0; y < kCanvasSide; ++y) {
    for (int x = 0; x < kCanvasSide; ++x) {
      // The 50 x 40 grown picture, moved back 10 in each direction, spans -10..39 across and
      // -10..29 up. So pixel (0, 0) shows source texel (10, 10), and only columns below 40 and
      // rows below 30 are covered.
      const bool covered = x < 40 && y < 30;
      const RGBA8 expected = covered ? OpaqueSourceTexel(x + 10, y + 10) : DestinationPatternTexel(x, y);
      ASSERT_TRUE(NearPixel(result[static_cast<size_t>(y) * kCanvasSide + x], expected)) << x << "," << y;
    }
  }
}

// A mode that reads the destination is handed the destination canvas's
// sizes, an in-place one the back canvas's (which then is the destination).
TEST_F(LayerCanvasDrawTest, DestinationSizesFollowTheModesEntry) {
  // Multiply reads the destination; normal draws in place.
  for (const int32_t mode : {LumoBlendProgramSet::kMultiply, LumoBlendProgramSet::kNormal}) {
    SCOPED_TRACE(mode);
    // A 128 x 128 texture holding the 64 x 64 destination.
    const CanvasPtr destination = Destination(128);
    set_->draws.clear();
    DrawLayerQuad(destination, LayerList(material_, OpacityMode(1.0f)), OpacityMode(1.0f),
                  static_cast<uint32_t>(mode), *renderer_, 2, 1.0f, nullptr, false);
    ASSERT_EQ(set_->draws.size(), 1u);
    // The recorded draw keeps the picture width (64) and the texture size (128 x 128) apart.
    EXPECT_EQ(set_->draws[0].destinationPixels.width, kCanvasSide);
    EXPECT_EQ(set_->draws[0].destinationTexture.width, 128);
    EXPECT_EQ(set_->draws[0].destinationTexture.height, 128);
    // For the in-place mode the back canvas is the 128-wide destination itself, so the read uses
    // its texture size and the indexing uses its width as stride.
    const std::vector<RGBA8> result = pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(),
                                                                      surface_->BackCanvas()->texture->width,
                                                                      surface_->BackCanvas()->texture->height);
    const int stride = surface_->BackCanvas()->texture->width;
    // Sparse grid starting at (2, 1) in steps of 7.
    for (int y = 1; y < kCanvasSide; y += 7) {
      for (int x = 2; x < kCanvasSide; x += 7) {
        ASSERT_TRUE(NearPixel(result[static_cast<size_t>(y) * stride + x],
                              BlendByHand(mode, OpaqueSourceTexel(x, y), DestinationPatternTexel(x, y), 1.0)))
            << x << "," << y;
      }
    }
  }
}

// Cancelled after the emission, or with nothing to emit: the bracket opens
// and closes, and nothing is drawn.
TEST_F(LayerCanvasDrawTest, CancelAfterEmissionAndEmptyRangeOpenAndCloseTheBracketOnly) {
  struct Case {
    const char* name;
    int32_t mode;
    bool lists;
    // A value of -1 means the cancel test never answers true.
    int abortFrom;  // cancel-test call that first answers true
    // -1 gives the empty range 0..-1, so no list is emitted.
    int32_t last;
  } cases[] = {
      {"quad, cancelled after emission, in place", LumoBlendProgramSet::kNormal, false, 1, 0},
      {"quad, cancelled after emission, reading", LumoBlendProgramSet::kMultiply, false, 1, 0},
      {"lists, cancelled after emission", LumoBlendProgramSet::kScreen, true, 2, 0},
      {"lists, empty range, in place", LumoBlendProgramSet::kNormal, true, -1, -1},
      {"lists, empty range, reading", LumoBlendProgramSet::kOverlay, true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasPtr destination = Destination();
    const unsigned destinationTexture = destination->TextureName();
    // An override that the closing step drops.
    const CanvasPtr picture = CanvasOf(TextureOf(PixelsOf(kCanvasSide, kCanvasSide, OpaqueSourceTexel), kCanvasSide,
                                                 kCanvasSide),
                                       kCanvasSide, kCanvasSide);
    // An override is set before the call so the check below can see that the closing step removes
    // it.
    surface_->SetOverrideCanvas(picture);
    set_->draws.clear();
    // Restarts the cancel-test count so that abortFrom counts from this draw.
    renderer_->calls = 0;
    renderer_->abortFrom = c.abortFrom;
    if (c.lists) {
      const kavo::lumo::lib::TriangleListVector layerLists = {LayerList(material_, OpacityMode(1.0f))};
      DrawLayerLists(destination, layerLists, 0, c.last, static_cast<uint32_t>(c.mode), *renderer_, 2, 1.0f,
                     nullptr);
    } else {
      DrawLayerQuad(destination, LayerList(material_, OpacityMode(1.0f)), OpacityMode(1.0f),
                    static_cast<uint32_t>(c.mode), *renderer_, 2, 1.0f, nullptr, false);
    }
    // Switches cancelling off again so that the Destination() call in the next case is not cut
    // short.
    renderer_->abortFrom = -1;
    EXPECT_TRUE(set_->draws.empty());
    // Opened: an in-place mode draws into the destination itself, a reading
    // one into a copy of it.
    const bool inPlace = set_->IsInPlace(1, c.mode);
    // In place, the back canvas is the destination's own texture. A reading mode leaves a
    // different texture there: the copy it draws into.
    EXPECT_EQ(surface_->BackCanvas()->TextureName() == destinationTexture, inPlace);
    // Closed: the override dropped, nothing left on units 1 and 2.
    EXPECT_FALSE(surface_->OverrideCanvas());
    // The closing step leaves the current canvas bound on unit 0.
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface_->CurrentCanvas()->TextureName());
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
    // Nothing drawn: the picture is the destination's.
    const std::vector<RGBA8> result = Result();
    for (int y = 0; y < kCanvasSide; y += 5)
      for (int x = 0; x < kCanvasSide; x += 5)
        ASSERT_TRUE(NearPixel(result[static_cast<size_t>(y) * kCanvasSide + x], DestinationPatternTexel(x, y)))
            << x << "," << y;
  }
}

// A picture shown texel for pixel at a whole-pixel offset (an unmoved,
// unscaled layer) covers exactly its own rectangle: each pixel inside is its
// texel blended by hand, every pixel around it keeps the destination, and a
// scissor the caller had set stays as it was. The same picture in a larger
// texture takes the clamped and faded reading instead: the two agree.
TEST_F(LayerCanvasDrawTest, APictureShownTexelForPixelCoversExactlyItsRectangle) {
  constexpr int kW = 24, kH = 16;
  struct Case {
    const char* name;
    int x, y;
    int32_t mode;
    float opacity;
    // Box at (8, 4) with size 32 x 40, covering columns 8..39 and rows 4..43.
    bool scissor;  // the caller's scissor on (8, 4)-(40, 44)
  } cases[] = {
      {"inside", 10, 7, LumoBlendProgramSet::kNormal, 1.0f, false},
      {"inside, half opacity", 10, 7, LumoBlendProgramSet::kNormal, 0.5f, false},
      {"at the origin", 0, 0, LumoBlendProgramSet::kScreen, 0.5f, false},
      {"over the left and bottom edges", -5, -3, LumoBlendProgramSet::kNormal, 1.0f, false},
      {"over the right and top edges", 50, 55, LumoBlendProgramSet::kAdd, 0.5f, false},
      {"reading the destination", 20, 30, LumoBlendProgramSet::kMultiply, 0.5f, false},
      {"under the caller's scissor", 4, 30, LumoBlendProgramSet::kNormal, 0.5f, true},
  };
  const auto sourceTexel = TranslucentSourceTexel;
  const auto draw = [&](const Case& c, int textureWidth, int textureHeight) {
    // The picture's texels are the same whatever texture holds them.
    SetSource(PixelsOf(textureWidth, textureHeight, sourceTexel), textureWidth, textureHeight, kW, kH);
    const CanvasPtr destination = Destination();
    if (c.scissor) {
      // Set before the draw to stand for a scissor the caller already had.
      glEnable(GL_SCISSOR_TEST);
      glScissor(8, 4, 32, 40);
    }
    kavo::lumo::lib::Matrix4 placement;
    // Whole-pixel translation with no scale, the case that can be drawn texel for pixel.
    placement.Translate(static_cast<float>(c.x), static_cast<float>(c.y), 0.0f);
    auto material = std::make_shared<pendrel::test::TestMaterial>(MaterialKind_Solid, kW, kH);
    const kavo::lumo::lib::TriangleListVector lists = {
        LayerList(material, OpacityMode(c.opacity), kavo::lumo::lib::TriangleListType_Flat, placement)};
    // The picture's own filters, which a texel-for-pixel draw may set aside
    // while it samples the nearest texel.
    const GLuint source = surface_->ActiveCanvas()->TextureName();
    // Queries through unit 3 so that units 0..2 and their bindings are not disturbed. The binding
    // and the active unit are restored before returning.
    const auto filters = [&] {
      GLint unit = 0, previous = 0, min = 0, mag = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
      glActiveTexture(GL_TEXTURE3);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
      glBindTexture(GL_TEXTURE_2D, source);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
      glActiveTexture(static_cast<GLenum>(unit));
      return std::array<GLint, 2>{min, mag};
    };
    const std::array<GLint, 2> before = filters();
    DrawLayerLists(destination, lists, 0, 0, static_cast<uint32_t>(c.mode), *renderer_, 2, 1.0f, nullptr);
    // Any filter change made for nearest-texel sampling must be undone.
    EXPECT_EQ(filters(), before);
    // The caller's scissor comes back as it was.
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), c.scissor ? GL_TRUE : GL_FALSE);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (c.scissor) {
      EXPECT_EQ(box[0], 8);
      EXPECT_EQ(box[1], 4);
      EXPECT_EQ(box[2], 32);
      EXPECT_EQ(box[3], 40);
    }
    // Switched off so that the next case, and Result(), do not inherit the scissor.
    glDisable(GL_SCISSOR_TEST);
    return Result();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RGBA8> whole = draw(c, kW, kH);
    for (int y = 0; y < kCanvasSide; ++y) {
      for (int x = 0; x < kCanvasSide; ++x) {
        // Placements partly off the surface, such as (-5, -3) or (50, 55), clip to 0..63. Only the
        // part on the surface is compared with the blend.
        const bool inPicture = x >= c.x && x < c.x + kW && y >= c.y && y < c.y + kH;
        const bool inScissor = !c.scissor || (x >= 8 && x < 40 && y >= 4 && y < 44);
        const RGBA8 d = DestinationPatternTexel(x, y);
        const RGBA8 expected =
            inPicture && inScissor ? BlendByHand(c.mode, sourceTexel(x - c.x, y - c.y), d, c.opacity) : d;
        const RGBA8& got = whole[static_cast<size_t>(y) * kCanvasSide + x];
        ASSERT_TRUE(NearPixel(got, expected))
            << x << "," << y << ": (" << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
            << int(got[3]) << ") vs (" << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2])
            << "," << int(expected[3]) << ")";
      }
    }
    // Same picture in a 40 x 32 texture, where the texel-for-pixel condition no longer holds. It
    // must agree with the first result to within 1 per channel.
    const std::vector<RGBA8> part = draw(c, 40, 32);
    for (size_t i = 0; i < part.size(); ++i)
      ASSERT_TRUE(NearPixel(part[i], whole[i], 1)) << "pixel " << i % kCanvasSide << "," << i / kCanvasSide;
  }
}

}  // namespace
