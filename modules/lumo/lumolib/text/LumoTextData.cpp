/*
 * Builds the unlit text program lazily and draws a text box's unlit text. A built geometry is
 * drawn from its prepared meshes through the glyph geometry draw. Otherwise the font draws its
 * live glyph layout. Before either draw, the mode uniform tells the program which kind of input it
 * gets.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/text/LumoTextData.h"

#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/GlyphGeometryDraw.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"
#include "siblings/project/text/TextBox.h"

namespace kavo::lumo {

const TextProgram& LumoTextData::UnlitProgram() {
  // The maker runs only while the program is empty, so a compile that returned an empty program is
  // tried again on the next call. With no maker, unlit_ stays default-constructed and that empty
  // program is returned.
  if (!unlit_.program && unlitMaker_) unlit_ = unlitMaker_();
  return unlit_;
}

void LumoTextData::DrawTextBoxGlyphs(bool linearColour, const lib::TextBoxGeometry& geometry,
                                     const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& streamBuffer,
                                     std::shared_ptr<void> keepAlive,
                                     const zytl::matl::ZyMatrix<4, 4, float>& viewMatrix, int32_t modeLocation,
                                     int32_t normalLocation, int32_t modelLocation, int32_t colourLocation,
                                     const zytl::matl::ZyMatrix<4, 4, float>& modelMatrix,
                                     const std::shared_ptr<project::TextBox>& box,
                                     const std::vector<std::weak_ptr<project::EffectInstance>>& behaviours,
                                     float opacity) {
  // The mode is an int uniform in every text program.
  if (geometry.built) {
    // Mode 0 selects the mesh path in the program; a location of -1 means the program has no such
    // uniform, and the GL error check is skipped with it.
    if (modeLocation != -1) {
      glUniform1i(modeLocation, 0);
      zytl::gl::GLCheckRuntimeErrors();
    }
    lib::DrawGlyphGeometry(linearColour, geometry, viewMatrix, normalLocation, modelLocation, colourLocation,
                           modelMatrix, opacity);
    return;
  }
  if (modeLocation != -1) {
    glUniform1i(modeLocation, 1);
    zytl::gl::GLCheckRuntimeErrors();
  }
  // The mode is already set to 1 here, so a missing box or font leaves the program in glyph mode
  // with nothing drawn.
  if (!box || !font_) return;
  zytl::matl::ZyMatrix<4, 4, float> boxMatrix;
  // Frame-mode box text is moved to the box's min corner; in any other mode boxMatrix stays as
  // default-constructed.
  if (box->Mode() == project::TextBoxFrame) boxMatrix.Translate(box->MinX(), box->MinY(), 0.0f);
  font_->DrawTextBoxLayout(linearColour, streamBuffer, keepAlive, viewMatrix, normalLocation, modelLocation,
                           colourLocation, 0, 0, boxMatrix, modelMatrix, box, behaviours, opacity, 0, 0);
}

}  // namespace kavo::lumo
