// The floor the example host's whole render is measured against: what any
// program must do to turn a PNG file into a texture and back into a PNG
// file, written with Qt and GL alone (no engine code). It decodes the file,
// makes a headless GL context, uploads the pixels, reads them back through
// a framebuffer and encodes them at the same zlib level as the host.
//   pendrel-bench-png-floor IN OUT LEVEL
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "png floor: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: pendrel-bench-png-floor IN OUT LEVEL");
  const int level = std::atoi(argv[3]);

  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  QImage image = reader.read();
  if (image.isNull()) return Fail("cannot read the input");
  if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_ARGB32);

  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return Fail("no eglGetPlatformDisplayEXT");
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
    return Fail("no EGL display");
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return Fail("no GL context");

  const int width = image.width();
  const int height = image.height();
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               image.constBits());
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return Fail("incomplete framebuffer");
  // Back into the decoded picture's own memory, as the host does.
  QImage out(image.bits(), width, height, image.bytesPerLine(), QImage::Format_ARGB32);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.bits());
  if (glGetError() != GL_NO_ERROR) return Fail("GL error");
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);

  QImageWriter writer(QString::fromLocal8Bit(argv[2]), "png");
  writer.setQuality(100 - (level * 91 + 8) / 9);  // zlib level, as Qt's PNG writer takes it
  if (!writer.write(out)) return Fail("cannot write the output");
  return 0;
}
