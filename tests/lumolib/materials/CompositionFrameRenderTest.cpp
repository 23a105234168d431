// A composition's frame drawn through its layers: blending, the frame cache,
// nesting, cancelling and the light classes.
#include "tests/lumolib/materials/CompositionFrameFixtures.h"

#include <array>
#include <cstring>
#include <atomic>
#include <utility>

namespace {

// The headline frame, against premultiplied blends computed by hand: the
// ramp at half opacity over the background, and in the middle half that
// result multiplied by the tint.
TEST(CompositionFrameRenderTest, LayersBlendAsComputedByHand) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> shown = f.Shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kFrameW * kFrameH));
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-headline.png");

  // Multisampled runs give the same picture.
  const std::vector<RGBA8> plain = shown;
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(material, ShowingList(material), 3), 0);
  const std::vector<RGBA8> multisampled = f.Shown();
  ASSERT_EQ(multisampled.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i)
    ASSERT_TRUE(FrameNear(multisampled[i], plain[i])) << i << ": " << FrameText(multisampled[i]);

  const double bg[3] = {0.2, 0.4, 0.6};
  const double tint[3] = {1.0, 0.5, 0.25};
  struct Point {
    int x, y;
  } points[] = {{0, 0}, {10, 80}, {39, 45}, {40, 45}, {80, 0}, {119, 89}, {120, 10}, {159, 89}};
  for (const Point& p : points) {
    const RGBA8 ramp = FrameRampImage::Texel(p.x, p.y);
    RGBA8 expected;
    for (int c = 0; c < 3; ++c) {
      double v = ramp[c] / 255.0 * 0.5 + FrameByte(bg[c]) / 255.0 * 0.5;
      v = FrameByte(v) / 255.0;
      if (p.x >= 40 && p.x < 120) v *= tint[c];
      expected[c] = FrameByte(v);
    }
    expected[3] = 255;
    const RGBA8 got = shown[static_cast<size_t>(p.y) * kFrameW + p.x];
    EXPECT_TRUE(FrameNear(got, expected)) << p.x << "," << p.y << ": " << FrameText(got) << " vs "
                                          << FrameText(expected);
  }
}

// Solid layers drawn straight into the frame between, above and below
// pictures, in every order, against premultiplied blends computed by hand
// layer by layer (each result kept in 8 bits as the frame keeps it).
TEST(CompositionFrameRenderTest, SolidRunsAmongPicturesBlendAsComputedByHand) {
  FrameFixture f;
  struct Kind {
    char code;
    int32_t mode;
    double colour[3];  // straight; the ramp when negative
    double opacity;
    int width;  // centred, full height
  };
  const Kind kinds[] = {
      {'B', LumoBlendProgramSet::kNormal, {0.2, 0.4, 0.6}, 1.0, kFrameW},
      {'P', LumoBlendProgramSet::kNormal, {-1, -1, -1}, 0.5, kFrameW},
      {'Q', LumoBlendProgramSet::kNormal, {-1, -1, -1}, 1.0, kFrameW},
      {'M', LumoBlendProgramSet::kMultiply, {1.0, 0.5, 0.25}, 1.0, 80},
      {'H', LumoBlendProgramSet::kNormal, {0.9, 0.1, 0.5}, 0.5, kFrameW},
      {'S', LumoBlendProgramSet::kScreen, {0.1, 0.6, 0.3}, 1.0, 80},
  };
  const auto kindOf = [&kinds](char code) -> const Kind& {
    for (const Kind& k : kinds)
      if (k.code == code) return k;
    throw std::logic_error("no such layer kind");
  };
  // Top to bottom.
  const char* const stacks[] = {"MHPB", "PMHB", "HMQ", "MPHMB", "SMHB", "PSPB", "HHB"};
  int n = 0;
  for (const char* stack : stacks) {
    SCOPED_TRACE(stack);
    auto comp = f.builder.Composition(L"Stack" + std::to_wstring(n), kFrameW, kFrameH, 25.0, 50);
    int l = 0;
    for (const char* c = stack; *c; ++c, ++l) {
      const Kind& k = kindOf(*c);
      const std::wstring name = L"l" + std::to_wstring(n) + L"_" + std::to_wstring(l);
      std::shared_ptr<project::AssetLayer> layer;
      if (k.colour[0] < 0) {
        layer = f.builder.Add(comp, Drawable(project::AssetLayer::Create(name, f.image, 0, 50)));
      } else {
        const auto solid = f.builder.Solid(name, k.width, kFrameH,
                                           project::KavoColor(static_cast<float>(k.colour[0]), static_cast<float>(k.colour[1]),
                                                              static_cast<float>(k.colour[2]), 1.0f));
        layer = f.builder.Add(comp, Drawable(project::AssetLayer::Create(name, solid, 0, 50)));
      }
      layer->SetBlendMode(k.mode);
      layer->Properties()->SetStaticValue("opacity", static_cast<float>(k.opacity * 100.0));
    }
    ++n;
    auto material = f.Material(comp, 0);
    ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
    const std::vector<RGBA8> shown = f.Shown();
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrameW * kFrameH));
    for (int y = 0; y < kFrameH; y += 3) {
      for (int x = 0; x < kFrameW; x += 3) {
        double d[4] = {0, 0, 0, 0};  // premultiplied, bottom up
        for (int i = static_cast<int>(std::strlen(stack)) - 1; i >= 0; --i) {
          const Kind& k = kindOf(stack[i]);
          const int left = (kFrameW - k.width) / 2;
          if (x < left || x >= left + k.width) continue;
          double s[4];
          const RGBA8 ramp = FrameRampImage::Texel(x, y);
          for (int c = 0; c < 3; ++c) s[c] = (k.colour[0] < 0 ? ramp[c] / 255.0 : k.colour[c]) * k.opacity;
          s[3] = k.opacity;
          double out[4];
          for (int c = 0; c < 4; ++c) {
            if (k.mode == LumoBlendProgramSet::kMultiply && c < 3)
              out[c] = s[c] * (1.0 - d[3]) + d[c] * (s[c] + 1.0 - s[3]);
            else if (k.mode == LumoBlendProgramSet::kScreen)
              out[c] = s[c] + d[c] - s[c] * d[c];
            else
              out[c] = s[c] + d[c] * (1.0 - s[3]);
          }
          for (int c = 0; c < 4; ++c) d[c] = FrameByte(out[c]) / 255.0;
        }
        RGBA8 expected;
        for (int c = 0; c < 4; ++c) expected[c] = FrameByte(d[c]);
        const RGBA8 got = shown[static_cast<size_t>(y) * kFrameW + x];
        for (int c = 0; c < 4; ++c)
          ASSERT_LE(std::abs(int(got[c]) - int(expected[c])), 2)
              << x << "," << y << ": " << FrameText(got) << " vs " << FrameText(expected);
      }
    }
  }
}

// A solid run after a picture draws into the frame's framebuffer as the
// picture left it: no attachment changes between the two draws (a software
// rasteriser would end its batch of draws there), and the same frame.
TEST(CompositionFrameRenderTest, ASolidRunAfterAPictureLeavesTheFramebufferAsItIs) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> first = f.Shown();
  f.renderer->FrameCache()->Clear();
  pendrel::test::AttachmentProbe probe;
  const uint64_t draws = pendrel::test::ThreadFlushCounts().draws;
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  // The picture, then the multiply solid over it, the last draw.
  EXPECT_GE(pendrel::test::ThreadFlushCounts().draws - draws, 2u);
  EXPECT_EQ(pendrel::test::ThreadFlushCounts().attachmentsBeforeLastDraw, 0u);
  EXPECT_EQ(f.Shown(), first);
}

// Straight colour of a picture with alpha, as its file holds it: a fully
// transparent pixel that still carries colour (as a crop of a photo does),
// a half and a quarter transparent one, and an opaque one.
const RGBA8 kTranslucentKinds[4] = {
    {255, 249, 200, 0}, {40, 200, 120, 128}, {230, 30, 90, 255}, {250, 120, 10, 64}};

// The separable blend modes as the compositing model defines them on
// straight colour: backdrop d (opaque), source colour c, source coverage a.
double BlendOverOpaque(int32_t mode, double d, double c, double a) {
  double b = c;
  switch (mode) {
    case LumoBlendProgramSet::kAdd: return std::min(1.0, d + a * c);
    case LumoBlendProgramSet::kScreen: b = c + d - c * d; break;
    case LumoBlendProgramSet::kMultiply: b = c * d; break;
    case LumoBlendProgramSet::kOverlay: b = d <= 0.5 ? 2.0 * c * d : 1.0 - 2.0 * (1.0 - c) * (1.0 - d); break;
    default: break;
  }
  return (1.0 - a) * d + a * b;
}

// An image layer read from a PNG with alpha over an opaque solid, in every
// blend mode at three opacities, against the compositing model computed by
// hand: the colour of transparent pixels never shows, and translucent ones
// weigh by their alpha once.
TEST(CompositionFrameRenderTest, TranslucentImageLayersBlendAsComputedByHand) {
  pendrel::test::TempDir dir;
  constexpr int kW = 16, kH = 8;
  QImage file(kW, kH, QImage::Format_ARGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const RGBA8& p = kTranslucentKinds[x % 4];
      file.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
  const std::string path = dir.File("translucent.png");
  ASSERT_TRUE(file.save(QString::fromStdString(path)));
  // Qt keeps the colour of transparent pixels in the file.
  ASSERT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32).pixel(0, 0),
            qRgba(255, 249, 200, 0));

  FrameFixture f;
  auto image = project::ImageAsset::Create(QString::fromStdString(path).toStdWString());
  ASSERT_TRUE(image->IsAvailable());
  f.builder.Get()->Assets().Add(image);
  const double beneath[3] = {0.8, 0.4, 0.2};  // both sides of overlay's turn
  const auto solid = f.builder.Solid(L"beneath", kW, kH, project::KavoColor(0.8f, 0.4f, 0.2f, 1.0f));
  struct Mode {
    int32_t mode;
    const char* name;
    int tolerance;  // overlay and add double a quantised source
  } modes[] = {{LumoBlendProgramSet::kNormal, "normal", 1},
               {LumoBlendProgramSet::kScreen, "screen", 1},
               {LumoBlendProgramSet::kMultiply, "multiply", 1},
               {LumoBlendProgramSet::kAdd, "add", 2},
               {LumoBlendProgramSet::kOverlay, "overlay", 2}};
  int n = 0;
  for (const Mode& m : modes) {
    for (double opacity : {1.0, 0.5, 0.25}) {
      SCOPED_TRACE(testing::Message() << m.name << " at " << opacity * 100 << " %");
      auto comp = f.builder.Composition(L"Translucent" + std::to_wstring(n++), kW, kH, 25.0, 50);
      auto source = f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"src", image, 0, 50)));
      source->SetBlendMode(m.mode);
      source->Properties()->SetStaticValue("opacity", static_cast<float>(opacity * 100.0));
      f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"dst", solid, 0, 50)));
      auto material = f.Material(comp, 0);
      ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
      const std::vector<RGBA8> shown = f.Shown();
      ASSERT_EQ(shown.size(), static_cast<size_t>(kW * kH));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const RGBA8& p = kTranslucentKinds[x % 4];
          const double a = p[3] / 255.0 * opacity;
          RGBA8 expected;
          for (int c = 0; c < 3; ++c) expected[c] = FrameByte(BlendOverOpaque(m.mode, FrameByte(beneath[c]) / 255.0, p[c] / 255.0, a));
          expected[3] = 255;
          const RGBA8 got = shown[static_cast<size_t>(y) * kW + x];
          for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(got[c]) - int(expected[c])), m.tolerance)
                << x << "," << y << ": " << FrameText(got) << " vs " << FrameText(expected);
        }
      }
    }
  }
}

// Frames drawn after one that left opaque pixels in every canvas the
// renderer keeps (its surface, its pool): what a layer does not cover stays
// transparent and a translucent layer weighs by its alpha once, whether it
// is a picture handed over as it is or a solid the frame is cleared to.
TEST(CompositionFrameRenderTest, EarlierFramesNeverShowThroughTranslucentLayers) {
  FrameFixture f;
  constexpr int kW = 40, kH = 30;  // centred: x 60..99, y 30..59
  struct Row {
    const char* name;
    bool picture;             // the ramp at 50 %, else a solid of `colour`
    project::KavoColor colour;
    int w, h;
  } rows[] = {{"picture at 50 %, smaller than the frame", true, {}, kW, kH},
              {"opaque solid smaller than the frame", false, project::KavoColor(0.2f, 0.4f, 0.6f, 1.0f), kW, kH},
              {"half transparent solid over the frame", false, project::KavoColor(0.2f, 0.4f, 0.6f, 0.5f), kFrameW,
               kFrameH},
              {"opaque solid over the frame", false, project::KavoColor(0.2f, 0.4f, 0.6f, 1.0f), kFrameW, kFrameH}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The headline frame first: opaque everywhere.
    f.renderer->FrameCache()->Clear();
    auto headline = f.Material(f.main, 3);
    ASSERT_EQ(f.Render(headline, ShowingList(headline)), 0);
    ASSERT_EQ(f.Shown()[0][3], 255);

    auto comp = f.builder.Composition(L"Over nothing " + std::to_wstring(n++), kFrameW, kFrameH, 25.0, 50);
    std::shared_ptr<project::AssetLayer> layer;
    if (row.picture) {
      auto small = std::make_shared<project::ImageAsset>(project::NewObjectID(), L"small", kW, kH);
      project::ImageAsset::PixelBuffer buffer;
      buffer.status = project::ImagePixels_Read;
      buffer.width = kW;
      buffer.height = kH;
      buffer.rowBytes = kW * 4;
      buffer.byteSize = int64_t{buffer.rowBytes} * kH;
      buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const RGBA8 t = FrameRampImage::Texel(x, y);
          std::copy(t.begin(), t.end(), &buffer.pixels[static_cast<size_t>(y) * buffer.rowBytes + x * 4]);
        }
      small->SetPixels(std::move(buffer));
      f.builder.Get()->Assets().Add(small);
      layer = f.builder.Add(comp, Drawable(project::AssetLayer::Create(L"picture", small, 0, 50)));
      layer->Properties()->SetStaticValue("opacity", 50.0f);
    } else {
      layer = f.builder.Add(comp, Drawable(project::AssetLayer::Create(
                                      L"solid", f.builder.Solid(L"s", row.w, row.h, row.colour), 0, 50)));
    }
    auto material = f.Material(comp, 0);
    ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
    const std::vector<RGBA8> shown = f.Shown();
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrameW * kFrameH));
    const int x0 = (kFrameW - row.w) / 2, y0 = (kFrameH - row.h) / 2;
    for (int y = 0; y < kFrameH; ++y) {
      for (int x = 0; x < kFrameW; ++x) {
        RGBA8 expected = {0, 0, 0, 0};
        if (x >= x0 && x < x0 + row.w && y >= y0 && y < y0 + row.h) {
          if (row.picture) {
            const RGBA8 t = FrameRampImage::Texel(x - x0, y - y0);
            for (int c = 0; c < 4; ++c) expected[c] = FrameByte(t[c] / 255.0 * 0.5);
          } else {
            const double a = row.colour.A();
            const double straight[3] = {row.colour.R(false), row.colour.G(false), row.colour.B(false)};
            for (int c = 0; c < 3; ++c) expected[c] = FrameByte(straight[c] * a);
            expected[3] = FrameByte(a);
          }
        }
        const RGBA8 got = shown[static_cast<size_t>(y) * kFrameW + x];
        ASSERT_TRUE(FrameNear(got, expected)) << x << "," << y << ": " << FrameText(got) << " vs " << FrameText(expected);
      }
    }
  }
}

// A picture layer that counts how often it is asked its kind, the first
// question of every walk over a composition's layers.
class KindCountingLayer : public project::AssetLayer {
 public:
  using AssetLayer::AssetLayer;
  int Kind() const override {
    ++asked;
    return AssetLayer::Kind();
  }
  static inline std::atomic<int64_t> asked{0};
};

// A frame of many layers asks each of them about as often as a frame of
// few: a walk over the whole list after every run of layers (each of these
// layers is a run of its own) made a frame's drawing grow with the square
// of its layers. The stack still shows its top picture.
TEST(CompositionFrameRenderTest, FrameAsksEachLayerAlikeWhateverTheirNumber) {
  FrameFixture f;
  constexpr int kSide = 8;
  auto dot = std::make_shared<project::GeneratedImage>(L"dot", kSide, kSide, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 32), static_cast<uint8_t>(y * 32), 200, 255};
  });
  f.builder.Get()->Assets().Add(dot);
  constexpr int kW = 32, kH = 16;
  auto perLayer = [&](int count) {
    auto stack = f.builder.Composition(L"stack" + std::to_wstring(count), kW, kH, 25.0, 50);
    for (int i = 0; i < count; ++i)
      f.builder.Add(stack, Drawable(std::make_shared<KindCountingLayer>(project::NewObjectID(), L"l", dot, 0, 50)));
    f.renderer->GetCanvasCache()->Clear();
    f.renderer->FrameCache()->Clear();
    // The scene built and the frame drawn.
    KindCountingLayer::asked = 0;
    auto material = f.Material(stack, 3);
    EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 0);
    const double asked = static_cast<double>(KindCountingLayer::asked.load()) / count;
    // Centred, and drawn alone upside down: the picture's texel (x, y) at
    // (12 + x, 11 - y).
    const std::vector<RGBA8> shown = f.Shown();
    EXPECT_EQ(shown.size(), static_cast<size_t>(kW * kH));
    if (shown.size() == static_cast<size_t>(kW * kH)) {
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{3, 5}}) {
        const RGBA8 want{static_cast<uint8_t>(x * 32), static_cast<uint8_t>(y * 32), 200, 255};
        const RGBA8 got = shown[static_cast<size_t>(11 - y) * kW + 12 + x];
        EXPECT_TRUE(FrameNear(got, want)) << count << " layers, " << x << "," << y << ": " << FrameText(got);
      }
      EXPECT_EQ(shown[0][3], 0) << "outside the pictures";
    }
    return asked;
  };
  const double few = perLayer(40);
  const double many = perLayer(320);
  EXPECT_GT(few, 0.0);
  // Eight times the layers: the walk made it about eight times the
  // questions per layer.
  EXPECT_LE(many, few * 1.25 + 1.0) << "per layer: " << few << " at 40 layers, " << many << " at 320";
}

// The application's draw of a composition on its own gives the frame as the
// current canvas, turned upside down (its top row first in memory, as
// pictures are written out), the surface unbound afterwards.
TEST(CompositionFrameRenderTest, CompositionDrawnAloneShowsItsFrame) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> expected = f.Shown();
  f.renderer->FrameCache()->Clear();
  f.renderer->Surface()->Unbind(false);
  ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 0);
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
  EXPECT_FALSE(f.renderer->Surface()->OverrideCanvas());
  const std::vector<RGBA8> shown = f.Shown();
  ASSERT_EQ(shown.size(), expected.size());
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-alone.png");
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      ASSERT_TRUE(FrameNear(shown[static_cast<size_t>(y) * kFrameW + x],
                            expected[static_cast<size_t>(kFrameH - 1 - y) * kFrameW + x]))
          << x << "," << y;
  // Cancelled: 2, nothing stored.
  f.renderer->FrameCache()->Clear();
  f.renderer->calls = 0;
  f.renderer->abortFrom = 3;
  EXPECT_EQ(lumo::RenderCompositionMaterialAlone(material, *f.renderer, 2), 2);
  f.renderer->abortFrom = -1;
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 0u);
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
}

// Drawn alone over canvases that hold another picture, a flat composition
// shows its own frame, and an empty one nothing at all: none of what the
// surface held shows through.
TEST(CompositionFrameRenderTest, CompositionDrawnAloneShowsNothingTheCanvasesHeld) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  std::vector<RGBA8> frame = f.Shown();
  std::vector<RGBA8> expected(frame.size());
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      expected[static_cast<size_t>(y) * kFrameW + x] = frame[static_cast<size_t>(kFrameH - 1 - y) * kFrameW + x];
  auto empty = f.builder.Composition(L"Empty", kFrameW, kFrameH, 25.0, 50);
  const struct {
    const char* name;
    std::shared_ptr<project::CompositionAsset> composition;
    std::vector<RGBA8> shown;
  } cases[] = {
      {"layers", f.main, expected},
      {"no layer", empty, std::vector<RGBA8>(expected.size(), RGBA8{0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.renderer->FrameCache()->Clear();
    auto& surface = *f.renderer->Surface();
    surface.Unbind(false);
    for (const auto& canvas : {surface.CurrentCanvas(), surface.BackCanvas()}) {
      const auto& texture = *canvas->Texture();
      const std::vector<RGBA8> junk(static_cast<size_t>(texture.Width()) * texture.Height(), RGBA8{250, 20, 90, 255});
      glBindTexture(GL_TEXTURE_2D, canvas->TextureName());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.Width(), texture.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                      junk.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    ASSERT_EQ(lumo::RenderCompositionMaterialAlone(f.Material(c.composition, 3), *f.renderer, 2), 0);
    const std::vector<RGBA8> shown = f.Shown();
    ASSERT_EQ(shown.size(), c.shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
      ASSERT_TRUE(FrameNear(shown[i], c.shown[i])) << i << ": " << FrameText(shown[i]);
  }
}

// The frame again: served from the frame cache without a draw, as the
// override canvas. After the application clears the cache an edit shows.
TEST(CompositionFrameRenderTest, SameFrameAgainComesFromTheFrameCache) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 before = f.Shown()[0];
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 1u);
  const auto cached = f.renderer->FrameCache()->Find(3, *f.renderer, list, 2);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->Texture()->InternalFormat(), static_cast<uint32_t>(GL_RGBA));

  const uint64_t draws = pendrel::test::ThreadFlushCounts().draws;
  ASSERT_EQ(f.Render(material, list), 0);
  EXPECT_EQ(pendrel::test::ThreadFlushCounts().draws, draws);
  EXPECT_EQ(f.renderer->Surface()->OverrideCanvas(), cached);
  EXPECT_TRUE(FrameNear(f.Shown()[0], before));
  // Another quality is another frame.
  EXPECT_FALSE(f.renderer->FrameCache()->Find(3, *f.renderer, list, 1));

  // The background changes colour: the cached frame stays until the
  // application clears the caches.
  std::static_pointer_cast<project::SolidAsset>(f.background->LinkedAsset())->SetColor(project::KavoColor(1, 1, 1, 1));
  f.renderer->GetCanvasCache()->Clear();
  auto edited = f.Material(f.main, 3);
  ASSERT_EQ(f.Render(edited, ShowingList(edited)), 0);
  EXPECT_TRUE(FrameNear(f.Shown()[0], before));
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(edited, ShowingList(edited)), 0);
  const RGBA8 white = {FrameByte((0 + 255) / 2 / 255.0), FrameByte((0 + 255) / 2 / 255.0), FrameByte((64 + 255) / 2 / 255.0), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], white)) << FrameText(f.Shown()[0]);
}

// One composition nested twice at different times within a frame: each use
// shows its own frame of it.
TEST(CompositionFrameRenderTest, CompositionNestedTwiceShowsTwoFrames) {
  FrameFixture f;
  auto inner = f.builder.Composition(L"Inner", 80, 90, 25.0, 50);
  f.builder.Add(inner, Drawable(project::AssetLayer::Create(
                           L"early", f.builder.Solid(L"red", 80, 90, project::KavoColor(1, 0, 0, 1)), 0, 10)));
  f.builder.Add(inner, Drawable(project::AssetLayer::Create(
                           L"late", f.builder.Solid(L"blue", 80, 90, project::KavoColor(0, 0, 1, 1)), 10, 50)));
  auto outer = f.builder.Composition(L"Outer", kFrameW, kFrameH, 25.0, 50);
  auto left = f.builder.Add(outer, Drawable(project::AssetLayer::Create(L"left", inner, 0, 50)));
  auto right = f.builder.Add(outer, Drawable(project::AssetLayer::Create(L"right", inner, 20, 50)));
  project::testing::Place(*left, project::Point3D(-40.0f, 0.0f, 0.0f), 1.0, 0.0f);
  project::testing::Place(*right, project::Point3D(40.0f, 0.0f, 0.0f), 1.0, 0.0f);
  // Outer frame 25: the left use shows inner frame 25 (blue), the right one
  // inner frame 5 (red).
  auto material = f.Material(outer, 25);
  ASSERT_EQ(f.Render(material, ShowingList(material)), 0);
  const std::vector<RGBA8> shown = f.Shown();
  KeepArtefact(shown, kFrameW, kFrameH, "composition-frame-nested.png");
  EXPECT_TRUE(FrameNear(shown[45 * kFrameW + 20], (RGBA8{0, 0, 255, 255}))) << FrameText(shown[45 * kFrameW + 20]);
  EXPECT_TRUE(FrameNear(shown[45 * kFrameW + 140], (RGBA8{255, 0, 0, 255}))) << FrameText(shown[45 * kFrameW + 140]);
  // The outer frame and both inner frames are kept.
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 3u);
}

// A layer whose picture fails is drawn as the (transparent) placeholder for
// that frame only: once its image is back, the same lists show it again.
TEST(CompositionFrameRenderTest, FailedLayerPictureShowsThePlaceholderForThatDrawOnly) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  f.image->available = false;
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 backgroundOnly = {FrameByte(0.2), FrameByte(0.4), FrameByte(0.6), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], backgroundOnly)) << FrameText(f.Shown()[0]);

  f.image->available = true;
  f.renderer->FrameCache()->Clear();
  ASSERT_EQ(f.Render(material, list), 0);
  const RGBA8 ramp = FrameRampImage::Texel(0, 0);
  const RGBA8 blended = {FrameByte((ramp[0] / 255.0 + backgroundOnly[0] / 255.0) / 2),
                         FrameByte((ramp[1] / 255.0 + backgroundOnly[1] / 255.0) / 2),
                         FrameByte((ramp[2] / 255.0 + backgroundOnly[2] / 255.0) / 2), 255};
  EXPECT_TRUE(FrameNear(f.Shown()[0], blended)) << FrameText(f.Shown()[0]);
}

// A cancel test that fires anywhere in the frame answers 2 and stores
// nothing; the first render that gets through stores the frame.
TEST(CompositionFrameRenderTest, CancelBetweenPassesStoresNothing) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  int cancelled = 0;
  for (int from = 0; from < 400; ++from) {
    f.renderer->calls = 0;
    f.renderer->abortFrom = from;
    const int32_t result = f.Render(material, list);
    if (result == 0) break;
    ASSERT_EQ(result, 2) << from;
    ASSERT_EQ(f.renderer->FrameCache()->MapCount(), 0u) << from;
    ++cancelled;
  }
  f.renderer->abortFrom = -1;
  EXPECT_GT(cancelled, 5);
  EXPECT_EQ(f.renderer->FrameCache()->MapCount(), 1u);
}

// glFlush after every (interval + 1)-th run; a negative interval counts as
// 0. Counted against a frame with an interval no run reaches.
TEST(CompositionFrameRenderTest, FlushFollowsTheInterval) {
  FrameFixture f;
  auto material = f.Material(f.main, 3);
  const auto list = ShowingList(material);
  ASSERT_EQ(f.Render(material, list), 0);  // pictures uploaded once
  auto flushesOfFrame = [&](int64_t interval) {
    f.renderer->Settings().flushInterval = interval;
    f.renderer->FrameCache()->Clear();
    const uint64_t before = pendrel::test::ThreadFlushCounts().flushes;
    EXPECT_EQ(f.Render(material, list), 0);
    return pendrel::test::ThreadFlushCounts().flushes - before;
  };
  const uint64_t base = flushesOfFrame(100);
  struct Row {
    int64_t interval;
    uint64_t runFlushes;  // of the frame's three runs
  } rows[] = {{3, 0}, {2, 1}, {1, 1}, {0, 3}, {-1, 3}, {INT64_MIN, 3}};
  for (const Row& row : rows) EXPECT_EQ(flushesOfFrame(row.interval), base + row.runFlushes) << row.interval;
}

TEST(CompositionFrameRenderTest, LightClasses) {
  const std::pair<int64_t, int32_t> rows[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4},
                                              {8, 4},  {9, 5}, {12, 5}, {13, 6}, {1000, 6}};
  for (const auto& [lights, expected] : rows) EXPECT_EQ(lumo::LayerRunLightClass(lights), expected) << lights;
}

// A quad list of `material`, of layer `layer`, optionally a 3D shadow
// receiver and motion blurred.
std::shared_ptr<lumo::TriangleList> RunList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                            const zytl::ZyID& layer, int32_t type = lumo::TriangleListType_Flat,
                                            bool receiver = false, bool blurred = false) {
  auto properties = lumo::MaterialProperties::Create();
  properties->receiveShadows = receiver;
  lumo::TriangleListOptionBytes options;
  options.motionBlur = blurred ? 1 : 0;
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
                                      lumo::TextureEnvMode::Create(0), material, layer, L"", L"", properties, type,
                                      options, zytl::ZyID(), 0, 0, 0, nullptr);
}

// Where runs end, walking a group from its start the way the loop does.
TEST(CompositionFrameRenderTest, RunsEndWhereTheListsStopMatching) {
  using pendrel::test::layerdraw::BlendMaterial;
  auto renderer = kavo::lumo::CreateLumoRenderer();
  const LumoBlendProgramSet set;
  auto normal = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kNormal);
  auto other = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kNormal);
  auto multiply = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, LumoBlendProgramSet::kMultiply);
  auto model = std::make_shared<BlendMaterial>(lumo::MaterialKind_Model3D, 8, 8, LumoBlendProgramSet::kNormal);
  const zytl::ZyID a = project::NewObjectID(), b = project::NewObjectID();
  auto repeat = [](int n, auto make) {
    lumo::TriangleListVector group;
    for (int i = 0; i < n; ++i) group.push_back(make(i));
    return group;
  };
  auto polygon = [&](const std::shared_ptr<lumo::AbstractMaterial>& m) {
    pendrel::test::PolygonArgs args;
    args.material = m;
    args.motionBlur = false;
    return pendrel::test::MakePolygonList(args);
  };
  struct Row {
    const char* name;
    int64_t interval;
    lumo::TriangleListVector group;
    std::vector<int32_t> ends;  // last index of each run
    bool hasModel;
  } rows[] = {
      {"eight in-place lists, interval 3", 3, repeat(8, [&](int) { return RunList(normal, a); }), {3, 7}, false},
      {"interval 0: runs of one", 0, repeat(3, [&](int) { return RunList(normal, a); }), {0, 1, 2}, false},
      {"negative interval: runs of one", -7, repeat(3, [&](int) { return RunList(normal, a); }), {0, 1, 2}, false},
      {"material changes", 32, repeat(4, [&](int i) { return RunList(i < 2 ? normal : other, a); }), {1, 3}, false},
      {"no in-place entry: runs of one", 32, repeat(3, [&](int) { return RunList(multiply, a); }), {0, 1, 2}, false},
      {"motion-blur flag changes", 32, repeat(3, [&](int i) { return RunList(normal, a, 0, false, i == 2); }), {1, 2},
       false},
      {"receivers of two layers", 32,
       repeat(4, [&](int i) { return RunList(normal, i < 2 ? a : b, lumo::TriangleListType_3D, true); }), {1, 3},
       false},
      {"model polygon list runs to the group end", 2,
       repeat(5, [&](int) { return polygon(model); }), {4}, true},
      {"model polygon list before a quad", 2,
       repeat(3, [&](int i) { return i == 0 ? polygon(model) : RunList(normal, a); }), {0, 2}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    renderer->Settings().flushInterval = row.interval;
    std::vector<int32_t> ends;
    bool anyModel = false;
    for (int32_t first = 0; first < static_cast<int32_t>(row.group.size());) {
      bool hasModel = false;
      const int32_t last = lumo::FindLayerRunEnd(*renderer, 0, set, row.group, first, hasModel);
      ASSERT_GE(last, first);
      ends.push_back(last);
      anyModel = anyModel || hasModel;
      first = last + 1;
    }
    EXPECT_EQ(ends, row.ends);
    EXPECT_EQ(anyModel, row.hasModel);
  }
}

// Keys: owner, the frame as a wide stream writes it, "Source", quality and
// settings identifier.
TEST(CompositionFrameRenderTest, FrameCacheKeys) {
  FrameFixture f;
  auto material = f.Material(f.main, 0);
  const auto list = ShowingList(material);
  const std::wstring id = f.main->ID().ToWString();
  const zytl::ZyID settings = f.renderer->Settings().settingsId;
  const std::wstring tail = L"#" + settings.ToWString();
  using lumo::CompositionFrameCache;
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 42, list, 2, settings), id + L"42Source#2" + tail);
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), -1, list, 0, settings), id + L"-1Source#0" + tail);
  auto grade = std::make_shared<pendrel::test::layerdraw::BlendMaterial>(lumo::MaterialKind_Grade, 8, 8, 0);
  const zytl::ZyID gradeLayer = project::NewObjectID();
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 7, RunList(grade, gradeLayer), 3, settings),
            gradeLayer.ToWString() + L"7Source#3" + tail);
  auto solid = std::make_shared<pendrel::test::layerdraw::BlendMaterial>(lumo::MaterialKind_Solid, 8, 8, 0);
  EXPECT_EQ(CompositionFrameCache::MakeKey(f.builder.Get(), 7, RunList(solid, gradeLayer), 3, settings),
            L"7Source#3" + tail);
  EXPECT_NE(CompositionFrameCache::MakeKey(f.builder.Get(), 7, list, 3, settings),
            CompositionFrameCache::MakeKey(f.builder.Get(), 7, list, 3, project::NewObjectID()));
}

// Stores copy the back canvas into an 8-bit canvas of its own, once per key,
// whatever the surface's depth.
TEST(CompositionFrameRenderTest, FrameCacheStoresAnIndependentEightBitCopyOnce) {
  for (const int32_t bits : {lumo::BitsPerChannel_8, lumo::BitsPerChannel_HalfFloat}) {
    SCOPED_TRACE(bits);
    auto renderer = MakeFrameRenderer(bits);
    project::testing::ProjectBuilder builder;
    renderer->SetProject(builder.Get());
    auto composition = builder.Composition(L"C", 32, 16, 25.0, 10);
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 0, 0, 0, 0, 0, 10, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    const auto list = ShowingList(material);
    lumo::CanvasSurface& surface = *renderer->Surface();
    surface.Bind();
    lumo::DrawQuadWithProgram(0.0f, 0.0f, surface.BackCanvas()->Texture()->Width(),
                        surface.BackCanvas()->Texture()->Height(), *renderer->ShaderStateRef(), 1.0f, 0.0f, 0.0f, 1.0f);
    auto& cache = *renderer->FrameCache();
    cache.Store(5, *renderer, list, 2);
    int64_t used = 0, limit = 0;
    cache.Usage(used, limit);
    const auto stored = cache.Find(5, *renderer, list, 2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Texture()->InternalFormat(), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(used, static_cast<int64_t>(stored->Texture()->ByteSize()));
    // Later draws leave the stored frame alone; a second store keeps it.
    lumo::DrawQuadWithProgram(0.0f, 0.0f, surface.BackCanvas()->Texture()->Width(),
                        surface.BackCanvas()->Texture()->Height(), *renderer->ShaderStateRef(), 0.0f, 1.0f, 0.0f, 1.0f);
    cache.Store(5, *renderer, list, 2);
    EXPECT_EQ(cache.Find(5, *renderer, list, 2), stored);
    int64_t usedAgain = 0;
    cache.Usage(usedAgain, limit);
    EXPECT_EQ(usedAgain, used);
    const auto pixels = pendrel::test::ReadTextureRGBA8(stored->TextureName(), stored->Texture()->Width(),
                                                        stored->Texture()->Height());
    EXPECT_TRUE(FrameNear(pixels[0], (RGBA8{255, 0, 0, 255}))) << FrameText(pixels[0]);
    surface.Unbind(false);
    pendrel::test::ResetGLState();
  }
}

}  // namespace
