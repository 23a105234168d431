#pragma once
// Scenes of the occlusion tests: layer quads that cast or receive ambient
// occlusion with an opaque kept picture, a renderer whose surface is the
// target's size, and float read-back of the position and normal targets.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace pendrel::test {

// A material of `kind` whose kept picture is uniform `alpha`, except that
// the columns left of `clearColumns` (of 16) are transparent.
inline std::shared_ptr<TestMaterial> OcclusionMaterial(int32_t kind, int w, int h, int clearColumns = 0) {
  constexpr int kSide = 16;
  auto material = std::make_shared<TestMaterial>(kind, w, h);
  std::vector<RGBA8> pixels(kSide * kSide, RGBA8{200, 200, 200, 255});
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < clearColumns; ++x) pixels[static_cast<size_t>(y * kSide + x)] = RGBA8{0, 0, 0, 0};
  }
  material->SetKeptCanvas(std::make_shared<lumo::Canvas>(MakeTextureRGBA8(pixels, kSide, kSide)));
  material->KeptCanvas()->SetSize(kSide, kSide, 2);
  return material;
}

// A w x h quad of `material` placed by `placement` (its corner at the
// origin of layer space, facing +z there).
inline std::shared_ptr<lumo::TriangleList> OcclusionList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                                         const lumo::Matrix4& placement, int w, int h, bool casts,
                                                         bool receives, const std::wstring& name,
                                                         int32_t type = lumo::TriangleListType_3D) {
  auto properties = lumo::MaterialProperties::Create();
  properties->ambientOcclusion.cast = casts;
  properties->ambientOcclusion.receive = receives;
  lumo::TriangleListOptionBytes options;
  return lumo::CreatePolygonTriangleList(nullptr, 1, 1, {0, 0}, {1, 1}, w, h, lumo::Matrix4(), placement, {}, 0.0f,
                                         Mode(1, 1.0f, 0.0f), lumo::TriangleListCallerData{}, material,
                                         kavo::project::NewObjectID(), name, name, properties, type, options,
                                         zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

inline std::vector<RGBAF> OcclusionReadFloat(const zytl::gl::ZyTexture& texture) {
  std::vector<RGBAF> texels(static_cast<size_t>(texture.width) * texture.height);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

}  // namespace pendrel::test
