#pragma once
// A GLSL program of one vertex and one fragment shader. Bind attribute
// locations between construction and Link.
#include <cstdint>
#include <string>

namespace zytl::gl {

class ZyShaderProgram {
 public:
  // Compiles and attaches both shaders (ZyGLSLexception on a compile
  // failure; the program is deleted again).
  ZyShaderProgram(const std::string& vertexSource, const std::string& fragmentSource, bool printLogs);
  ~ZyShaderProgram();
  ZyShaderProgram(const ZyShaderProgram&) = delete;
  ZyShaderProgram& operator=(const ZyShaderProgram&) = delete;

  // Throws ZyGLSLexception (GLSLErrorType_ShaderLink) when linking fails.
  void Link(bool printLog);

  uint32_t Name() const { return name_; }
  int32_t LinkStatus() const { return linkStatus_; }
  const std::string& InfoLog() const { return infoLog_; }

 private:
  void DeleteProgram() noexcept;

  uint32_t name_ = 0;
  int32_t linkStatus_ = 0;
  std::string infoLog_;
};

}  // namespace zytl::gl
