#pragma once
// Exceptions thrown by the GL and OpenCL wrappers.
#include <cstdint>
#include <exception>
#include <string>

namespace zytl::gl {

// A GL error (or a failure the thrower reports with a GL error code).
class ZyGLexception : public std::exception {
 public:
  ZyGLexception(std::string text, int32_t code) : text_(std::move(text)), code_(code) {}
  ~ZyGLexception() override = default;
  const char* what() const noexcept override { return text_.c_str(); }
  int32_t Code() const noexcept { return code_; }
  const std::string& Text() const noexcept { return text_; }

 private:
  std::string text_;
  int32_t code_;
};

enum GLSLErrorType : int32_t {
  GLSLErrorType_ShaderCompile = 0,
  GLSLErrorType_ShaderLink = 1,
};

// Only string literals are passed: the text is not copied.
class ZyGLSLexception : public std::exception {
 public:
  ZyGLSLexception(const char* message, GLSLErrorType type) : message_(message), type_(type) {}
  ~ZyGLSLexception() override = default;
  const char* what() const noexcept override { return message_; }
  GLSLErrorType Type() const noexcept { return type_; }

 private:
  const char* message_;
  GLSLErrorType type_;
};

inline constexpr const char* kShaderCompileErrorText =
    "GLSLErrorType_ShaderCompile - The Shader failed to compile.";
inline constexpr const char* kShaderLinkErrorText =
    "GLSLErrorType_ShaderLink - The shader program failed to link.";

}  // namespace zytl::gl

namespace zytl::opencl {

// Same shape as ZyGLSLexception: a literal text and the OpenCL error code
// (0 when no OpenCL call failed).
class ZyOpenCLexception : public std::exception {
 public:
  ZyOpenCLexception(const char* message, int32_t code) : message_(message), code_(code) {}
  ~ZyOpenCLexception() override = default;
  const char* what() const noexcept override { return message_; }
  int32_t Code() const noexcept { return code_; }

 private:
  const char* message_;
  int32_t code_;
};

}  // namespace zytl::opencl
