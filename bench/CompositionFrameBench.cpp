// One frame of a 1920x1080 composition (background solid, a 1920x1080 image
// at 50 %, a multiply-blended solid) drawn by the composition material at
// quality 2 with the frame cache emptied first, against the same three
// layers drawn by hand into a framebuffer set up once (textures uploaded
// once): a colour fill, the picture blended at half opacity, a multiply
// fill. glFinish after each side. A third side, the floor, is the direct
// draw plus the two copies the frame must make and the direct draw lacks
// (the layer picture stored in the canvas cache, the finished frame stored
// in the frame cache as an 8-bit copy), made by hand with glBlitFramebuffer
// into textures made once, each where the frame makes it: the picture's
// copy after the bottom layer's fill (layers are drawn bottom first, and a
// layer's picture is stored as it is rendered, before it is drawn), the
// frame's at the end. A fourth side makes the same copies with the
// picture's first, out of the layers' order, for comparison: on a software
// rasterizer the framebuffer change of a copy between two draws into the
// frame ends the batch the draws share. Both sides with copies also make
// the GL round trips the frame owes beyond its passes, where the frame
// makes them: the resource pool places a fence, flushed so that another
// context may wait on it, for each texture it takes back (the frame cache's
// old copy, the canvas cache's old copy, the frame canvas), and flushes
// each texture it lends again (the frame canvas, the canvas cache's copy,
// the frame cache's copy); the frame is flushed once drawn, before it is
// stored. The sides run in turn, the first turning.
// Goal: ratio <= 1.3, or, as the copies set a floor above it, the ratio
// within 5 % of the floor (floor x 1.05); both are the medians over the
// iterations of each iteration's ratio. Each side's passes per frame
// (draws, clears, fills, blits and copies) are printed beside it, and after
// the runs every pass of one frame of each side with its time (each pass
// finished on its own) and its share of that side, then the passes the
// direct draw lacks, each with the reason the frame needs it.
// A frame-cache hit against the same baseline (goal <= 0.05), and
// CompositionFrameCache::Store against a glBlitFramebuffer into a texture
// allocated once (goal <= 1.10).
#include <GL/glew.h>

#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/GLRoundTrips.h"
#include "bench/Verdict.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
uint64_t g_passes = 0;

// One pass of a traced frame: what it was, who asked for it, how long it
// took finished on its own.
struct TracedPass {
  const char* kind;
  std::string caller;
  double seconds;
};
bool g_tracing = false;
std::vector<TracedPass> g_trace;

// The functions that only carry a pass out: the caller named is the first
// frame past them.
bool IsCarrier(const std::string& name) {
  static const char* const kCarriers[] = {"Counted", "glDrawArrays", "glClear", "glBlitFramebuffer",
                                          "glCopyTexSubImage2D", "DrawQuadWithProgram", "DrawTexturedArrays",
                                          "DrawLayerVertexArrays", "DrawColoredArrays", "DrawFlat", "DrawCanvas",
                                          "CanvasSurface::DrawQuad", "BlendedDraw", "std::", "ScopeExit",
                                          "ResolveRenderBuffer", "CopyFromCanvas"};
  for (const char* c : kCarriers)
    if (name.find(c) != std::string::npos) return true;
  return false;
}

std::string ShortName(const char* symbol) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  const size_t paren = name.find('(');
  if (paren != std::string::npos) name.resize(paren);
  for (const char* prefix : {"kavo::lumo::lib::", "kavo::lumo::", "zytl::gl::", "(anonymous namespace)::"}) {
    for (size_t at; (at = name.find(prefix)) != std::string::npos;) name.erase(at, std::strlen(prefix));
  }
  return name;
}

// The two nearest named callers past the carriers, innermost first.
std::string CallerOfPass() {
  void* frames[24];
  const int n = backtrace(frames, 24);
  std::string out;
  int named = 0;
  for (int i = 1; i < n && named < 2; ++i) {
    Dl_info info;
    if (!dladdr(frames[i], &info) || !info.dli_sname) continue;
    const std::string name = ShortName(info.dli_sname);
    if (named == 0 && IsCarrier(name)) continue;
    if (!out.empty() && out.rfind(name, 0) == 0) continue;
    out += named == 0 ? name : " < " + name;
    ++named;
  }
  return out.empty() ? "?" : out;
}

// Runs one pass; traced, it is finished first and after and timed.
template <class F>
void CountedPass(const char* kind, F pass) {
  ++g_passes;
  // Blits and copies are noted by the round-trip counter.
  if (std::strcmp(kind, "blit") != 0 && std::strcmp(kind, "copy") != 0) pendrel::bench::NoteGLCall(kind);
  if (!g_tracing) {
    pass();
    return;
  }
  glFinish();
  const auto start = std::chrono::steady_clock::now();
  pass();
  glFinish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_trace.push_back({kind, CallerOfPass(), seconds});
}
PFNGLBLITFRAMEBUFFERPROC g_realBlit = nullptr;
void GLAPIENTRY CountedBlit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask,
                            GLenum filter) {
  CountedPass("blit", [&] { g_realBlit(a, b, c, d, e, f, g, h, mask, filter); });
}
decltype(pendrel::bench::GL1Next::copyTexSubImage2D) g_realCopy = nullptr;
void GLAPIENTRY CountedCopy(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                            GLsizei height) {
  CountedPass("copy", [&] { g_realCopy(target, level, xoffset, yoffset, x, y, width, height); });
}

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

project::ImageAsset::PixelBuffer Pixels() {
  project::ImageAsset::PixelBuffer buffer;
  buffer.status = project::ImagePixels_Read;
  buffer.width = kWidth;
  buffer.height = kHeight;
  buffer.rowBytes = kWidth * 4;
  buffer.byteSize = int64_t{buffer.rowBytes} * kHeight;
  buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
  for (int64_t i = 0; i < buffer.byteSize; i += 4) {
    buffer.pixels[i] = static_cast<uint8_t>(i * 7);
    buffer.pixels[i + 1] = static_cast<uint8_t>(i * 3);
    buffer.pixels[i + 2] = 90;
    buffer.pixels[i + 3] = 255;
  }
  return buffer;
}

template <class L>
std::shared_ptr<L> Drawable(std::shared_ptr<L> layer) {
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

struct Scene {
  project::testing::ProjectBuilder builder;
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<lumo::CompositionLayerMaterial> material;
  std::shared_ptr<lumo::TriangleList> list;
  std::shared_ptr<zytl::gl::ZyTexture> picture;
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  std::shared_ptr<zytl::gl::ZyTexture> blitTarget;
  std::shared_ptr<zytl::gl::ZyTexture> pictureCopy;  // the floor's canvas-cache copy
  GLuint directFb = 0;
  GLuint readFb = 0;
  GLuint drawFb = 0;

  Scene() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    pendrel::bench::InstallRoundTripCounters();
    // Blits go through GLEW's pointer, copies through the round-trip
    // counter's: both counted as passes by wrapping them.
    g_realBlit = __glewBlitFramebuffer;
    __glewBlitFramebuffer = &CountedBlit;
    g_realCopy = pendrel::bench::Next().copyTexSubImage2D;
    pendrel::bench::Next().copyTexSubImage2D = &CountedCopy;
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    renderer->SetProject(builder.Get());
    auto composition = builder.Composition(L"Main", kWidth, kHeight, 25.0, 50);
    auto image = std::make_shared<project::ImageAsset>(project::NewObjectID(), L"picture", kWidth, kHeight);
    image->SetPixels(Pixels());
    builder.Get()->Assets().Add(image);
    auto tint = builder.Add(composition, Drawable(project::AssetLayer::Create(
                                             L"tint", builder.Solid(L"t", kWidth, kHeight, {1.0f, 0.5f, 0.25f, 1.0f}), 0, 50)));
    tint->SetBlendMode(kavo::lumo::LumoBlendProgramSet::kMultiply);
    auto shown = builder.Add(composition, Drawable(project::AssetLayer::Create(L"picture", image, 0, 50)));
    shown->Properties()->SetStaticValue("opacity", 50.0f);
    builder.Add(composition, Drawable(project::AssetLayer::Create(
                                 L"bg", builder.Solid(L"b", kWidth, kHeight, {0.2f, 0.4f, 0.6f, 1.0f}), 0, 50)));
    material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), composition, builder.Get(), 3, 0, 0, 3, 3, 50, 0, renderer.get(), nullptr,
        lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    lumo::QuadCornerList corners = material->QuadCorners();
    lumo::TriangleListDescription description;
    lumo::Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
    description.geometry = lumo::PrimitiveGeometry(0, placed, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
    lumo::TriangleListSharedRecords shared;
    shared.textureMode = lumo::TextureEnvMode::Create(0);
    shared.material = material;
    shared.materialProperties = lumo::MaterialProperties::Create();
    list = lumo::MakeSharedTriangleList(description, shared, {});

    auto buffer = Pixels();
    picture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, kWidth * 4,
                                                    buffer.pixels.get(), GL_LINEAR);
    directTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                         nullptr, GL_LINEAR);
    blitTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                       nullptr, GL_LINEAR);
    pictureCopy = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                        nullptr, GL_LINEAR);
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenFramebuffers(1, &readFb);
    glGenFramebuffers(1, &drawFb);
  }

  int32_t Frame() {
    renderer->Surface()->Bind();
    lumo::RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    const int32_t result = material->RenderContent(nullptr, list, nullptr, *renderer, 2, 1.0f, {}, lookup);
    renderer->Surface()->Unbind(false);
    glFinish();
    return result;
  }
  void Ours() {
    renderer->FrameCache()->Clear();
    if (Frame() != 0) throw std::runtime_error("frame not drawn");
  }
  void Hit() {
    if (Frame() != 0) throw std::runtime_error("frame not served");
  }
  void Store() {
    renderer->FrameCache()->Clear();
    renderer->Surface()->Bind();
    renderer->FrameCache()->Store(3, *renderer, list, 2);
    renderer->Surface()->Unbind(false);
    glFinish();
  }

  void Fill(float r, float g, float b) {
    lumo::DrawQuadWithProgram(0.0f, 0.0f, kWidth, kHeight, *renderer->ShaderStateRef(), r, g, b, 1.0f);
  }
  // The three layers, straight GL; with copies, also the two copies the
  // frame makes: the picture into a texture of its own (after the fill, as
  // the frame makes it, or first), the finished frame into another after
  // the last layer.
  enum class Copies { kNone, kInLayerOrder, kPictureFirst };
  // The pool's round trips for a texture it takes back (the k-th of the
  // frame: its fence replaces the one of the frame before, which the pool
  // deletes when it lends the texture again) and for one it lends.
  std::array<GLsync, 3> fences{};
  void TakenBack(size_t k) {
    if (fences[k]) glDeleteSync(fences[k]);
    fences[k] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
  }
  static void Lent() { glFlush(); }
  void Direct(Copies copies = Copies::kNone) {
    if (copies != Copies::kNone) {
      TakenBack(0);  // the frame cache's copy of the frame before
      Lent();        // the frame canvas
    }
    if (copies == Copies::kPictureFirst) {
      TakenBack(1);  // the canvas cache's old copy
      Lent();
      Copy(picture->name, pictureCopy->name);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    Fill(0.2f, 0.4f, 0.6f);
    if (copies == Copies::kInLayerOrder) {
      TakenBack(1);
      Lent();
      Copy(picture->name, pictureCopy->name);
      glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    }
    const auto& copy = renderer->ShaderStateRef()->ProgramTable()->At(3);
    const float w = kWidth;
    const float h = kHeight;
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    glUseProgram(copy.program->Name());
    glUniformMatrix4fv(copy.matrixLocation, 1, GL_FALSE, matrix.Data());
    glUniform1i(copy.samplerLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture->name);
    glEnable(GL_BLEND);
    glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    const float quad[16] = {0, 0, 0, 0, w, 0, 1, 0, 0, h, 0, 1, w, h, 1, 1};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    Fill(1.0f, 0.5f, 0.25f);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (copies != Copies::kNone) {
      TakenBack(2);  // the frame canvas
      glFlush();     // the drawn frame
      Lent();        // the frame cache's copy
      Copy(directTarget->name, blitTarget->name);
    }
    glFinish();
  }
  void Copy(GLuint from, GLuint to) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFb);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFb);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to, 0);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  void Blit() {
    Copy(directTarget->name, blitTarget->name);
    glFinish();
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

template <class F>
uint64_t PassesOf(F f) {
  const uint64_t before = g_passes;
  f();
  return g_passes - before;
}

// One frame of a side with every pass finished and timed on its own.
struct SideTrace {
  std::vector<TracedPass> passes;
  double total = 0.0;  // the frame as a whole, untraced
};
SideTrace g_oursTrace, g_directTrace;

template <class F>
SideTrace TraceOf(F f) {
  SideTrace t;
  // Warmed past the frames that still fill the pools and caches: timed
  // earlier, an untraced frame would carry their allocations.
  for (int i = 0; i < 3; ++i) f();
  glFinish();
  constexpr int kTimed = 10;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimed; ++i) f();
  t.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTimed;
  g_trace.clear();
  g_tracing = true;
  f();
  g_tracing = false;
  t.passes = std::move(g_trace);
  g_trace.clear();
  return t;
}

void PrintSide(const char* name, const SideTrace& t) {
  double sum = 0.0;
  for (const TracedPass& p : t.passes) sum += p.seconds;
  std::printf("\n%s: %zu passes, frame %.1f ms untraced, passes %.1f ms finished one by one\n", name,
              t.passes.size(), t.total * 1e3, sum * 1e3);
  std::printf("  %-3s %-6s %8s %6s  %s\n", "#", "pass", "ms", "share", "asked for by");
  int i = 0;
  for (const TracedPass& p : t.passes)
    std::printf("  %-3d %-6s %8.2f %5.1f%%  %s\n", ++i, p.kind, p.seconds * 1e3, sum > 0 ? 100.0 * p.seconds / sum : 0.0,
                p.caller.c_str());
}

// Why a pass of the frame that the direct draw lacks is there; empty for
// the layer draws, which the direct draw has too.
const char* WhyRequired(const TracedPass& p) {
  struct Reason {
    const char* kind;
    const char* caller;
    const char* why;
  } static const kReasons[] = {
      {"blit", "CompositionFrameCache::Store",
       "required: the finished frame is stored in the frame cache, an independent 8-bit copy later renders are "
       "served from"},
      {"blit", "CanvasCache::StoreCanvas",
       "required: with the canvas cache on, each rendered layer picture is stored in it for later renders"},
      {"clear", "RenderLayerTexture", "a layer picture starts on cleared canvases"},
      {"clear", "DrawSwapped", "a layer picture starts on cleared canvases"},
      {"clear", "RenderLayerGroups", "the composition starts as a cleared canvas"},
      {"clear", "RenderLayerMasks", "the mask pass of a layer clears the back canvas"},
  };
  for (const Reason& r : kReasons)
    if (std::strcmp(p.kind, r.kind) == 0 && p.caller.find(r.caller) != std::string::npos) return r.why;
  return "";
}

// The sides' mean times from the runs, for the summary: the frame, the
// direct draw, the floor (copies in the layers' order) and the copies made
// first.
constexpr size_t kSides = 4;
const char* const kSideNames[kSides] = {"composition frame", "direct draw", "direct draw with the two copies",
                                        "the same with the picture's copy first"};
struct FrameRun {
  std::array<double, kSides> us{};
  std::array<double, kSides> cpuUs{};   // every thread's
  std::array<double, kSides> mainUs{};  // the calling thread's
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
FrameRun g_run;
SideTrace g_floorTrace;
std::array<std::string, kSides> g_sequences;  // the passes and round trips of one frame, in order
constexpr double kGoal = 1.3;
constexpr double kFloorShare = 1.05;  // the ratio may exceed the floor by 5 %

void PrintTimes(const char* what, const std::array<double, kSides>& us) {
  std::printf("%s:", what);
  for (size_t i = 0; i < kSides; ++i) std::printf("%s %s %.0f us", i ? "," : "", kSideNames[i], us[i]);
  std::printf("\n");
}

void PrintPasses() {
  PrintSide("Composition frame", g_oursTrace);
  PrintSide("Direct draw", g_directTrace);
  PrintSide("Direct draw with the two copies (the floor)", g_floorTrace);
  double ours = 0.0;
  for (const TracedPass& p : g_oursTrace.passes) ours += p.seconds;
  std::printf("\nPasses of the frame the direct draw lacks (share of the frame):\n");
  for (const TracedPass& p : g_oursTrace.passes) {
    const char* why = WhyRequired(p);
    if (!*why) continue;
    std::printf("  %-6s %8.2f ms %5.1f%%  %s\n", p.kind, p.seconds * 1e3, ours > 0 ? 100.0 * p.seconds / ours : 0.0,
                why);
  }
  const double direct = g_run.us[1];
  if (direct > 0.0) {
    // Each pass finished on its own pays a round trip to the rasterizer's
    // threads: the traced times add up to more than a frame drawn in one go,
    // so the floor is timed as a side of its own, untraced.
    PrintTimes("Mean times of the runs", g_run.us);
    PrintTimes("CPU time of every thread per run", g_run.cpuUs);
    // The calling thread bins every draw before the rasterizer's threads
    // may start on it.
    PrintTimes("CPU time of the calling thread per run", g_run.mainUs);
    std::printf("Floor the two copies set ((direct draw + copies) / direct draw, mean times): %.3f with the copies "
                "where the frame makes them, %.3f with the picture's copy first (out of the layers' order: the fill, "
                "the picture and the multiply then share one batch of the rasterizer); the goal is max(%.2f, floor "
                "x %.2f) over the medians below\n",
                g_run.us[2] / direct, g_run.us[3] / direct, kGoal, kFloorShare);
  }
  std::printf("Round trips the floor makes as the frame does: the resource pool's fence and flush for each "
              "texture it takes back (a fence another context may wait on), its flush for each texture it lends "
              "again (the texture's new parameters reach other contexts), the frame's flush before it is stored\n");
  std::printf("GL calls of one frame in order (a flush or fence between two draws into the frame ends the "
              "rasteriser's batch there):\n  %s: %s\n  %s: %s\n",
              kSideNames[0], g_sequences[0].c_str(), kSideNames[2], g_sequences[2].c_str());
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("Load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

void BM_CompositionFrame_Ratio(benchmark::State& state) {
  using Copies = Scene::Copies;
  Scene& s = TheScene();
  state.counters["ours_passes"] = static_cast<double>(PassesOf([&] { s.Ours(); }));
  state.counters["direct_passes"] = static_cast<double>(PassesOf([&] { s.Direct(); }));
  state.counters["floor_passes"] = static_cast<double>(PassesOf([&] { s.Direct(Copies::kInLayerOrder); }));
  // The GL round trips of each side per frame, counted untimed.
  using pendrel::bench::RoundTripsPerFrame;
  std::array<pendrel::bench::RoundTripCounts, kSides> trips{};
  trips[0] = RoundTripsPerFrame([&] { s.Ours(); });
  trips[1] = RoundTripsPerFrame([&] { s.Direct(); });
  trips[2] = RoundTripsPerFrame([&] { s.Direct(Copies::kInLayerOrder); });
  trips[3] = RoundTripsPerFrame([&] { s.Direct(Copies::kPictureFirst); });
  state.counters["ours_round_trips"] = trips[0].Total();
  state.counters["floor_round_trips"] = trips[2].Total();
  if (g_oursTrace.passes.empty()) {
    g_sequences[0] = pendrel::bench::GLCallSequence([&] { s.Ours(); });
    g_sequences[2] = pendrel::bench::GLCallSequence([&] { s.Direct(Copies::kInLayerOrder); });
    g_oursTrace = TraceOf([&] { s.Ours(); });
    g_directTrace = TraceOf([&] { s.Direct(); });
    g_floorTrace = TraceOf([&] { s.Direct(Copies::kInLayerOrder); });
  }
  // Each side's CPU time over every thread (the rasterizer's included):
  // less disturbed by a loaded machine than the wall clock.
  std::array<double, kSides> cpu{};
  std::array<double, kSides> mainCpu{};
  const auto timed = [&cpu, &mainCpu](size_t side, auto f) {
    return [&cpu, &mainCpu, side, f] {
      const double start = ProcessCpuSeconds();
      const double mainStart = ThreadCpuSeconds();
      f();
      mainCpu[side] += ThreadCpuSeconds() - mainStart;
      cpu[side] += ProcessCpuSeconds() - start;
    };
  };
  const std::array<std::vector<double>, kSides> samples = pendrel::bench::RotatedSamples(
      state, timed(0, [&] { s.Ours(); }), timed(1, [&] { s.Direct(); }),
      timed(2, [&] { s.Direct(Copies::kInLayerOrder); }), timed(3, [&] { s.Direct(Copies::kPictureFirst); }));
  const double n = static_cast<double>(state.iterations());
  std::array<double, kSides> times{};
  for (size_t i = 0; i < kSides; ++i) {
    for (double t : samples[i]) times[i] += t;
    g_run.us[i] = times[i] / n * 1e6;
    g_run.cpuUs[i] = cpu[i] / n * 1e6;
    g_run.mainUs[i] = mainCpu[i] / n * 1e6;
  }
  // Each ratio is the median of the iterations' own: the sides of one
  // iteration run back to back, under the same load.
  using pendrel::bench::MedianRatio;
  const double ratio = MedianRatio(samples[0], samples[1]);
  const double floor = MedianRatio(samples[2], samples[1]);
  const double goal = std::max(kGoal, kFloorShare * floor);
  if (cpu[1] > 0.0) {
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
    state.counters["cpu_floor"] = cpu[2] / cpu[1];
  }
  state.counters["ours_us"] = g_run.us[0];
  state.counters["direct_us"] = g_run.us[1];
  state.counters["floor_us"] = g_run.us[2];
  state.counters["ratio"] = ratio;
  state.counters["floor"] = floor;
  state.counters["goal"] = goal;
  const auto trip = [&trips](size_t side) { return std::string(kSideNames[side]) + ": " + trips[side].Describe(); };
  const std::string perFrame = "round trips per frame, ";
  pendrel::bench::Record("composition frame / direct draw of its layers", ratio, goal,
                         perFrame + trip(0) + "\n" + perFrame + trip(1));
  pendrel::bench::Record("  floor: direct draw with the two copies / direct", floor, 0.0, perFrame + trip(2));
  pendrel::bench::Record("  composition frame / its floor", MedianRatio(samples[0], samples[2]));
  pendrel::bench::Record("  direct draw with the picture's copy first / direct", MedianRatio(samples[3], samples[1]),
                         0.0, perFrame + trip(3));
}
BENCHMARK(BM_CompositionFrame_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameCacheHit_Ratio(benchmark::State& state) {
  Scene& s = TheScene();
  s.Ours();
  state.counters["hit_passes"] = static_cast<double>(PassesOf([&] { s.Hit(); }));
  const std::string note = "round trips per frame, hit: " +
                           pendrel::bench::RoundTripsPerFrame([&] { s.Hit(); }).Describe() + "\nround trips per frame, direct draw: " +
                           pendrel::bench::RoundTripsPerFrame([&] { s.Direct(); }).Describe();
  const char* name = "frame cache hit / direct draw of the layers";
  pendrel::bench::Record(name, pendrel::bench::AlternatedRatio(state, [&] { s.Hit(); }, [&] { s.Direct(); }, name, 0.05),
                         0.05, note);
}
BENCHMARK(BM_FrameCacheHit_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameCacheStore_Ratio(benchmark::State& state) {
  Scene& s = TheScene();
  s.Ours();
  const std::string note = "round trips per store: " +
                           pendrel::bench::RoundTripsPerFrame([&] { s.Store(); }).Describe() +
                           "\nround trips per blit: " + pendrel::bench::RoundTripsPerFrame([&] { s.Blit(); }).Describe();
  const char* name = "CompositionFrameCache::Store / blit into a texture made once";
  pendrel::bench::Record(
      name, pendrel::bench::AlternatedRatio(state, [&] { s.Store(); }, [&] { s.Blit(); }, name, 1.10), 1.10, note);
}
BENCHMARK(BM_FrameCacheStore_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The passes of this program, counted on their way to libOpenGL.
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using Draw = void (*)(GLenum, GLint, GLsizei);
  static const Draw real = reinterpret_cast<Draw>(dlsym(RTLD_NEXT, "glDrawArrays"));
  CountedPass("draw", [&] { real(mode, first, count); });
}
extern "C" void glClear(GLbitfield mask) {
  using Clear = void (*)(GLbitfield);
  static const Clear real = reinterpret_cast<Clear>(dlsym(RTLD_NEXT, "glClear"));
  // A clear to a colour is a layer's fill (the direct draw's colour fill
  // does the same work); to transparent black it is a clear of its own.
  GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (g_tracing) glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  const bool fill = colour[0] != 0.0f || colour[1] != 0.0f || colour[2] != 0.0f || colour[3] != 0.0f;
  CountedPass(fill ? "fill" : "clear", [&] { real(mask); });
}

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "A 1920x1080 composition frame against its layers drawn directly (medians of the ratios of rotated runs; the "
      "cache rows: ratio of summed times)",
      PrintPasses);
}
