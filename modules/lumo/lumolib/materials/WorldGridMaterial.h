#pragma once
// The reference grid of the application's 3D views: quads of the scene whose
// material draws grid lines with the grid programs instead of a picture. A
// square grid lies in the plane the view looks at; perspective views get a
// floor grid and coloured axis strips that turn about the vertical to face
// the camera.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class PrimitiveTree;
class ShaderState;

enum WorldGridPlaneKind : int32_t {
  WorldGridPlane_Floor = 0,  // XZ
  WorldGridPlane_XY = 1,
  WorldGridPlane_YZ = 2,
  WorldGridPlane_XAxis = 3,
  WorldGridPlane_YAxis = 4,
  WorldGridPlane_ZAxis = 5,
};

// Uniform slots of a grid program, in the order of the record's locations.
enum WorldGridUniform : int32_t {
  WorldGridUniform_ClipEyeMatrix = 0,
  WorldGridUniform_CameraPos,
  WorldGridUniform_UseDistAtten,
  WorldGridUniform_PlaneNormal,
  WorldGridUniform_MajorGridSize,
  WorldGridUniform_MinorGridSize,
  WorldGridUniform_HorizLineColor,
  WorldGridUniform_VertLineColor,
  WorldGridUniform_LineColor,
  WorldGridUniform_Count,
};

struct WorldGridProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  // -1 for a uniform the program does not have.
  std::array<int32_t, WorldGridUniform_Count> locations{};
};

// Attribute numbers of the grid vertex (8 floats: position, texture
// coordinate, a third vector), bound before linking.
constexpr uint32_t kWorldGridPositionAttribute = 0;
constexpr uint32_t kWorldGridTexCoordAttribute = 8;
constexpr uint32_t kWorldGridNormalAttribute = 2;
constexpr int32_t kWorldGridFloatsPerVertex = 8;

// What the renderer library gives the renderer for the grid: its sizes and
// the programs, compiled by `makePrograms` on first use in the GL context
// current then.
struct WorldGridRecord {
  // Edge of every grid quad, in scene units.
  float gridSize = 20200.0f;
  float majorSpacing = 200.0f;
  float minorSpacing = 20.0f;
  // Program of each plane kind.
  std::array<int32_t, 6> programIndex{0, 0, 0, 1, 1, 1};
  std::vector<WorldGridProgram> programs;
  std::function<std::vector<WorldGridProgram>()> makePrograms;

  // The program of `planeKind`, compiled when none is yet. std::logic_error
  // without a maker or for a kind outside 0..5; compile and link failures
  // throw ZyGLSLexception with nothing kept.
  const WorldGridProgram& ProgramOfKind(int32_t planeKind);
};

class WorldGridMaterial : public AbstractMaterial {
 public:
  // Kind 11, scale 1, an empty mask list, no effects.
  WorldGridMaterial(int32_t width, int32_t height, int32_t planeKind);

  int32_t PlaneKind() const { return planeKind_; }

  // Draws the grid lines of lists first..last into the composition picture
  // `destination` with additive-over blending; the result is in the
  // surface's back canvas. Texture parameters are left alone.
  void DrawIntoComposition(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<DepthMap>& depthMap,
                           int32_t groupIndex, const TriangleListVector& lists, int32_t first, int32_t last,
                           const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                           Renderer& renderer, int32_t quality, float pixelAspect,
                           const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                           const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                           bool keepOverride) override;
  // No picture, no depth, no masks: 0.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;
  int32_t ApplyMasks(LayerStageRecord* stage, Renderer& renderer, int32_t quality) override;
  void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                     float pixelAspect, Renderer& renderer) override;

 private:
  int32_t planeKind_;
};

// Replaces the grid lists of `tree` by those of `viewMode`: the plane the
// view looks along for modes 0 to 5, the floor and the three axis strips for
// the perspective modes 6 and 7, nothing for any other mode.
void RenderWorldGrid(const WorldGridRecord& record, Renderer& renderer, int32_t viewMode, PrimitiveTree& tree);

// Makes the program of `planeKind` current through `state` with the
// camera's clip matrix and position and the plane kind's normal, line
// colours and cell counts.
void SetWorldGridUniforms(WorldGridRecord& record, ShaderState& state, const Camera& camera, int32_t planeKind);

// Whether a grid plane of `planeKind` is drawn for a camera at `position`:
// the floor only away from ground level (|y| >= 0.1), the X and Z strips
// only at it, the others always.
bool WorldGridPlaneDrawn(int32_t planeKind, const Point3& cameraPosition);

// What turns an axis strip of width x height (made at the origin, in the XY
// plane) about the vertical toward a camera at `position`, then lays it
// along its axis.
Matrix4 WorldGridAxisMatrix(int32_t planeKind, const Point3& cameraPosition, float width, float height);

}  // namespace kavo::lumo::lib
