/*
 * Creates and compiles one GLSL shader, optionally echoing its info log. If compilation fails it
 * deletes the shader and throws; the destructor deletes any shader still named.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyShader.h"

#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ShaderLog.h"

namespace zytl::gl {

ZyShader::ZyShader(uint32_t type, const std::string& source, bool printLog) : type_(type) {
  name_ = glCreateShader(type);
  GLCheckRuntimeErrors();
  if (name_ == 0) return;  // the later link reports it
  const GLchar* text = source.c_str();
  // The explicit length means GL reads exactly the string's bytes instead of stopping at a
  // terminating null.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(name_, 1, &text, &length);
  GLCheckRuntimeErrors();
  glCompileShader(name_);
  GLCheckRuntimeErrors();
  GLint status = 0;
  glGetShaderiv(name_, GL_COMPILE_STATUS, &status);
  compiled_ = status != 0;
  if (printLog) {
    GLint logLength = 0;
    glGetShaderiv(name_, GL_INFO_LOG_LENGTH, &logLength);
    // In the constructor infoLog_ is always empty here; the buffer has one extra zeroed byte, and
    // only the written count is kept.
    if (infoLog_.empty() && logLength > 0) {
      std::vector<GLchar> buffer(static_cast<size_t>(logLength) + 1, 0);
      GLsizei written = 0;
      glGetShaderInfoLog(name_, logLength, &written, buffer.data());
      if (written > 0) infoLog_.assign(buffer.data(), static_cast<size_t>(written));
    }
    PrintInfoLog(infoLog_);
  }
  if (!compiled_) {
    // The destructor does not run for a throwing constructor, so the shader is deleted here before
    // the throw.
    glDeleteShader(name_);
    name_ = 0;
    throw ZyGLSLexception(kShaderCompileErrorText, GLSLErrorType_ShaderCompile);
  }
}

ZyShader::~ZyShader() {
  if (name_ != 0) glDeleteShader(name_);
}

}  // namespace zytl::gl
