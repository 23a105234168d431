// Preloaded into the example host by the frame-range benchmark: counts the
// GL textures made between one finished frame's read-back and the next, and
// adds up the time the host spends in its stages that pass through outside
// libraries (video decode, texture uploads, read-back, PNG rows). At exit the
// counts go to the file $PENDREL_FRAME_COUNTS: the stage times in seconds on
// the first line, then one line of textures made per frame.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;

enum { kMaxFrames = 100000 };
static int frameCounts[kMaxFrames];
static int frame;
static _Atomic int64_t decodeNs, uploadNs, readNs, pngNs;
static int frameWidth = 1920;

static int64_t Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// The next definition of `name`: in the libraries loaded at start, or in
// one a library opened later (the host opens FFmpeg with its first video).
static void* Next(const char* name, const char* const* libraries) {
  void* found = dlsym(RTLD_NEXT, name);
  for (; !found && *libraries; ++libraries) {
    void* library = dlopen(*libraries, RTLD_LAZY | RTLD_NOLOAD);
    if (library) found = dlsym(library, name);
  }
  return found;
}
static const char* const kLibraries[] = {"libavcodec.so.59", "libavcodec.so.60", "libavcodec.so.61",
                                         "libavcodec.so.58", "libpng16.so.16", "libdeflate.so.0", "libOpenGL.so.0", 0};

#define NEXT(name) \
  static __typeof__(name)* next; \
  if (!next) next = (__typeof__(name)*)Next(#name, kLibraries)

void glGenTextures(GLsizei n, GLuint* names) {
  NEXT(glGenTextures);
  if (frame < kMaxFrames) frameCounts[frame] += n;
  next(n, names);
}

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* data) {
  NEXT(glReadPixels);
  const int64_t start = Now();
  next(x, y, w, h, format, type, data);
  readNs += Now() - start;
  // A frame's read-back ends with the rows at y = 0 over the whole width.
  if (y == 0 && w == frameWidth && frame + 1 < kMaxFrames) ++frame;
}

void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const void* data) {
  NEXT(glTexImage2D);
  const int64_t start = Now();
  next(target, level, internal, w, h, border, format, type, data);
  if (data) uploadNs += Now() - start;
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const void* data) {
  NEXT(glTexSubImage2D);
  const int64_t start = Now();
  next(target, level, x, y, w, h, format, type, data);
  uploadNs += Now() - start;
}

struct AVCodecContext;
struct AVFrame;
int avcodec_receive_frame(struct AVCodecContext* codec, struct AVFrame* out) {
  NEXT(avcodec_receive_frame);
  const int64_t start = Now();
  const int result = next(codec, out);
  decodeNs += Now() - start;
  return result;
}
struct AVPacket;
int avcodec_send_packet(struct AVCodecContext* codec, const struct AVPacket* packet) {
  NEXT(avcodec_send_packet);
  const int64_t start = Now();
  const int result = next(codec, packet);
  decodeNs += Now() - start;
  return result;
}

typedef struct png_struct_def png_struct;
void png_write_row(png_struct* png, const unsigned char* row) {
  NEXT(png_write_row);
  const int64_t start = Now();
  next(png, row);
  pngNs += Now() - start;
}

// The host deflates the image data of its faster levels whole.
struct libdeflate_compressor;
size_t libdeflate_zlib_compress(struct libdeflate_compressor* c, const void* in, size_t inSize, void* out,
                                size_t outSize) {
  NEXT(libdeflate_zlib_compress);
  const int64_t start = Now();
  const size_t result = next(c, in, inSize, out, outSize);
  pngNs += Now() - start;
  return result;
}

__attribute__((constructor)) static void Start(void) {
  const char* width = getenv("PENDREL_FRAME_WIDTH");
  if (width) frameWidth = atoi(width);
}

__attribute__((destructor)) static void Finish(void) {
  const char* path = getenv("PENDREL_FRAME_COUNTS");
  FILE* out = path ? fopen(path, "w") : NULL;
  if (!out) return;
  fprintf(out, "%.6f %.6f %.6f %.6f\n", decodeNs / 1e9, uploadNs / 1e9, readNs / 1e9, pngNs / 1e9);
  for (int i = 0; i < frame; ++i) fprintf(out, "%d\n", frameCounts[i]);
  fclose(out);
}
