/*
 * Puts the reference grid into the scene and draws it. RenderWorldGrid swaps the tree's grid quads
 * for those of a view mode, and each quad carries a WorldGridMaterial that remembers its plane
 * kind. When compositing, DrawIntoComposition turns the material's lists into interleaved 8-float
 * vertices, using the clipper for axis strips turned toward the camera and EmitPolygon for planes.
 * It then binds the kind's program through SetWorldGridUniforms and blends the vertices into the
 * surface's back canvas between CompositeCanvas and BlitAndDraw. The programs live in the
 * renderer's shared WorldGridRecord and are compiled on first use.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/WorldGridMaterial.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

constexpr float kPi = 3.14159265358979f;
// Width of the axis strips, in scene units.
constexpr int32_t kAxisStripWidth = 50;
// Marks grid quads among the scene's primitives.
constexpr int32_t kGridPrimitiveID = -10;
// Camera height band counted as ground level: at y = 0.05 the floor is hidden and the X and Z
// strips are drawn; at y = 0.2 it is the other way round.
constexpr float kGroundLevel = 0.1f;

// One row per plane kind, used by SetWorldGridUniforms. For axis kinds `horizontal` is the strip
// colour and `vertical` stays zero.
struct PlaneStyle {
  Vector3 normal;
  Vector3 horizontal;  // or the axis strip's colour
  Vector3 vertical;
  int32_t useDistanceAttenuation;
};

// The kind indexes the table directly, so it must be in 0..5; SetWorldGridUniforms checks that
// before calling.
const PlaneStyle& StyleOf(int32_t kind) {
  static const PlaneStyle styles[6] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 1}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1},
      {{0, 1, 0}, {1, 0, 0}, {}, 0},        {{0, 1, 0}, {0, 1, 0}, {}, 0},        {{0, 1, 0}, {0, 0, 1}, {}, 0},
  };
  return styles[kind];
}

// Relies on the axis kinds being the consecutive values 3..5 of WorldGridPlaneKind.
bool IsAxisKind(int32_t kind) { return kind >= WorldGridPlane_XAxis && kind <= WorldGridPlane_ZAxis; }

// Every grid quad gets its own material carrying its plane kind, a white texture mode and the grid
// primitive ID.
std::shared_ptr<TriangleList> MakeGridQuad(int32_t width, int32_t height, int32_t planeKind,
                                           const Matrix4& placement) {
  auto material = std::make_shared<WorldGridMaterial>(width, height, planeKind);
  auto mode = std::make_shared<TextureEnvMode>();
  TextureEnvMode::Construct(*mode, 0, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  return CreateQuadTriangleList(nullptr, kGridPrimitiveID, Matrix4(), placement, {}, 0.0f, mode, material,
                                zytl::ZyID(), L"", L"", MaterialProperties::Create(), TriangleListType_3D,
                                TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, nullptr);
}

// Axis strips: every triangle of the lists, turned toward the camera.
int32_t EmitAxisStrips(const TriangleListVector& lists, int32_t first, int32_t last, const Matrix4& turn,
                       Renderer& renderer, std::vector<float>& out) {
  TriangleClipper clipper;
  clipper.Init(renderer.IsMultiThreaded(), 2147483647, true, true);
  // The third vector keeps the grid vertex layout; the programs do not read it.
  clipper.writeNormal = 1;
  clipper.normal = Vector3(0.0f, 0.0f, 1.0f);
  clipper.transformPositions = 1;
  // Every emitted position is moved by `turn`, which WorldGridAxisMatrix builds from the camera
  // position on each draw.
  clipper.positionMatrix = turn;
  const bool linear = renderer.Settings().PluginContextFlag();
  int32_t count = 0;
  // `first` and `last` are inclusive; DrawIntoComposition has already clamped them to the list
  // vector.
  for (int32_t i = first; i <= last; ++i) {
    const TriangleList* list = lists[static_cast<size_t>(i)].get();
    if (!list) continue;
    const std::vector<Point3>& corners = list->Geometry().PlacedCorners();
    const std::vector<Point2>& texCoords = list->Geometry().TextureCoords();
    const kavo::project::KavoColor colour =
        list->TextureMode() ? list->TextureMode()->color : kavo::project::KavoColor(1, 1, 1, 1, false);
    const TriangleClipper::Color colours[3] = {colour, colour, colour};
    // Triangles come from each run of three consecutive corners, so 4 corners give (0,1,2) and
    // (1,2,3). The loop stops at the shorter of the corner and texture-coordinate arrays.
    for (size_t j = 2; j < corners.size() && j < texCoords.size(); ++j) {
      const Point3 v[3] = {corners[j - 2], corners[j - 1], corners[j]};
      const Point2 t[3] = {texCoords[j - 2], texCoords[j - 1], texCoords[j]};
      // `count` adds up the vertices the clipper reports, and the caller checks it against the
      // floats written to `out`.
      count += clipper.EmitTriangle(linear, v, t, colours, 1.0f, 1.0f, out);
    }
  }
  return count;
}

// Draws `count` vertices from `vertices`, passing the pointer to glVertexAttribPointer with no
// buffer bound here.
void DrawGridVertices(const std::vector<float>& vertices, int32_t count) {
  struct Attribute {
    GLuint index;
    GLint components;
    size_t offset;
  };
  // Offsets are in floats and are added to the data pointer: position at 0, texture coordinate at
  // 3, third vector at 5, with a stride of 8 floats (32 bytes).
  const Attribute attributes[3] = {{kWorldGridPositionAttribute, 3, 0},
                                   {kWorldGridTexCoordAttribute, 2, 3},
                                   {kWorldGridNormalAttribute, 3, 5}};
  constexpr GLsizei stride = kWorldGridFloatsPerVertex * sizeof(float);
  int enabled = 0;
  // `enabled` counts only the arrays already switched on, so a throw from GLCheckRuntimeErrors
  // midway disables just those. The guard is never dismissed, so it also disables all three on
  // normal exit.
  zytl::ScopeExit disable([&] {
    for (int i = 0; i < enabled; ++i) glDisableVertexAttribArray(attributes[i].index);
  });
  for (const Attribute& a : attributes) {
    glEnableVertexAttribArray(a.index);
    ++enabled;
    glVertexAttribPointer(a.index, a.components, GL_FLOAT, GL_FALSE, stride, vertices.data() + a.offset);
    GLCheckRuntimeErrors();
  }
  glDrawArrays(GL_TRIANGLES, 0, count);
  GLCheckRuntimeErrors();
}

}  // namespace

const WorldGridProgram& WorldGridRecord::ProgramOfKind(int32_t planeKind) {
  // Checks the kind against the table size (6) before the table is used.
  if (planeKind < 0 || planeKind >= static_cast<int32_t>(programIndex.size()))
    throw std::logic_error("World grid: no plane kind " + std::to_string(planeKind));
  // Programs are compiled on the first request. If makePrograms throws, `programs` stays empty and
  // the next call tries again.
  if (programs.empty()) {
    if (!makePrograms) throw std::logic_error("World grid: the renderer library gave no grid programs");
    programs = makePrograms();
  }
  // Kind to program, e.g. kind 4 (Y axis) gives programIndex[4] = 1, i.e. programs[1]. Kinds 0..2
  // share programs[0].
  const int32_t index = programIndex[static_cast<size_t>(planeKind)];
  if (index < 0 || static_cast<size_t>(index) >= programs.size() || !programs[static_cast<size_t>(index)].program)
    throw std::logic_error("World grid: no program for plane kind " + std::to_string(planeKind));
  return programs[static_cast<size_t>(index)];
}

WorldGridMaterial::WorldGridMaterial(int32_t width, int32_t height, int32_t planeKind)
    : AbstractMaterial(MaterialKind_WorldGrid, width, height, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, CreateMaskDataList(),
                       MaterialEffectList{}, nullptr, 0, false, NestingChain{}),
      planeKind_(planeKind) {}

int32_t WorldGridMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                         const std::shared_ptr<Camera>&, Renderer&, int32_t, float,
                                         const LightDataMap&, RenderLookupTables&) {
  // These returns are the header's "No picture, no depth, no masks: 0".
  return 0;
}

int32_t WorldGridMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&, const std::shared_ptr<TriangleList>&,
                                       const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&, Renderer&,
                                       int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) {
  return 0;
}

int32_t WorldGridMaterial::ApplyMasks(LayerStageRecord*, Renderer&, int32_t) { return 0; }

void WorldGridMaterial::FinishContent(const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&, float,
                                      Renderer&) {}

void WorldGridMaterial::DrawIntoComposition(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<DepthMap>&,
                                            int32_t, const TriangleListVector& lists, int32_t first, int32_t last,
                                            const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>&,
                                            Renderer& renderer, int32_t quality, float, const LayerGroupRecords&,
                                            RenderLookupTables&, const RenderBufferPtr& renderBuffer,
                                            const std::shared_ptr<DepthTest>&, bool keepOverride) {
  // Returns without compositing, so nothing is written to the destination.
  if (renderer.IsCancelled() || !destination || !destination->texture) return;
  const std::shared_ptr<CanvasSurface>& surfacePtr = renderer.Surface();
  const std::shared_ptr<ShaderState>& statePtr = renderer.ShaderStateRef();
  const std::shared_ptr<BlendProgramSet>& setPtr = renderer.QuadBlendPrograms();
  const std::shared_ptr<WorldGridRecord>& record = renderer.WorldGrid();
  if (!surfacePtr || !statePtr || !setPtr || !record)
    throw std::logic_error("World grid: the renderer has no GL members");
  CanvasSurface& surface = *surfacePtr;
  ShaderState& state = *statePtr;
  const BlendProgramSet& set = *setPtr;
  if (first < 0) first = 0;
  // With an empty vector `last` becomes -1, so the `first <= last` test below skips emitting.
  if (last >= static_cast<int32_t>(lists.size())) last = static_cast<int32_t>(lists.size()) - 1;

  // A multisampled run already holds the composition in its render buffer.
  const bool multisample = static_cast<bool>(renderBuffer);
  // CompositeCanvas opens the pass and BlitAndDraw must close it. The guard closes it if anything
  // throws; on success it is dismissed and the close is done explicitly.
  surface.CompositeCanvas(blendMode_, destination, destination->width, destination->height, quality, state, set,
                          multisample, nullptr);
  zytl::ScopeExit close([&] { surface.BlitAndDraw(blendMode_, set, destination, multisample, nullptr, keepOverride); });
  if (multisample) surface.BeginMultisample(renderBuffer);

  // Without a camera there is no view to lay the grid out in.
  const bool drawn = camera && camera->Frustum() && WorldGridPlaneDrawn(planeKind_, camera->FrustumRef().Position());
  std::vector<float> vertices;
  int32_t count = 0;
  if (drawn && first <= last) {
    if (IsAxisKind(planeKind_)) {
      // Only axis strips are turned toward the camera; plane quads keep the placement
      // RenderWorldGrid gave them.
      const Matrix4 turn = WorldGridAxisMatrix(planeKind_, camera->FrustumRef().Position(),
                                               static_cast<float>(width_), static_cast<float>(height_));
      count = EmitAxisStrips(lists, first, last, turn, renderer, vertices);
    } else {
      const bool linear = renderer.Settings().PluginContextFlag();
      for (int32_t i = first; i <= last; ++i)
        if (const auto& list = lists[static_cast<size_t>(i)])
          count += list->EmitPolygon(linear, renderer.IsMultiThreaded(), false, false, true, 1.0f, 1.0f, vertices,
                                     false, false);
    }
  }
  // The back canvas takes the destination's size, and the viewport is set even when nothing is
  // drawn.
  Canvas& target = *surface.BackCanvas();
  target.SetSize(destination->width, destination->height, quality);
  glViewport(0, 0, static_cast<GLsizei>(target.PixelWidth()), static_cast<GLsizei>(target.PixelHeight()));
  GLCheckRuntimeErrors();

  // Every emitted vertex has the grid layout only when the generator gave a
  // normal; a list without one is not drawn.
  if (count > 0 && vertices.size() == static_cast<size_t>(count) * kWorldGridFloatsPerVertex &&
      !renderer.IsCancelled()) {
    // The uniforms must be set before the draw because they bind the program. The guard below
    // undoes the blending and the binding if the draw throws.
    SetWorldGridUniforms(*record, state, *camera, planeKind_);
    zytl::ScopeExit restore([&] {
      glDisable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      state.Release();
    });
    glEnable(GL_BLEND);
    // Premultiplied-alpha "over": the source is added and the destination is kept in proportion to
    // one minus the source alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    GLCheckRuntimeErrors();
    DrawGridVertices(vertices, count);
    // Dismissed before the explicit restore so that a throw from the final error check does not
    // restore twice.
    restore.Dismiss();
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    GLCheckRuntimeErrors();
    state.Release();
  }
  close.Dismiss();
  surface.BlitAndDraw(blendMode_, set, destination, multisample, nullptr, keepOverride);
  glFlush();
  GLCheckRuntimeErrors();
}

void RenderWorldGrid(const WorldGridRecord& record, Renderer&, int32_t viewMode, PrimitiveTree& tree) {
  // Removes every earlier grid list, looping until none is left, so repeated calls never stack
  // grids.
  while (tree.RemoveWorldGrid()) {
  }
  const float s = record.gridSize;
  const int32_t size = static_cast<int32_t>(std::lround(s));
  Matrix4 centre;
  // Centres each square quad on the origin, e.g. gridSize 20200 gives a translation of (-10100,
  // -10100, 0).
  centre.Translate(-s / 2.0f, -s / 2.0f, 0.0f);
  auto prepend = [&](int32_t kind, const Matrix4& placement) {
    if (auto list = MakeGridQuad(size, size, kind, placement)) tree.PrependTriangleList(list);
  };
  switch (viewMode) {
    case 0:
    case 1:
      prepend(WorldGridPlane_XY, centre);
      break;
    case 2:
    case 3: {
      Matrix4 m;
      m.RotateY(kPi / 2.0f);
      // The YZ view rotates the centred quad a quarter turn about Y; the floor views below rotate
      // it about X.
      prepend(WorldGridPlane_YZ, m * centre);
      break;
    }
    case 4:
    case 5: {
      Matrix4 m;
      m.RotateX(kPi / 2.0f);
      prepend(WorldGridPlane_Floor, m * centre);
      break;
    }
    case 6:
    case 7: {
      Matrix4 m;
      m.RotateX(kPi / 2.0f);
      if (auto floor = MakeGridQuad(size, size, WorldGridPlane_Floor, m * centre)) tree.InsertIntoLast3DNode(floor);
      for (const int32_t kind : {WorldGridPlane_YAxis, WorldGridPlane_XAxis, WorldGridPlane_ZAxis})
        if (auto strip = MakeGridQuad(kAxisStripWidth, size, kind, Matrix4())) tree.InsertIntoLast3DNode(strip);
      break;
    }
    default:
      break;
  }
}

void SetWorldGridUniforms(WorldGridRecord& record, ShaderState& state, const Camera& camera, int32_t planeKind) {
  const WorldGridProgram& program = record.ProgramOfKind(planeKind);
  state.UseProgram(program.program);
  // Locations are -1 for uniforms a program lacks, and GL ignores glUniform calls at location -1,
  // so both program kinds take the same calls.
  const auto& at = program.locations;
  const ViewFrustum& frustum = camera.FrustumRef();
  glUniformMatrix4fv(at[WorldGridUniform_ClipEyeMatrix], 1, GL_FALSE, frustum.ClipMatrix().Data());
  const Point3& eye = frustum.Position();
  glUniform3f(at[WorldGridUniform_CameraPos], eye.x, eye.y, eye.z);
  GLCheckRuntimeErrors();
  // The clip matrix and camera position are set for any kind; the style uniforms only for kinds
  // 0..5.
  if (planeKind < 0 || planeKind > WorldGridPlane_ZAxis) return;
  const PlaneStyle& style = StyleOf(planeKind);
  glUniform1i(at[WorldGridUniform_UseDistAtten], style.useDistanceAttenuation);
  glUniform3f(at[WorldGridUniform_PlaneNormal], style.normal.x, style.normal.y, style.normal.z);
  if (IsAxisKind(planeKind)) {
    glUniform3f(at[WorldGridUniform_LineColor], style.horizontal.x, style.horizontal.y, style.horizontal.z);
  } else {
    // Uniforms are given cell counts rather than spacings, e.g. 20200 / 200 = 101 major and 20200
    // / 20 = 1010 minor.
    glUniform1f(at[WorldGridUniform_MajorGridSize], record.gridSize / record.majorSpacing);
    glUniform1f(at[WorldGridUniform_MinorGridSize], record.gridSize / record.minorSpacing);
    glUniform3f(at[WorldGridUniform_HorizLineColor], style.horizontal.x, style.horizontal.y, style.horizontal.z);
    glUniform3f(at[WorldGridUniform_VertLineColor], style.vertical.x, style.vertical.y, style.vertical.z);
  }
  GLCheckRuntimeErrors();
}

bool WorldGridPlaneDrawn(int32_t planeKind, const Point3& cameraPosition) {
  // Only the camera's height matters, e.g. y = -0.05 counts as ground.
  const bool ground = std::fabs(cameraPosition.y) < kGroundLevel;
  switch (planeKind) {
    case WorldGridPlane_Floor:
      return !ground;
    case WorldGridPlane_XAxis:
    case WorldGridPlane_ZAxis:
      return ground;
    case WorldGridPlane_XY:
    case WorldGridPlane_YZ:
    case WorldGridPlane_YAxis:
      return true;
    default:
      return false;
  }
}

Matrix4 WorldGridAxisMatrix(int32_t planeKind, const Point3& cameraPosition, float width, float height) {
  // Projects the camera onto the ground plane. A camera within 1e-5 of the vertical axis falls
  // back to +Z; otherwise, e.g. (3, 5, 4), this gives d = (0.6, 0, 0.8).
  Vector3 d(cameraPosition.x, 0.0f, cameraPosition.z);
  if (std::fabs(d.x) <= 1e-5f && std::fabs(d.y) <= 1e-5f && std::fabs(d.z) <= 1e-5f) {
    d = Vector3(0.0f, 0.0f, 1.0f);
  } else {
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    d = Vector3(d.x / length, 0.0f, d.z / length);
  }
  // The rotation relates d to the fixed +Z and +X vectors. It is inverted and applied only when
  // invertible; otherwise the strip gets just the axis turn `b`.
  Matrix4 r = MakeRotationBetweenVectors(Point3(0.0f, 0.0f, 0.0f), d, Vector3(0.0f, 0.0f, 1.0f),
                                         Vector3(1.0f, 0.0f, 0.0f));
  Matrix4 b;
  // The Y strip keeps `b` as identity; the X strip is turned a quarter about Z, and the Z strip
  // about Z and then X.
  if (planeKind == WorldGridPlane_XAxis) {
    b.RotateZ(kPi / 2.0f);
  } else if (planeKind == WorldGridPlane_ZAxis) {
    b.RotateZ(kPi / 2.0f);
    b.RotateX(kPi / 2.0f);
  }
  Matrix4 m = b;
  if (Matrix4::IsInvertible(r)) {
    r.Invert();
    m = m * r;
  }
  // Centres the strip at the origin, e.g. 50 x 20200 shifts by (-25, -10100).
  m.Translate(-width / 2.0f, -height / 2.0f, 0.0f);
  return m;
}

}  // namespace kavo::lumo::lib
