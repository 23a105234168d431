#pragma once
// Scenes of the shadow-map cache tests: a composition that offers its
// primitive tree to the shadow passes, layer quads that cast or receive,
// casters whose pictures are kept, and light records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace pendrel::test {

// The layer renders of the caster passes never read the tables.
inline lumo::RenderLookupTables& ShadowSceneLookupTables() {
  alignas(std::max_align_t) static unsigned char unread[64] = {};
  return *reinterpret_cast<lumo::RenderLookupTables*>(unread);
}

// A composition whose tree holds `lists` in layer order.
class ShadowSceneComposition : public TestMaterial, public lumo::ShadowSceneSource {
 public:
  explicit ShadowSceneComposition(const std::vector<std::shared_ptr<lumo::TriangleList>>& lists)
      : TestMaterial(lumo::MaterialKind_Composition, 200, 200) {
    for (const auto& list : lists) tree_->AddTriangleList(list, 0);
    tree_->InsertAll();
    tree_->FinishBuild();
  }
  std::shared_ptr<lumo::PrimitiveTree> ShadowScene() override { return tree_; }
  lumo::RenderLookupTables& ShadowLookupTables() override { return ShadowSceneLookupTables(); }

 private:
  std::shared_ptr<lumo::PrimitiveTree> tree_ = std::make_shared<lumo::PrimitiveTree>();
};

struct ShadowSceneQuad {
  float x = -100, y = -100, w = 200, h = 200, z = 0;
};

// A w x h quad at (x, y, z) facing +z.
inline std::shared_ptr<lumo::TriangleList> ShadowSceneList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                                           const ShadowSceneQuad& q, bool casts, bool receives,
                                                           const std::wstring& name,
                                                           int32_t type = lumo::TriangleListType_3D) {
  auto properties = lumo::MaterialProperties::Create();
  properties->castShadows = casts;
  properties->receiveShadows = receives;
  lumo::TriangleListOptionBytes options;
  return lumo::CreatePolygonTriangleList(
      nullptr, 1, 1, {0, 0}, {1, 1}, static_cast<int32_t>(q.w), static_cast<int32_t>(q.h), lumo::Matrix4(),
      Translation(q.x, q.y, q.z), {}, 0.0f, Mode(1, 1.0f, 0.0f), lumo::TriangleListCallerData{}, material,
      kavo::project::NewObjectID(), name, name, properties, type, options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

// A w x h caster material whose kept picture is uniform `alpha`
// (premultiplied), large enough that the filtered rim of its texture stays
// within a map texel.
inline std::shared_ptr<TestMaterial> ShadowSceneCaster(uint8_t alpha, int w, int h) {
  constexpr int kPicture = 64;
  auto material = std::make_shared<TestMaterial>(lumo::MaterialKind_Image, w, h);
  std::vector<RGBA8> pixels(kPicture * kPicture, RGBA8{alpha, alpha, alpha, alpha});
  material->SetKeptCanvas(std::make_shared<lumo::Canvas>(MakeTextureRGBA8(pixels, kPicture, kPicture)));
  material->KeptCanvas()->SetSize(kPicture, kPicture, 2);
  return material;
}

// A visible light at `position` looking at the origin that casts shadows
// of opacity 0.75.
inline std::shared_ptr<lumo::LightData> ShadowSceneLight(int32_t kind, const lumo::Point3& position, float halfAngle,
                                                         float diffusion) {
  auto light = std::make_shared<lumo::LightData>();
  light->id = kavo::project::NewObjectID();
  light->visible = true;
  light->kind = kind;
  light->matrix = LookAtEye(position, {0, 0, 0});
  light->castShadows = true;
  light->spotHalfAngle = halfAngle;
  light->shadowDiffusion = diffusion;
  light->shadowOpacity = 0.75f;
  return light;
}

}  // namespace pendrel::test
