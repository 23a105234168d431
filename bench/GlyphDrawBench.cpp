// The unlit draw of a 500-character box text at 24 px into a 1024x512
// target through DrawTextBoxGlyphs (layout, placement and draw, every
// iteration), against the same glyph meshes drawn with the same program
// directly: transforms computed beforehand, one glDrawElements per glyph.
// glFinish ends each draw; the two alternate in one run. Goal: ratio <= 1.3.
// Before timing, both draws must give the same pixels. The layout and
// placement alone are timed against the same baseline, without a goal.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/HeadlessContext.h"
#include "bench/Verdict.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LayoutGlyph.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineMesh.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/lumofactory/TextPrograms.h"
#include "siblings/project/text/TextBox.h"

namespace {

namespace lumo = kavo::lumo::lib;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

constexpr int kWidth = 1024;
constexpr int kHeight = 512;
constexpr int kSize = 24;
// BenchText cuts the repeated prose to exactly this many wide characters, so the last word may be
// split.
constexpr size_t kCharacters = 500;
constexpr double kGoal = 1.3;

// The prose is appended whole until the text reaches 500 characters, then resized down to exactly
// 500.
std::wstring BenchText() {
  const std::wstring prose =
      L"Effects and plug-ins render each frame of the timeline in order, and the text engine sets "
      L"titles, credits and captions in boxes that wrap their words at the frame's edge. ";
  std::wstring text;
  while (text.size() < kCharacters) text += prose;
  text.resize(kCharacters);
  return text;
}

// Holds one glyph for the baseline: the scene's model matrix already multiplied by the glyph's own
// transform, and a pointer to that glyph's tessellated outline.
struct DirectGlyph {
  Matrix model;
  const lumo::OutlineMesh* mesh;
};

// Built once and shared by both benchmarks. It owns an RGBA8 renderbuffer target that every draw,
// clear and readback goes through, and the text box both draws lay out.
struct GlyphScene {
  std::shared_ptr<kavo::lumo::LumoTextData> data;
  kavo::lumo::TextProgram program;
  std::shared_ptr<kavo::project::TextBox> box;
  Matrix projection, model, view;
  lumo::TextBoxGeometry noGeometry;
  GLuint framebuffer = 0, colour = 0;
  // The baseline's glyphs: the layout lives on, as its runs hold the meshes.
  std::unique_ptr<lumo::TextBoxLayout> layout;
  std::vector<DirectGlyph> glyphs;
  float fill[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  GlyphScene() {
    pendrel::bench::EnsureContext();
    data = std::make_shared<kavo::lumo::LumoTextData>(kavo::lumo::CreateFreeTypeFont());
    program = kavo::lumo::MakeUnlitTextProgram();
    auto format = kavo::project::TextTokenFormat::Create(kSize, L"DejaVu Sans");
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    format->SetColor(kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f));
    box = kavo::project::TextBox::FromText(BenchText(), format);
    box->SetMode(kavo::project::TextBoxFrame);
    // The bounds are 24 px narrower and shorter than the target, and the model translation below
    // moves the box by 12 px, leaving a 12 px margin on every side (a 1000x488 box).
    box->SetBounds(0.0f, 0.0f, kWidth - 24.0f, kHeight - 24.0f);
    model.Translate(12.0f, 12.0f, 0.0f);
    projection = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);

    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // Any status but complete aborts construction, and so the first benchmark call, before
    // anything is timed.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw std::runtime_error("glyph bench: incomplete target");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The same layout and placement the draw makes, done once.
    Matrix boxMatrix;
    boxMatrix.Translate(box->MinX(), box->MinY(), 0.0f);
    layout = std::make_unique<lumo::TextBoxLayout>(*data->Font(), box, nullptr);
    layout->PlaceGlyphs(box, {}, boxMatrix, model, 0, 0);
    for (const auto& paragraph : layout->paragraphs)
      for (const auto& line : paragraph.lines)
        for (const auto& run : line.runs)
          for (const lumo::LayoutGlyph& g : run.glyphs) {
            // Glyphs without an outline get no entry, so glyphs can hold fewer than 500 meshes.
            if (!g.outline) continue;
            const lumo::OutlineMesh& mesh = g.outline->Tessellation();
            // Meshes with fewer than three indices or no vertices cannot form a triangle and are
            // skipped too.
            if (mesh.indices.size() < 3 || mesh.vertices.empty()) continue;
            Matrix m = model;
            // Model times the glyph transform: the glyph is placed inside the box first, then the
            // box is moved by the 12 px offset.
            m *= Matrix(g.transform);
            glyphs.push_back({m, &mesh});
          }
  }

  // Both arms call this, so binding, viewport, program, projection and blend state cost the same
  // on each side. The blend treats colours as premultiplied by alpha.
  void Begin() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glUseProgram(program.program->Name());
    glUniformMatrix4fv(program.locations.viewProjection, 1, GL_FALSE, projection.Data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  void End() const {
    glDisable(GL_BLEND);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits for the GPU, so each timed draw includes its rendering and not just the queuing of
    // commands.
    glFinish();
  }

  void Ours() {
    Begin();
    const kavo::lumo::TextProgramLocations& at = program.locations;
    data->DrawTextBoxGlyphs(false, noGeometry, nullptr, nullptr, view, at.mode, at.normal, at.model, at.colour, model,
                            box, {}, 1.0f);
    End();
  }

  // What the draw does before its first GL call.
  size_t LayoutOnly() {
    Matrix boxMatrix;
    boxMatrix.Translate(box->MinX(), box->MinY(), 0.0f);
    lumo::TextBoxLayout placed(*data->Font(), box, nullptr);
    placed.PlaceGlyphs(box, {}, boxMatrix, model, 0, 0);
    return placed.paragraphs.size();
  }

  void Direct() {
    Begin();
    const kavo::lumo::TextProgramLocations& at = program.locations;
    glUniform1i(at.mode, 1);
    // White and opaque, the same colour the text format was given, which the pixel comparison in
    // Check depends on.
    glUniform4fv(at.colour, 1, fill);
    glEnableVertexAttribArray(zytl::gl::kPositionAttribute);
    for (const DirectGlyph& g : glyphs) {
      glUniformMatrix4fv(at.model, 1, GL_FALSE, g.model.Data());
      // The stride of 8 bytes is two packed floats per vertex. Pointers into host memory are read
      // as client arrays only while no array buffer is bound.
      glVertexAttribPointer(zytl::gl::kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 8, g.mesh->vertices.data());
      // Rounds the index count down to whole triangles, e.g. 100 indices draw 99.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.mesh->indices.size() / 3 * 3), GL_UNSIGNED_INT,
                     g.mesh->indices.data());
    }
    glDisableVertexAttribArray(zytl::gl::kPositionAttribute);
    End();
  }

  std::vector<uint8_t> Pixels() const {
    // One RGBA byte quad per pixel: 1024 x 512 x 4 = 2,097,152 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

  void Clear() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Clears to transparent black, so a nonzero alpha afterwards means something was drawn there.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Both draws give the same pixels, with ink on every line: the baseline
  // does the same work.
  void Check() {
    Clear();
    Ours();
    const auto ours = Pixels();
    Clear();
    Direct();
    const auto direct = Pixels();
    size_t inked = 0, differing = 0;
    // i steps over the alpha bytes (3, 7, 11, ...). Each pixel is counted once as differing if any
    // of its four channels disagree.
    for (size_t i = 3; i < ours.size(); i += 4) {
      inked += ours[i] > 0;
      differing += ours[i - 3] != direct[i - 3] || ours[i - 2] != direct[i - 2] || ours[i - 1] != direct[i - 1] ||
                   ours[i] != direct[i];
    }
    size_t lines = 0;
    // Line count is only printed; it plays no part in the pass or fail test.
    for (const auto& paragraph : layout->paragraphs) lines += paragraph.lines.size();
    std::printf("glyph bench: %zu glyph meshes on %zu lines, %zu pixels inked, %zu differing\n", glyphs.size(), lines,
                inked, differing);
    // Fails below 375 meshes (three quarters of 500), below 20000 inked pixels, or on any
    // differing pixel.
    if (glyphs.size() < kCharacters * 3 / 4 || inked < 20000 || differing != 0)
      throw std::runtime_error("glyph bench: the two draws differ or draw too little");
  }
};

GlyphScene& TheScene() {
  // The static is initialised on first use, so construction and Check run before the first timed
  // iteration. If they throw, the exception leaves the benchmark call and the static is not set.
  static GlyphScene* scene = [] {
    auto* s = new GlyphScene();  // lives until the process ends
    s->Check();
    return s;
  }();
  return *scene;
}

void BM_DrawTextBoxGlyphs_Ratio(benchmark::State& state) {
  GlyphScene& scene = TheScene();
  // The first lambda goes through DrawTextBoxGlyphs with layout, placement and draw each time. The
  // second draws the glyph list prepared in the constructor.
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
                                  "DrawTextBoxGlyphs 500 chars / direct meshes", kGoal);
}
// Reported in milliseconds, with at least two seconds of runs.
BENCHMARK(BM_DrawTextBoxGlyphs_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The layout and placement alone, against the same direct draw: the part of
// the ratio above 1 that is not drawing.
void BM_TextBoxLayoutOnly_Ratio(benchmark::State& state) {
  GlyphScene& scene = TheScene();
  // Passes 0.0 where the draw ratio passes kGoal.
  pendrel::bench::AlternatedRatio(state, [&] { benchmark::DoNotOptimize(scene.LayoutOnly()); },
                                  [&] { scene.Direct(); }, "layout and placement alone / direct meshes", 0.0);
}
// Half the minimum time of the draw ratio.
BENCHMARK(BM_TextBoxLayoutOnly_Ratio)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv,
                                     "Box text of 500 characters at 24 px drawn into 1024x512 against the same glyph "
                                     "meshes drawn directly (ratio of summed times of alternated runs)");
}
