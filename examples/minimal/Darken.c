/* Darken: a complete native 2D effect written against the plug-in header
   alone, built by hand with one cc line (no CMakeLists.txt here, so the
   tree's build leaves it out). Its one control, "amount" (percent), scales
   the colour of its source; alpha is kept, so premultiplied colour stays
   premultiplied. */
#define GL_GLEXT_PROTOTYPES 1 /* GL 2+ entry points from <GL/glext.h> */
#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>

#include "kavo/KavoPlugin.h"

static const tagKavoID kDarkenID = {0x3c9a51f2u, 0x1d6b, 0x4e0a, {0x8c, 0x27, 0x90, 0x4b, 0x1e, 0x63, 0xd5, 0x08}};

/* Made at message 8, once for the plug-in file, in the host's context. */
static GLuint g_program;

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Darken";
  static kv_wchar category[] = u"Examples|Colour";
  static kv_wchar author[] = u"Pendrel examples";
  static kv_wchar copyright[] = u"Public domain";
  info->type = KAVO_TYPE_2D_EFFECT;
  info->id = kDarkenID;
  info->name = name;
  info->categoryPath = category;
  info->author = author;
  info->copyright = copyright;
  info->version[0] = 1;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  /* The host's buffer holds KAVO_RDN_BUFFER_BYTES. */
  strcpy(info->reverseDomainName, "com.example.Darken");
}

static GLuint Compile(GLenum kind, const char* text) {
  GLuint shader = glCreateShader(kind);
  GLint ok = 0;
  glShaderSource(shader, 1, &text, NULL);
  glCompileShader(shader);
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

static int MakeProgram(void) {
  static const char* vertex =
      "#version 120\n"
      "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n";
  static const char* fragment =
      "#version 120\n"
      "uniform sampler2D source;\n"
      "uniform float factor;\n"
      "void main() {\n"
      "  vec4 c = texture2D(source, gl_TexCoord[0].st);\n"
      "  gl_FragColor = vec4(c.rgb * factor, c.a);\n"
      "}\n";
  if (g_program) return 1;
  GLuint v = Compile(GL_VERTEX_SHADER, vertex), f = Compile(GL_FRAGMENT_SHADER, fragment);
  GLint ok = 0;
  if (v && f) {
    g_program = glCreateProgram();
    glAttachShader(g_program, v);
    glAttachShader(g_program, f);
    glLinkProgram(g_program);
    glGetProgramiv(g_program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(g_program);
      g_program = 0;
    }
  }
  if (v) glDeleteShader(v);
  if (f) glDeleteShader(f);
  return g_program != 0;
}

static void Render(KavoHost* h, tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext) return;
  tagKavoRenderContext2D* rc = (tagKavoRenderContext2D*)api->renderContext;
  const tagKavoTexture* output = rc->output;
  if (!g_program || !output || !output->name) return;

  /* The source: the render's own, or the layer drawn anew for this frame
     (frames count from the layer's start). Never the output itself. */
  tagKavoTexture source;
  memset(&source, 0, sizeof source);
  if (rc->source && rc->source->name && rc->source->name != output->name)
    source = *rc->source;
  else if (api->GetSourceTexture(h, rc, rc->frame, &source) != KAVO_SUCCESS || !source.name ||
           source.name == output->name)
    return;

  /* Values are read at the layer's time: ms from the layer's start. */
  const float factor = 1.0f - api->FloatValue(h, "amount", rc->time) / 100.0f;

  /* Nothing is bound for us: draw into `output` through a framebuffer of our
     own, over its content only, and put back every state changed. */
  GLint framebuffer = 0, program = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output->name, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, output->contentWidth, output->contentHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(g_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.name);
    glUniform1i(glGetUniformLocation(g_program, "source"), 0);
    glUniform1f(glGetUniformLocation(g_program, "factor"), factor);
    /* The source's picture fills texels 0 to extentU, extentV. */
    const float u = source.extentU, v = source.extentV;
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f); glVertex2f(-1.f, -1.f);
    glTexCoord2f(u, 0.f); glVertex2f(1.f, -1.f);
    glTexCoord2f(u, v); glVertex2f(1.f, 1.f);
    glTexCoord2f(0.f, v); glVertex2f(-1.f, 1.f);
    glEnd();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)framebuffer);
  glDeleteFramebuffers(1, &fbo);
  glUseProgram((GLuint)program);
  glPopAttrib();
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_QUERY_PROPERTIES: /* the controls, once per plug-in file */
      api->CreateFloatSlider(h, u"Amount", u"%", "amount", KAVO_CONTROL_ANIMATABLE, 0.f, 100.f, 50.f, 0);
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_RENDER_SETUP: /* any other answer than 1 fails every render */
      return MakeProgram() ? KAVO_NOTIFY_OK : 0;
    case KAVO_MSG_RENDER:
      Render(h, api);
      return KAVO_NOTIFY_OK;
    default: /* 1 to every other message, those not handled too */
      return KAVO_NOTIFY_OK;
  }
}
