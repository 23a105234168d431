// A range of frames drawn to PNG files, the job a user runs most: 100 frames
// of a 1920x1080, 25 fps composition (an H.264 video over the whole frame,
// below a 1600x1000 picture at half size moving across it while its opacity
// falls from 100 to 30), through the example host's `compose --frames` at
// quality 2 and its default PNG level, against a floor done by hand in a process of its
// own: FFmpeg's decode of the same file, one GL upload, two textured quads
// blended, one read-back and libpng at the same level, one frame after the
// other on one thread, its PNG rows filtered as the host filters them at
// that level (Up). Runs alternate, the host first in every other pair;
// the ratios are the medians of host / floor wall time and CPU time (with
// every thread of each process).
//
// The host runs with a small library preloaded (floor/FrameCounter.c) that
// counts the GL textures made in each frame and adds up the time spent in
// the stages that pass through outside libraries; the rest of the host's
// time is its drawing. Goals: both ratios <= 1.0, and no texture made in any
// frame after the tenth. Both sides' stage times per frame and peak memory
// are printed. Exits with 1 when a goal is missed.
//
//   bench_FrameRangeExport --project DIR FRAMES   only writes the project
#include <GL/glew.h>

#include <QImage>
#include <QString>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ChildProcessRun.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace fs = std::filesystem;
namespace project = kavo::project;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 100;
constexpr int kPictureW = 1600;
constexpr int kPictureH = 1000;
constexpr int kPairs = 3;
constexpr int kPngLevel = 1;  // the host's default
constexpr double kGoal = 1.0;
constexpr int kSteadyAfter = 10;

// The picture's centre, in pixels from the frame's top-left corner, and its
// opacity (0 to 1) at `frame` of `frames`: it crosses the frame from left to
// right while it fades from 100 % to 30 %.
struct Placement {
  double x, y, opacity;
};
Placement PictureAt(int frame, int frames) {
  const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  return {kWidth / 2.0 - 400.0 + 800.0 * t, kHeight / 2.0 - 100.0, 1.0 - 0.7 * t};
}

// A video that codes like footage rather than a test card: smooth moving
// shapes with a little noise.
std::array<uint8_t, 4> VideoPixel(int32_t f, int32_t x, int32_t y) {
  const uint32_t h = static_cast<uint32_t>(x * 73856093 ^ y * 19349663 ^ f * 83492791);
  const int noise = static_cast<int>((h >> 13) & 7);
  const int r = std::clamp(static_cast<int>(128 + 100 * std::sin((x + 8 * f) * 0.01) * std::cos(y * 0.013)) + noise, 0, 255);
  const int g = std::clamp((x + 4 * f) * 255 / (kWidth + 400) + noise, 0, 255);
  const int b = std::clamp(y * 255 / kHeight + noise, 0, 255);
  return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
}

QImage MakePicture() {
  QImage image(kPictureW, kPictureH, QImage::Format_RGB32);
  for (int y = 0; y < kPictureH; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < kPictureW; ++x) {
      const int r = (x * 255) / kPictureW;
      const int g = static_cast<int>(127 + 120 * std::sin(x * 0.02 + y * 0.015));
      const int b = 255 - (y * 255) / kPictureH;
      row[x] = 0xff000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  }
  return image;
}

struct Files {
  std::string video, picture, projectFile;
};

// The video, the picture and the project showing them, in `dir`.
Files WriteProject(const fs::path& dir, int frames) {
  fs::create_directories(dir);
  Files files{(dir / "footage.mp4").string(), (dir / "photo.png").string(), (dir / "export.pendrel").string()};
  project::testing::EncodedClip clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.frameCount = frames;
  clip.gop = 50;
  clip.options = {{"preset", "veryfast"}, {"crf", "20"}};
  if (!project::testing::WriteEncodedClip(files.video, clip, VideoPixel))
    throw std::runtime_error("cannot write the H.264 video (libx264 missing?)");
  if (!MakePicture().save(QString::fromStdString(files.picture), "png")) throw std::runtime_error("cannot write the picture");

  project::testing::ProjectBuilder builder;
  auto& assets = builder.Get()->Assets();
  auto video = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(files.video));
  auto picture = project::ImageAsset::Create(kavo::platform::Utf8ToWide(files.picture));
  assets.Add(video);
  assets.Add(picture);
  auto main = builder.Composition(L"Export", kWidth, kHeight, 25.0, frames);
  auto photo = builder.Add(main, project::AssetLayer::Create(L"photo", picture, 0, frames));
  builder.Add(main, project::AssetLayer::Create(L"footage", video, 0, frames));
  auto& p = *photo->Properties();
  p.SetStaticValue("scale", project::Scale3D(0.5, 0.5, 1.0));
  const int last = frames - 1;
  for (int frame : {0, last}) {
    const Placement at = PictureAt(frame, frames);
    const int time = main->Settings().FrameToTime(frame);
    // The layer's position counts from the composition's centre, y upwards.
    p.KeyFrames("position")->Set(time, project::PropertyValue(project::Point3D(
                                           static_cast<float>(at.x - kWidth / 2.0), static_cast<float>(kHeight / 2.0 - at.y), 0.0f)));
    p.KeyFrames("opacity")->Set(time, project::PropertyValue(static_cast<float>(at.opacity * 100.0)));
  }
  project::SaveProjectFile(*builder.Get(), files.projectFile);
  return files;
}

// Stage times of one side, seconds over the whole run.
struct Stages {
  double decode = 0, upload = 0, draw = 0, read = 0, png = 0;
};

struct Run {
  double wall = 0;       // seconds
  double cpu = 0;        // seconds, with the threads
  long peakKiB = 0;
  Stages stages;
  std::vector<int> texturesPerFrame;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// Runs `body` in a child process; its wall, CPU and peak memory.
template <class Body>
Run InChild(Body body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait failed");
  Run run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a run failed (status " + std::to_string(status) + ")");
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

Run RunHost(const Files& files, const fs::path& out, int frames) {
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string counts = (out / "counts.txt").string();
  const std::string pattern = (out / "f-####.png").string();
  const std::string range = "0-" + std::to_string(frames - 1);
  Run run = InChild([&] {
    if (!freopen("/dev/null", "w", stdout)) return 126;
    setenv("LD_PRELOAD", PENDREL_FRAME_COUNTER_LIBRARY, 1);
    setenv("PENDREL_FRAME_COUNTS", counts.c_str(), 1);
    setenv("PENDREL_FRAME_WIDTH", std::to_string(kWidth).c_str(), 1);
    // Quality 2: full-size canvases, edges covered by area, the floor's
    // work. Quality 3 (compose's default) multisamples every run of layers
    // at four samples, which the floor does not.
    const char* argv[] = {PENDREL_HOST_BINARY, "compose", files.projectFile.c_str(), "--frames", range.c_str(),
                          "--quality", "2", "--out", pattern.c_str(), nullptr};
    execv(argv[0], const_cast<char**>(argv));
    return 127;
  });
  std::ifstream in(counts);
  if (!(in >> run.stages.decode >> run.stages.upload >> run.stages.read >> run.stages.png))
    throw std::runtime_error("the host's counts are missing");
  for (int n; in >> n;) run.texturesPerFrame.push_back(n);
  return run;
}

// ---- The floor ------------------------------------------------------------

GLuint Compile(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) throw std::runtime_error("floor shader does not compile");
  return shader;
}

struct PngRows {
  FILE* file;
};

void WriteFloorPng(const std::string& path, const uint8_t* rgba, int width, int height, int level) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    throw std::runtime_error("libpng failed");
  }
  png_init_io(png, file);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, level <= 0 ? PNG_FILTER_NONE : level >= 9 ? PNG_ALL_FILTERS : PNG_FILTER_UP);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  // The frame is opaque: its premultiplied words are its straight ones.
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(rgba + static_cast<size_t>(y) * width * 4));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point& t) {
  const auto now = Clock::now();
  const double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

// The floor's whole job, in this (child) process; its stage times go to
// `stagesPath`.
int Floor(const Files& files, const fs::path& out, int frames, const std::string& stagesPath) {
  Stages stages;
  kavo::platform::CreateAndMakeCurrentHeadless();
  // The picture: read, premultiplied (opaque: as it is) and uploaded once.
  QImage picture = QImage(QString::fromStdString(files.picture)).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (picture.isNull()) throw std::runtime_error("floor: cannot read the picture");

  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, files.video.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0)
    throw std::runtime_error("floor: cannot open the video");
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
  codec->thread_count = 0;  // FFmpeg's own choice, as the host's reader makes it
  codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(codec, decoder, nullptr) < 0) throw std::runtime_error("floor: cannot open the decoder");
  AVPacket* packet = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<uint8_t> frameRows(rgba.size());

  auto makeTexture = [](int w, int h, const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return t;
  };
  const GLuint pictureTexture = makeTexture(kPictureW, kPictureH, picture.constBits());
  const GLuint videoTexture = makeTexture(kWidth, kHeight, nullptr);
  const GLuint target = makeTexture(kWidth, kHeight, nullptr);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("floor: no framebuffer");

  // Row 0 of every texture is the picture's top row, and row 0 of the
  // target the frame's: the read-back comes out in the file's order.
  const GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER,
                                  "#version 130\n"
                                  "in vec2 corner; uniform vec4 rect; out vec2 uv;\n"
                                  "void main() { uv = corner;\n"
                                  "  vec2 p = rect.xy + corner * rect.zw;\n"
                                  "  gl_Position = vec4(p.x / 960.0 - 1.0, p.y / 540.0 - 1.0, 0.0, 1.0); }\n"));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
                                  "#version 130\n"
                                  "in vec2 uv; uniform sampler2D picture; uniform float opacity; out vec4 colour;\n"
                                  "void main() { colour = texture(picture, uv) * opacity; }\n"));
  glBindAttribLocation(program, 0, "corner");
  glLinkProgram(program);
  glUseProgram(program);
  const GLint rect = glGetUniformLocation(program, "rect");
  const GLint opacity = glGetUniformLocation(program, "opacity");
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glViewport(0, 0, kWidth, kHeight);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glFinish();

  int frame = 0;
  auto t = Clock::now();
  while (frame < frames) {
    // Decode the next frame.
    bool got = false;
    while (!got) {
      const int r = avcodec_receive_frame(codec, decoded);
      if (r == 0) {
        got = true;
        break;
      }
      if (r != AVERROR(EAGAIN)) throw std::runtime_error("floor: decode failed");
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    scaler = sws_getCachedContext(scaler, decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                  kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
    stages.decode += Since(t);

    glBindTexture(GL_TEXTURE_2D, videoTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFinish();
    stages.upload += Since(t);

    const Placement at = PictureAt(frame, frames);
    glDisable(GL_BLEND);
    glUniform4f(rect, 0, 0, kWidth, kHeight);
    glUniform1f(opacity, 1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glUniform4f(rect, static_cast<float>(at.x - kPictureW / 4.0), static_cast<float>(at.y - kPictureH / 4.0),
                kPictureW / 2.0f, kPictureH / 2.0f);
    glUniform1f(opacity, static_cast<float>(at.opacity));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    stages.draw += Since(t);

    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frameRows.data());
    stages.read += Since(t);

    char name[32];
    std::snprintf(name, sizeof name, "f-%04d.png", frame);
    WriteFloorPng((out / name).string(), frameRows.data(), kWidth, kHeight, kPngLevel);
    stages.png += Since(t);
    ++frame;
  }
  std::ofstream(stagesPath) << stages.decode << ' ' << stages.upload << ' ' << stages.draw << ' ' << stages.read
                            << ' ' << stages.png << '\n';
  return 0;
}

Run RunFloor(const Files& files, const fs::path& out, int frames) {
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string stagesPath = (out / "stages.txt").string();
  Run run = InChild([&] { return Floor(files, out, frames, stagesPath); });
  std::ifstream in(stagesPath);
  if (!(in >> run.stages.decode >> run.stages.upload >> run.stages.draw >> run.stages.read >> run.stages.png))
    throw std::runtime_error("the floor's stage times are missing");
  return run;
}

// Mean absolute difference of two files' colour channels (0 to 255).
double MeanDifference(const std::string& a, const std::string& b) {
  const QImage x = QImage(QString::fromStdString(a)).convertToFormat(QImage::Format_ARGB32);
  const QImage y = QImage(QString::fromStdString(b)).convertToFormat(QImage::Format_ARGB32);
  if (x.isNull() || x.size() != y.size()) return 255.0;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const uint32_t*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const uint32_t*>(y.constScanLine(row));
    for (int i = 0; i < x.width(); ++i)
      for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((p[i] >> shift) & 255) - static_cast<int>((q[i] >> shift) & 255));
  }
  return sum / (3.0 * x.width() * x.height());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PrintStages(const char* side, const Run& r, int frames, bool drawIsRest) {
  const double perFrame = 1e3 / frames;
  const Stages& s = r.stages;
  const double draw = drawIsRest ? r.wall - s.decode - s.upload - s.read : s.draw;
  std::printf("  %-6s wall %7.1f  CPU %7.1f  decode %6.1f  upload %6.1f  draw%s %6.1f  read-back %6.1f  png%s %6.1f"
              "  (ms/frame)  peak %5ld MiB\n",
              side, r.wall * perFrame, r.cpu * perFrame, s.decode * perFrame, s.upload * perFrame,
              drawIsRest ? "+rest" : "     ", draw * perFrame, s.read * perFrame, drawIsRest ? "(CPU, overlapped)" : "",
              s.png * perFrame, r.peakKiB / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::string(argv[1]) == "--project") {
      const Files files = WriteProject(argv[2], std::atoi(argv[3]));
      std::printf("%s\n", files.projectFile.c_str());
      return 0;
    }
    const pendrel::bench::TempFolder folder("pendrel-frame-range");
    const fs::path& dir = folder.Path();
    // As a user runs the host: Mesa's shader cache on (a warm-up run fills it).
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    const Files files = WriteProject(dir / "project", kFrames);
    RunHost(files, dir / "host", 2);

    std::vector<double> ratios, cpuRatios;
    std::vector<Run> hosts, floors;
    for (int i = 0; i < kPairs; ++i) {
      Run h, f;
      if (i % 2 == 0) {
        h = RunHost(files, dir / "host", kFrames);
        f = RunFloor(files, dir / "floor", kFrames);
      } else {
        f = RunFloor(files, dir / "floor", kFrames);
        h = RunHost(files, dir / "host", kFrames);
      }
      ratios.push_back(h.wall / f.wall);
      cpuRatios.push_back(h.cpu / f.cpu);
      hosts.push_back(h);
      floors.push_back(f);
    }
    // A fast host that drew something else would only look fast.
    double worstDifference = 0;
    for (int frame : {0, kFrames / 2, kFrames - 1}) {
      char name[32];
      std::snprintf(name, sizeof name, "f-%04d.png", frame);
      worstDifference = std::max(worstDifference, MeanDifference((dir / "host" / name).string(), (dir / "floor" / name).string()));
    }
    int lateTextures = 0;
    const std::vector<int>& counts = hosts.back().texturesPerFrame;
    for (size_t f = kSteadyAfter + 1; f < counts.size(); ++f) lateTextures += counts[f];
    std::string early;
    for (size_t f = 0; f < counts.size() && f <= kSteadyAfter; ++f) early += std::to_string(counts[f]) + " ";

    const double ratio = Median(ratios);
    const double cpuRatio = Median(cpuRatios);
    const size_t middle = static_cast<size_t>(std::min_element(ratios.begin(), ratios.end(),
                                                               [&](double a, double b) {
                                                                 return std::abs(a - ratio) < std::abs(b - ratio);
                                                               }) - ratios.begin());
    std::printf("\nFrame range export: %d frames of %dx%d (H.264 video + picture at half size, fading) to PNG level %d\n",
                kFrames, kWidth, kHeight, kPngLevel);
    std::printf("host `compose --frames --quality 2` against FFmpeg decode + GL upload, draw, read-back + libpng on one thread\n");
    std::printf("(median pair of %d interleaved; load average %.2f)\n", kPairs, [] {
      double load[1] = {0};
      return getloadavg(load, 1) == 1 ? load[0] : -1.0;
    }());
    PrintStages("host", hosts[middle], kFrames, true);
    PrintStages("floor", floors[middle], kFrames, false);
    std::printf("  ratios:");
    for (double r : ratios) std::printf(" %.3f", r);
    std::printf("\n  CPU ratios:");
    for (double r : cpuRatios) std::printf(" %.3f", r);
    std::printf("\n  mean colour difference host/floor (frames 0, %d, %d): at most %.2f levels\n", kFrames / 2,
                kFrames - 1, worstDifference);
    std::printf("  textures made in frames 0-%d: %s\n", kSteadyAfter, early.c_str());
    const bool ratioMet = ratio <= kGoal;
    const bool cpuMet = cpuRatio <= kGoal;
    const bool texturesMet = lateTextures == 0 && counts.size() == static_cast<size_t>(kFrames);
    const bool pictureMet = worstDifference < 12.0;
    std::printf("  %-44s %7.3f  <= %.2f  %s\n", "wall time host / floor", ratio, kGoal, ratioMet ? "met" : "MISSED");
    std::printf("  %-44s %7.3f  <= %.2f  %s\n", "CPU time host / floor", cpuRatio, kGoal, cpuMet ? "met" : "MISSED");
    std::printf("  %-44s %7d  == 0     %s\n", "textures made after frame 10 (all frames)", lateTextures,
                texturesMet ? "met" : "MISSED");
    if (!pictureMet) std::printf("  the host's frames differ from the floor's: %.2f levels\n", worstDifference);
    return ratioMet && cpuMet && texturesMet && pictureMet ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_FrameRangeExport: %s\n", e.what());
    return 1;
  }
}
