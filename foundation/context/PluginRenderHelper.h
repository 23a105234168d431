#pragma once
// Quad passes the plug-in hosts use: texture copies, the conversion between
// the engine's texture layout (premultiplied RGBA, bottom-up) and the After
// Effects layout (straight ARGB, top-down), and filled rectangles and lines.
// Programs are built on first use in the context current at that moment.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"

struct tagKavoTexture;

namespace kavo::project {
class KavoColor;
}

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::pendrel::OFX {

class PluginRenderHelper {
 public:
  using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

  struct ShaderSources {
    std::string quadVertex;
    std::string textureFragment;
    std::string colorFragment;
    std::string conversionVertex;
    std::string conversionFragment;
  };
  static const ShaderSources& DefaultShaderSources();

  PluginRenderHelper();
  // Other sources, for diagnosing drivers.
  explicit PluginRenderHelper(ShaderSources sources);
  ~PluginRenderHelper();
  PluginRenderHelper(const PluginRenderHelper&) = delete;
  PluginRenderHelper& operator=(const PluginRenderHelper&) = delete;

  // Built once; a program that fails to compile or link is not kept, so
  // the next call builds it again and reports again (ZyGLSLexception).
  std::shared_ptr<zytl::gl::ZyShaderProgram> TextureProgram();
  std::shared_ptr<zytl::gl::ZyShaderProgram> ColorProgram();
  std::shared_ptr<zytl::gl::ZyShaderProgram> ConversionProgram();

  // Draws `source` over width x height units of `clipMatrix` into
  // `destination`, attached for the pass to colour attachment 0 of the bound
  // framebuffer; what was attached there before is attached again.
  void DrawTextureToTexture(const tagKavoTexture& source, const tagKavoTexture& destination,
                            const Matrix& clipMatrix, int width, int height);
  // The same quad into whatever is bound; no state saved or restored.
  void DrawTexture(const tagKavoTexture& source, const Matrix& eyeMatrix, const Matrix& clipMatrix, int width,
                   int height);
  void FillRect(const kavo::project::KavoColor& color, const Matrix& eyeMatrix, const Matrix& clipMatrix,
                float left, float top, float width, float height);
  // Each segment is (x0, y0, x1, y1), drawn as GL_LINES.
  void FillVertices(const kavo::project::KavoColor& color, const Matrix& eyeMatrix, const Matrix& clipMatrix,
                    const std::vector<std::array<float, 4>>& segments);
  // Engine layout to After Effects layout (toAfterEffects) or back; flips
  // vertically either way.
  void ConvertTexture(const tagKavoTexture& source, const tagKavoTexture& destination, bool toAfterEffects,
                      bool linear);

  // maxValue of the conversion for a destination of `internalFormat`.
  static float ConversionMaxValue(int internalFormat);

 private:
  struct Programs;
  std::shared_ptr<zytl::gl::ZyShaderProgram> Build(std::shared_ptr<zytl::gl::ZyShaderProgram>& slot,
                                                   const std::string& vertex, const std::string& fragment);
  void PassIntoDestination(const tagKavoTexture& source, const tagKavoTexture& destination,
                           const float (&vertices)[16]);

  ShaderSources sources_;
  std::unique_ptr<Programs> programs_;
};

}  // namespace kavo::pendrel::OFX
