/*
 * Builds a GL program from one vertex and one fragment shader source. The constructor compiles and
 * attaches both, the caller may then set state such as attribute locations, and Link links the
 * program and reports the result. A compile failure deletes the program and throws from the
 * constructor; a link failure throws from Link, and the program is kept until destruction.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyShaderProgram.h"

#include <memory>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ShaderLog.h"
#include "foundation/gl/ZyShader.h"

namespace zytl::gl {

ZyShaderProgram::ZyShaderProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                 bool printLogs) {
  name_ = glCreateProgram();
  GLCheckRuntimeErrors();
  try {
    // The shaders stay attached to the program after their wrappers delete
    // them; GL frees them with the program.
    {
      ZyShader vertex(GL_VERTEX_SHADER, vertexSource, printLogs);
      glAttachShader(name_, vertex.Name());
      GLCheckRuntimeErrors();
    }
    {
      ZyShader fragment(GL_FRAGMENT_SHADER, fragmentSource, printLogs);
      glAttachShader(name_, fragment.Name());
      GLCheckRuntimeErrors();
    }
  } catch (...) {
    // The destructor does not run for a throwing constructor, so the program is deleted here
    // before the exception is rethrown.
    DeleteProgram();
    throw;
  }
}

ZyShaderProgram::~ZyShaderProgram() { DeleteProgram(); }

void ZyShaderProgram::DeleteProgram() noexcept {
  if (name_ == 0) return;
  // Up to 10 attached shaders are fetched; this class attaches two.
  GLuint shaders[10] = {};
  GLsizei count = 0;
  glGetAttachedShaders(name_, 10, &count, shaders);
  // Detaching before the program is deleted lets GL free the shaders, which their wrappers have
  // already flagged for deletion.
  for (GLsizei i = 0; i < count; ++i) glDetachShader(name_, shaders[i]);
  glDeleteProgram(name_);
  name_ = 0;
}

void ZyShaderProgram::Link(bool printLog) {
  glLinkProgram(name_);
  GLCheckRuntimeErrors();
  // linkStatus_ keeps GL's result for LinkStatus(), also after the throw below.
  glGetProgramiv(name_, GL_LINK_STATUS, &linkStatus_);
  GLCheckRuntimeErrors();
  if (printLog) {
    GLint logLength = 0;
    glGetProgramiv(name_, GL_INFO_LOG_LENGTH, &logLength);
    // The log is fetched only while infoLog_ is empty; once it holds text, that text is what later
    // calls print.
    if (infoLog_.empty() && logLength > 0) {
      std::vector<GLchar> buffer(static_cast<size_t>(logLength) + 1, 0);
      GLsizei written = 0;
      glGetProgramInfoLog(name_, logLength, &written, buffer.data());
      if (written > 0) infoLog_.assign(buffer.data(), static_cast<size_t>(written));
    }
    PrintInfoLog(infoLog_);
  }
  if (linkStatus_ == 0) throw ZyGLSLexception(kShaderLinkErrorText, GLSLErrorType_ShaderLink);
}

}  // namespace zytl::gl
