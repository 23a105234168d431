/*
 * Computes a screen-space ambient-occlusion image from a position texture and a normal texture in
 * two full-screen passes, each drawing one quad into its own framebuffer. The constructor uploads
 * both inputs, allocates the intermediate and result targets, links both programs and stores every
 * uniform location, and it needs a current GL context with GLEW loaded. Render then draws the
 * occlusion term into term_ and blurs it, depth-aware, into out_, which Result hands out. Texture
 * units 0 and 1 are fixed per program at construction, so Render must bind its textures to those
 * same units.
 */
#pragma once
// The baseline of the ambient-occlusion benchmark: the occlusion term and its
// depth-weighted blur written directly in GL, with the same kernel as the
// renderer's (ten directions, four taps each, divided by the count squared;
// a (2r+1)^2 Gaussian whose weights fall off with depth difference). Its own
// programs, textures, framebuffers and quad, all made once; uniform
// locations looked up once. Targets are exact-size, so every texture
// coordinate scale is 1.
#include <GL/glew.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pendrel::bench {

class AmbientOcclusionByHand {
 public:
  // Per-call parameters; samples is how many of the ten shader directions are used (values above
  // ten still stop at ten), and blurRadius is in texels.
  struct Kernel {
    int samples;
    float sampleRadius, intensity, depthScale, bias;
    int blurRadius;
    float depthFallOff;
  };

  // `positions` RGBA32F, `normals` RGBA16F, w x h texels each, row 0 first.
  AmbientOcclusionByHand(int w, int h, const std::vector<float>& positions, const std::vector<float>& normals)
      : w_(w), h_(h) {
    // Each input vector must hold 4*w*h floats; the RGBA16F normals are converted from float by GL
    // on upload.
    positions_ = MakeTexture(GL_RGBA32F, GL_FLOAT, positions.data());
    normals_ = MakeTexture(GL_RGBA16F, GL_FLOAT, normals.data());
    // Passing null pixels only allocates storage; both render targets get written by Render.
    term_ = MakeTexture(GL_RGBA8, GL_UNSIGNED_BYTE, nullptr);
    out_ = MakeTexture(GL_RGBA8, GL_UNSIGNED_BYTE, nullptr);
    // Throws at once if a target cannot be attached as a complete colour attachment.
    termFb_ = MakeFramebuffer(term_);
    outFb_ = MakeFramebuffer(out_);
    termProgram_ = Link(kTermShader);
    blurProgram_ = Link(kBlurShader);
    glUseProgram(termProgram_);
    // Sampler units are set once here and never changed, so Render binds positions to unit 0 and
    // the second input to unit 1 for both programs.
    glUniform1i(glGetUniformLocation(termProgram_, "positions"), 0);
    glUniform1i(glGetUniformLocation(termProgram_, "normals"), 1);
    tSamples_ = glGetUniformLocation(termProgram_, "samples");
    tRadius_ = glGetUniformLocation(termProgram_, "radius");
    tIntensity_ = glGetUniformLocation(termProgram_, "intensity");
    tDepthScale_ = glGetUniformLocation(termProgram_, "depthScale");
    tBias_ = glGetUniformLocation(termProgram_, "bias");
    glUseProgram(blurProgram_);
    glUniform1i(glGetUniformLocation(blurProgram_, "positions"), 0);
    glUniform1i(glGetUniformLocation(blurProgram_, "term"), 1);
    // One texel step in uv, so blur offsets of whole numbers land on neighbouring texel centres.
    glUniform2f(glGetUniformLocation(blurProgram_, "texel"), 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
    bRadius_ = glGetUniformLocation(blurProgram_, "radius");
    bFallOff_ = glGetUniformLocation(blurProgram_, "fallOff");
    glUseProgram(0);
    // Four vertices of x, y, u, v in triangle-strip order, covering clip space from -1 to 1 with
    // uv from 0 to 1.
    static const float kQuad[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Catches any GL error still pending after setup; compile, link and framebuffer failures have
    // already thrown earlier with their own messages.
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("ambient occlusion baseline: GL error in setup");
  }
  // Must run with the same context current, since it deletes every GL name the object created.
  ~AmbientOcclusionByHand() {
    glDeleteBuffers(1, &quad_);
    glDeleteProgram(termProgram_);
    glDeleteProgram(blurProgram_);
    const GLuint fbs[2] = {termFb_, outFb_};
    glDeleteFramebuffers(2, fbs);
    const GLuint textures[4] = {positions_, normals_, term_, out_};
    glDeleteTextures(4, textures);
  }
  // Copying is deleted because two copies would delete the same GL names.
  AmbientOcclusionByHand(const AmbientOcclusionByHand&) = delete;
  AmbientOcclusionByHand& operator=(const AmbientOcclusionByHand&) = delete;

  // The texture stays owned by this object and holds the output of the last Render.
  GLuint Result() const { return out_; }

  // Both passes, white where nothing is drawn; ends unbound.
  void Render(const Kernel& k) {
    // The viewport matches the exact-size targets, so each fragment maps to one texel.
    glViewport(0, 0, w_, h_);
    // Texels whose fragments are discarded keep this clear colour, which reads as no occlusion.
    glClearColor(1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Stride is 16 bytes; corner uses the first two floats and coord starts at byte 8, matching
    // the locations bound in Link.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));

    glBindFramebuffer(GL_FRAMEBUFFER, termFb_);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(termProgram_);
    glUniform1i(tSamples_, k.samples);
    glUniform1f(tRadius_, k.sampleRadius);
    glUniform1f(tIntensity_, k.intensity);
    glUniform1f(tDepthScale_, k.depthScale);
    glUniform1f(tBias_, k.bias);
    // Binding unit 1 before unit 0 leaves unit 0 active. Positions use nearest filtering here and
    // linear in the blur pass, so the filter is reset on every call.
    Bind(GL_TEXTURE1, normals_, GL_LINEAR);
    Bind(GL_TEXTURE0, positions_, GL_NEAREST);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindFramebuffer(GL_FRAMEBUFFER, outFb_);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(blurProgram_);
    glUniform1f(bRadius_, static_cast<float>(k.blurRadius));
    glUniform1f(bFallOff_, k.depthFallOff);
    // The blur reads the term texture and the same positions, so edges follow depth differences in
    // the input.
    Bind(GL_TEXTURE1, term_, GL_LINEAR);
    Bind(GL_TEXTURE0, positions_, GL_LINEAR);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

 private:
  static constexpr const char* kVertexShader =
      "#version 120\n"
      "attribute vec2 corner;\n"
      "attribute vec2 coord;\n"
      "varying vec2 uv;\n"
      "void main() { uv = coord; gl_Position = vec4(corner, 0.0, 1.0); }\n";

  // The returned colour is 1 minus the occlusion and is clamped to 0..1 by the RGBA8 target.
  static constexpr const char* kTermShader =
      "#version 120\n"
      "varying vec2 uv;\n"
      "uniform sampler2D positions, normals;\n"
      "uniform int samples;\n"
      "uniform float radius, intensity, depthScale, bias;\n"
      "float tap(vec2 at, vec3 p, vec3 n) {\n"
      "  vec4 s = texture2D(positions, at);\n"
      "  if (s.xyz == vec3(0.0) || s.w < 0.8) return 0.0;\n"
      "  vec3 d = s.xyz - p;\n"
      "  if (d == vec3(0.0)) return 0.0;\n"
      "  float reach = length(d);\n"
      "  return max(0.0, dot(n, d / reach) - bias) * (1.0 / (1.0 + reach * depthScale)) *\n"
      "         smoothstep(0.0, 1.0, abs(radius) / reach) * intensity * 10.0;\n"
      "}\n"
      "void main() {\n"
      "  vec4 p = texture2D(positions, uv);\n"
      "  if (p.xyz == vec3(0.0) || p.z == 0.0 || p.w < 0.9) discard;\n"
      "  vec3 n = normalize(texture2D(normals, uv).xyz);\n"
      "  vec2 r = normalize(normalize(vec2(fract(sin(dot(uv, vec2(12.9898, 78.233))) * 43758.5453),\n"
      "                                    fract(sin(dot(uv, vec2(12.9898, 78.233) * 2.0)) * 43758.5453)) * 0.004));\n"
      "  vec2 dirs[10] = vec2[10](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),\n"
      "                           vec2(1.0, 1.0), vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0),\n"
      "                           vec2(0.7, 0.7), vec2(-0.7, -0.65));\n"
      "  float scale = radius / p.z;\n"
      "  float sum = 0.0;\n"
      "  for (int k = 0; k < 10; ++k) {\n"
      "    if (k >= samples) break;\n"
      "    vec2 a = reflect(dirs[k], r) * scale;\n"
      "    vec2 b = vec2(a.x * 0.707 - a.y * 0.707, a.x * 0.707 + a.y * 0.707);\n"
      "    sum += tap(uv + a * 0.25, p.xyz, n) + tap(uv + b * 0.5, p.xyz, n) + tap(uv + a * 0.75, p.xyz, n) +\n"
      "           tap(uv + b, p.xyz, n);\n"
      "  }\n"
      "  float c = float(samples);\n"
      "  float ao = samples > 0 ? sum / (c * c) : 0.0;\n"
      "  gl_FragColor = vec4(vec3(1.0 - ao), 1.0);\n"
      "}\n";

  // Each tap's Gaussian weight is divided by fallOff plus the depth gap, so neighbours at other
  // depths count less. With radius 2 it reads 25 taps and sigma is 5/3. Neighbours the term pass
  // discarded still contribute its white clear value, and the sum is normalised by total weight.
  static constexpr const char* kBlurShader =
      "#version 120\n"
      "varying vec2 uv;\n"
      "uniform sampler2D positions, term;\n"
      "uniform vec2 texel;\n"
      "uniform float radius, fallOff;\n"
      "void main() {\n"
      "  vec4 c = texture2D(positions, uv);\n"
      "  if (c.xyz == vec3(0.0) || c.w < 0.8) { gl_FragColor = vec4(1.0); return; }\n"
      "  float sigma = (radius * 2.0 + 1.0) / 3.0;\n"
      "  float total = 0.0;\n"
      "  vec4 acc = vec4(0.0);\n"
      "  for (float y = -radius; y <= radius; y += 1.0) {\n"
      "    for (float x = -radius; x <= radius; x += 1.0) {\n"
      "      vec2 at = uv + vec2(y, x) * texel;\n"
      "      float g = (1.0 / (2.0 * 3.14 * sigma * sigma)) * exp(-(x * x + y * y) / (2.0 * sigma * sigma));\n"
      "      float dz = fallOff + abs(c.z - texture2D(positions, at).z);\n"
      "      float w = g * (dz > 0.0 ? 1.0 / dz : 1000.0);\n"
      "      total += w;\n"
      "      acc += w * texture2D(term, at);\n"
      "    }\n"
      "  }\n"
      "  gl_FragColor = acc / total;\n"
      "}\n";

  // Reads w_ and h_, which the constructor's initializer list sets before any call. Every texture
  // clamps at its edges, so taps past the border repeat edge texels.
  GLuint MakeTexture(GLenum internalFormat, GLenum type, const void* pixels) const {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w_, h_, 0, GL_RGBA, type, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }
  // The framebuffer is left unbound whether or not it is complete, and an incomplete one throws
  // before its name is returned.
  static GLuint MakeFramebuffer(GLuint texture) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) throw std::runtime_error("ambient occlusion baseline: incomplete framebuffer");
    return fb;
  }
  // On failure the info log, cut to 2048 bytes, goes into the exception message.
  static GLuint Compile(GLenum stage, const char* source) {
    const GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(s, sizeof(log), nullptr, log);
      throw std::runtime_error(std::string("ambient occlusion baseline: ") + log);
    }
    return s;
  }
  // Attribute locations must be bound before glLinkProgram to take effect. Deleting the shaders
  // after linking only flags them, and they are freed with the program.
  static GLuint Link(const char* fragment) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "corner");
    glBindAttribLocation(p, 1, "coord");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) throw std::runtime_error("ambient occlusion baseline: link failed");
    return p;
  }
  // Changes the filter of the texture object itself, not of the unit, so the setting persists
  // until the next Bind.
  static void Bind(GLenum unit, GLuint texture, GLint filter) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }

  int w_, h_;
  GLuint positions_ = 0, normals_ = 0, term_ = 0, out_ = 0;
  GLuint termFb_ = 0, outFb_ = 0;
  GLuint termProgram_ = 0, blurProgram_ = 0;
  GLuint quad_ = 0;
  // -1 is the value GL reports for a uniform not in the program, and glUniform calls on -1 are
  // ignored.
  GLint tSamples_ = -1, tRadius_ = -1, tIntensity_ = -1, tDepthScale_ = -1, tBias_ = -1;
  GLint bRadius_ = -1, bFallOff_ = -1;
};

}  // namespace pendrel::bench
