/*
 * Draws client-memory vertex arrays of interleaved floats. Each public helper describes its vertex
 * layout as an attribute index, a component count and a float offset, plus the stride in bytes. It
 * hands this to DrawWithAttributes, which enables and points every attribute, draws, then disables
 * them, checking for GL errors after each step. ClearColourToTransparent saves the scissor test,
 * colour mask and clear colour, performs a full clear, then restores all three.
 */
#include <GL/glew.h>

#include "foundation/gl/DrawHelpers.h"

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {
namespace {

// offsetFloats counts floats from the start of a vertex, not bytes, because it is added to a float
// pointer.
struct Attribute {
  GLuint index;
  GLint components;
  size_t offsetFloats;
};

void DrawWithAttributes(const float* vertices, GLsizei strideBytes, const Attribute* attributes, int attributeCount,
                        GLenum mode, GLsizei count) {
  // Arrays [disabled, enabled) are still on; a throwing check must not leave
  // them on, pointing into this caller's memory.
  int enabled = 0;
  int disabled = 0;
  // Also runs on normal return, but then disabled equals enabled and the loop does nothing. After
  // a throw it disables only the attributes enabled and not yet disabled.
  zytl::ScopeExit disableRest([&] {
    for (int i = disabled; i < enabled; ++i) glDisableVertexAttribArray(attributes[i].index);
  });
  for (int i = 0; i < attributeCount; ++i) {
    glEnableVertexAttribArray(attributes[i].index);
    // Counted before the check, so an attribute whose enable call reported an error is still
    // disabled during unwinding.
    ++enabled;
    GLCheckRuntimeErrors();
    glVertexAttribPointer(attributes[i].index, attributes[i].components, GL_FLOAT, GL_FALSE, strideBytes,
                          vertices + attributes[i].offsetFloats);
    GLCheckRuntimeErrors();
  }
  glDrawArrays(mode, 0, count);
  GLCheckRuntimeErrors();
  for (int i = 0; i < attributeCount; ++i) {
    glDisableVertexAttribArray(attributes[i].index);
    ++disabled;
    GLCheckRuntimeErrors();
  }
}

}  // namespace

void DrawTexturedArrays(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {{kPositionAttribute, 2, 0}, {kTexCoordAttribute, 2, 2}};
  // A stride of 16 bytes is four floats: (x, y) at offset 0 and (u, v) at float 2.
  DrawWithAttributes(vertices, 16, attributes, 2, mode, count);
}

void DrawColoredArrays(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {{kPositionAttribute, 2, 0}, {kColorAttribute, 4, 2}};
  DrawWithAttributes(vertices, 24, attributes, 2, mode, count);
}

void DrawLayerVertexArrays(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {
      {kPositionAttribute, 2, 0}, {kTexCoordAttribute, 2, 2}, {kTextureModeAttribute, 2, 4}, {kColorAttribute, 4, 6}};
  // Ten 4-byte floats give a stride of 40. Position is at float 0, texture coordinate at 2, the
  // mode pair at 4 and colour at 6.
  DrawWithAttributes(vertices, 40, attributes, 4, mode, count);
}

void DrawPositionArrays(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {{kPositionAttribute, 2, 0}};
  DrawWithAttributes(vertices, 8, attributes, 1, mode, count);
}

void DrawPosition3DArrays(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {{kPositionAttribute, 3, 0}};
  DrawWithAttributes(vertices, 12, attributes, 1, mode, count);
}

void DrawTexturedVertices(const float* vertices, int32_t count, uint32_t mode) {
  const Attribute attributes[] = {{kPositionAttribute, 3, 0}, {kTexCoordAttribute, 2, 3}};
  DrawWithAttributes(vertices, 20, attributes, 2, mode, count);
}

void DrawColoredTexturedQuad(const float* vertices) {
  const Attribute attributes[] = {{kPositionAttribute, 2, 0}, {kTexCoordAttribute, 2, 2}, {kColorAttribute, 4, 4}};
  DrawWithAttributes(vertices, 32, attributes, 3, GL_TRIANGLE_STRIP, 4);
}

void SetViewport(int32_t width, int32_t height) {
  glViewport(0, 0, width, height);
  GLCheckRuntimeErrors();
}

void ClearColourToTransparent() {
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // Initialised so that the restore below writes defined values even if the query writes nothing.
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  GLfloat colour[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace zytl::gl
