#pragma once
// One compiled GLSL shader. Deleting the wrapper deletes the GL shader.
#include <cstdint>
#include <string>

namespace zytl::gl {

class ZyShader {
 public:
  // Compiles `source`; throws ZyGLSLexception (GLSLErrorType_ShaderCompile)
  // when it does not compile. With `printLog` the driver's log goes to
  // standard error first, when it holds any text.
  ZyShader(uint32_t type, const std::string& source, bool printLog);
  ~ZyShader();
  ZyShader(const ZyShader&) = delete;
  ZyShader& operator=(const ZyShader&) = delete;

  uint32_t Name() const { return name_; }
  uint32_t Type() const { return type_; }
  bool Compiled() const { return compiled_; }
  const std::string& InfoLog() const { return infoLog_; }

 private:
  uint32_t name_ = 0;
  uint32_t type_ = 0;
  bool compiled_ = false;
  std::string infoLog_;
};

}  // namespace zytl::gl
