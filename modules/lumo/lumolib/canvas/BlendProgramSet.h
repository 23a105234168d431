#pragma once
// The renderer's programs that blend a picture onto a destination, by
// program group and blend mode. Made by the renderer library; the canvas
// surface asks whether a mode draws in place, the layer draws hand it their
// vertex lists.
#include <cstdint>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/geometry/TriangleListRecords.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"

namespace kavo::lumo::lib {

class Canvas;
class DepthTest;
class LightDataMap;
class Renderer;
class RenderLookupTables;
struct Fog;
struct MaterialProperties;

// First and last light index of a lit draw; (0, -1) is no light.
using LightRange = std::pair<int32_t, int32_t>;

// A width and a height in pixels.
struct BlendDrawSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct LitDrawRequest;

class BlendProgramSet {
 public:
  virtual ~BlendProgramSet() = default;

  // True: the mode draws straight into the destination with GL blending (a
  // mask on unit 1). False: its program reads the destination from unit 1
  // (a mask on unit 2) and writes a separate target. A group or mode the set
  // does not have throws std::out_of_range.
  virtual bool IsInPlace(int32_t group, int32_t blendMode) const = 0;
  // How many lights the lit program of `lightClass` (0..6) and `blendMode`
  // takes. Unless a set says otherwise, the class's own upper bound: 0, 1,
  // 2, 4, 8, 12, then any number.
  virtual int32_t SelectLitProgram(int32_t lightClass, int32_t /*blendMode*/) const {
    constexpr int32_t kCapacity[] = {0, 1, 2, 4, 8, 12};
    return lightClass >= 0 && lightClass < 6 ? kCapacity[lightClass] : INT32_MAX;
  }

  // Draws `vertexCount` vertices of the layer emitters (10 floats each:
  // position 2, texture coordinate 2, texture-mode pair 2, colour 4) with
  // `primitiveMode` into the attached target, inside a blend bracket of
  // `blendMode`: the source on unit 0, a destination-reading mode's
  // destination on unit 1. The sizes say which part of each texture holds
  // its picture. Ends with blending off, blend function (GL_ONE, GL_ONE), no
  // program and unit 0 active.
  virtual void DrawFlat(Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                        const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices,
                        int32_t vertexCount, uint32_t primitiveMode, BlendDrawSize sourcePixels,
                        BlendDrawSize sourceTexture, BlendDrawSize destinationPixels,
                        BlendDrawSize destinationTexture, int32_t blendMode, bool multisample) const = 0;

  // Draws `vertexCount` vertices of (x, y, r, g, b, a), all of one
  // premultiplied colour, with `primitiveMode` into the attached target as
  // DrawFlat would draw a picture of that colour with `blendMode`, in
  // place, through the renderer's flat-colour program. False, drawing
  // nothing, when the set has no such draw for the mode: the caller takes
  // the picture's way. Ends as DrawFlat.
  // Whether DrawFlatColour draws `blendMode`.
  virtual bool DrawsFlatColour(int32_t /*blendMode*/) const { return false; }
  virtual bool DrawFlatColour(Renderer& /*renderer*/, const zytl::matl::ZyMatrix<4, 4, float>& /*projection*/,
                              const float* /*vertices*/, int32_t /*vertexCount*/, uint32_t /*primitiveMode*/,
                              const float (&/*colour*/)[4], int32_t /*blendMode*/) const {
    return false;
  }

  // Splits `lightCount` lights into passes of `perPass` (taken as 1 when
  // below 1): ranges 0..P-1 for the extra passes, range P for the main draw.
  // Returns P; `ranges` gets P + 1 ranges (none without lights).
  virtual int32_t SplitLightPasses(int32_t lightCount, int32_t perPass, std::vector<LightRange>& ranges) const;
  // Draws a lit vertex list inside an open blend bracket, as DrawFlat does
  // with a flat one. Sets without lit programs refuse (std::logic_error).
  virtual void DrawLit(const LitDrawRequest& request) const;
};

// What a lit draw hands the lit program, in this order. The vertices are
// the lit emitters' (three-component positions, texture coordinates, then
// the normal, texture-mode and material blocks as the emitter wrote them:
// the floats per vertex are the list's size over the vertex count).
struct LitDrawRequest {
  Renderer* renderer = nullptr;
  const LightDataMap* groupRecord = nullptr;
  LightRange lightRange{0, -1};
  RenderLookupTables* lookup = nullptr;
  // The accumulation of the extra light passes; may be empty.
  std::shared_ptr<Canvas> mask;
  zytl::matl::ZyMatrix<4, 4, float> projection;
  zytl::matl::ZyMatrix<4, 4, float> view;
  std::wstring listKey;
  const std::vector<float>* vertices = nullptr;
  int32_t vertexCount = 0;
  uint32_t primitiveMode = 4;  // GL_TRIANGLES
  BlendDrawSize sourcePixels;
  BlendDrawSize sourceTexture;
  BlendDrawSize destinationPixels;
  BlendDrawSize destinationTexture;
  int32_t blendMode = 0;
  bool multisample = false;
  const Fog* fog = nullptr;
  TriangleListOptionBytes options;
  DepthTest* depthTest = nullptr;
  const MaterialProperties* material = nullptr;
  uint8_t descriptionFlag = 0;
  // The shadow maps that fall on the list (those of `listKey`), by light ID
  // text; empty when it takes no shadows.
  AlphaShadowMapTable shadowMaps;
};

// The group the canvas surface's blend brackets ask about.
constexpr int32_t kBlendProgramGroupQuads = 1;

// The passes' draw into a cleared target: premultiplied over.
constexpr int32_t kBlendIntoClearedTarget = 20;
// The motion-blur samples' draw into a cleared target: colour and alpha
// add, each sample coming at its share of the layer, so that the target
// holds their average. Draws in place.
constexpr int32_t kBlendAccumulateSamples = 21;

// Floats per vertex of a DrawFlat list.
constexpr int32_t kLayerVertexFloats = 10;

}  // namespace kavo::lumo::lib
