// The example Blur through the example host's render job: the picture
// against a box blur worked out here, at each texture depth, with and
// without its alpha blurred.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using Pixel = std::array<double, 4>;  // straight r, g, b, a in 0..1

// Channels spread over the range; translucent in a band when asked.
QImage BlurPicture(bool translucent) {
  QImage image(14, 8, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y, QColor((x * 37) % 256, y * 31, x < 7 ? 230 : 20,
                                       translucent && y >= 3 ? 140 + x * 8 : 255));
  return image;
}

// Each pixel the mean of the pixels within `radius` along x, then along y,
// the picture's edge closing the box; colour weighted by alpha. Without
// `blurAlpha` the input's alpha stays.
std::vector<Pixel> BoxBlur(const QImage& image, int radius, bool blurAlpha) {
  const int w = image.width(), h = image.height();
  std::vector<Pixel> premultiplied(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QColor c = image.pixelColor(x, y);
      const double a = c.alphaF();
      premultiplied[static_cast<size_t>(y) * w + x] = {c.redF() * a, c.greenF() * a, c.blueF() * a, a};
    }
  const auto pass = [&](const std::vector<Pixel>& in, bool alongX) {
    std::vector<Pixel> out(in.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Pixel sum{};
        int n = 0;
        for (int d = -radius; d <= radius; ++d) {
          const int sx = alongX ? x + d : x, sy = alongX ? y : y + d;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          for (int k = 0; k < 4; ++k) sum[k] += in[static_cast<size_t>(sy) * w + sx][k];
          ++n;
        }
        for (int k = 0; k < 4; ++k) out[static_cast<size_t>(y) * w + x][k] = sum[k] / n;
      }
    return out;
  };
  std::vector<Pixel> blurred = pass(pass(premultiplied, true), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Pixel& p = blurred[static_cast<size_t>(y) * w + x];
      for (int k = 0; k < 3; ++k) p[k] = p[3] > 0 ? p[k] / p[3] : 0;
      if (!blurAlpha) p[3] = image.pixelColor(x, y).alphaF();
    }
  return blurred;
}

TEST(HostRenderAEBlur, BlursAtEachDepthWithAndWithoutAlpha) {
  ::pendrel::test::TempDir dir;
  struct Case {
    const char* depth;
    bool translucent;
    bool blurAlpha;
  } cases[] = {
      {"8", false, true}, {"16", false, true}, {"32", false, true}, {"8", true, true}, {"32", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + (c.translucent ? " translucent" : "") + (c.blurAlpha ? "" : " alpha kept"));
    const QImage input = BlurPicture(c.translucent);
    const std::string in = dir.File("in.png");
    ASSERT_TRUE(input.save(QString::fromStdString(in)));
    const std::string out = dir.File(std::string("out") + c.depth + ".png");
    const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--effect", "Blur", "--depth", c.depth, "--set",
                                   "Radius=2", "--set", std::string("Blur Alpha=") + (c.blurAlpha ? "true" : "false")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const QImage result = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(result.size(), input.size());
    const std::vector<Pixel> expected = BoxBlur(input, 2, c.blurAlpha);
    double worstColour = 0, worstAlpha = 0;
    for (int y = 0; y < input.height(); ++y)
      for (int x = 0; x < input.width(); ++x) {
        const QColor got = result.pixelColor(x, y);
        const Pixel& want = expected[static_cast<size_t>(y) * input.width() + x];
        const double d[3] = {got.redF() - want[0], got.greenF() - want[1], got.blueF() - want[2]};
        for (double v : d) worstColour = std::max(worstColour, std::fabs(v));
        worstAlpha = std::max(worstAlpha, std::fabs(got.alphaF() - want[3]));
      }
    EXPECT_LE(worstAlpha, 1.5 / 255.0);
    // The colour of translucent pixels depends on the texture-to-world
    // conversion's handling of premultiplied textures, checked with it.
    if (!c.translucent) EXPECT_LE(worstColour, 1.5 / 255.0);
  }
}

}  // namespace
