// Placing the motion-blur quads of a list for the cameras of the samples,
// and finding the samples that add nothing.
#include <cmath>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

namespace {

// The inverse of `m`, or `m` itself when it has none.
Matrix4 InverseOrSelf(const Matrix4& m) {
  // A matrix that cannot be inverted is returned unchanged, so callers always get a matrix to
  // multiply by.
  if (!Matrix4::IsInvertible(m)) return m;
  Matrix4 inverse = m;
  inverse.Invert();
  return inverse;
}

float VertexDistanceSquared(const Point3& a, const Point3& b) {
  const Vector3 d = a - b;
  return vec::Dot(d, d);
}

}  // namespace

// Returns null for an index out of range, a null sample, a null camera or a camera without a
// frustum. A non-null result therefore always has a frustum.
const Camera* TriangleList::SampleCamera(const MotionBlurSampleList& samples, size_t index) {
  if (index >= samples.size() || !samples[index]) return nullptr;
  const Camera* camera = samples[index]->camera.get();
  return camera && camera->Frustum() ? camera : nullptr;
}

// The index is clamped to the last matrix. With 3 matrices, index 7 reads matrices[2]. With none,
// the single placement matrix is used.
const Matrix4& TriangleList::PlacementOf(size_t index) const {
  const auto& matrices = geometry_.SamplePlacementMatrices();
  if (matrices.empty()) return geometry_.PlacementMatrix();
  return matrices[std::min(index, matrices.size() - 1)];
}

// Slots are valid only when there are four positions per skip flag. Otherwise the result is 0, and
// every caller then does nothing.
size_t TriangleList::SlotCount() const {
  const size_t n = skipFlags_.size();
  return vertexPositions_.size() == n * 4 ? n : 0;
}

// Width and height are truncated toward zero, so 99.7 becomes 99. The corner order matches
// QuadTexCoords.
void TriangleList::GeneratorRectangle(Point3 (&corners)[4]) const {
  const auto& generator = geometry_.Generator();
  const float w = generator ? std::trunc(generator->Width()) : 0.0f;
  const float h = generator ? std::trunc(generator->Height()) : 0.0f;
  corners[0] = {0.0f, 0.0f, 0.0f};
  corners[1] = {w, 0.0f, 0.0f};
  corners[2] = {0.0f, h, 0.0f};
  corners[3] = {w, h, 0.0f};
}

// A list of kind 0 that has a material takes the material's quad corners. Every other list takes
// the generator rectangle.
void TriangleList::BaseCorners(Point3 (&corners)[4]) const {
  if (kind_ == 0 && material_) {
    const QuadCornerList quad = material_->QuadCorners();
    for (int i = 0; i < 4; ++i) corners[i] = quad[i];
    return;
  }
  GeneratorRectangle(corners);
}

// Gives a default matrix when the list is not 3D or the sample has no usable camera.
Matrix4 TriangleList::SampleViewMatrix(const MotionBlurSampleList& samples, size_t index) const {
  const Camera* camera = Is3D() ? SampleCamera(samples, index) : nullptr;
  return camera ? camera->ViewMatrix() : Matrix4();
}

// Uses sample `sampleIndex`'s camera on pass kind 1 and sample 0's camera otherwise. Flat lists,
// and lists without that camera, get the placement alone. Otherwise the placed corners give a
// centre, a normal from edges 0→1 and 0→2, and a tangent along 0→2. The orientation matrix built
// from these is applied after the placement.
Matrix4 TriangleList::QuadTextureMatrix(int32_t passKind, const MotionBlurSampleList& samples, size_t sampleIndex,
                                        size_t quadIndex, const Point3 (&corners)[4]) const {
  const Matrix4& placement = PlacementOf(quadIndex);
  const Camera* camera = SampleCamera(samples, passKind == 1 ? sampleIndex : 0);
  if (type_ == TriangleListType_Flat || !camera) return placement;

  Point3 p[4];
  for (int i = 0; i < 4; ++i) p[i] = placement.TransformPoint(corners[i]);
  // For example, placed corners (0,0,0), (2,0,0), (0,2,0) and (2,2,0) give centre (1,1,0), normal
  // (0,0,1) and tangent (0,1,0).
  const Point3 centre{(p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f,
                      (p[0].z + p[1].z + p[2].z + p[3].z) * 0.25f};
  const Vector3 normal = vec::Normalised(vec::Cross(p[1] - p[0], p[2] - p[0]));
  const Vector3 tangent = vec::Normalised(p[2] - p[0]);
  return MakeQuadOrientationMatrix(camera->FrustumRef(), orientationUpMode_, orientationKind_, centre, normal,
                                   tangent, geometry_.RotationAngle(), passKind) *
         placement;
}

// Fills the four positions of every slot from the base corners. It does nothing unless there is
// one slot per placement matrix.
void TriangleList::UpdateVertices(int32_t passKind, const std::shared_ptr<Camera>& camera,
                                  const MotionBlurSampleList& samples) {
  Point3 base[4];
  BaseCorners(base);
  const size_t count = geometry_.SamplePlacementMatrices().size();
  // The slots exist only with the motion-blur byte.
  if (count == 0 || SlotCount() != count) return;

  // Per-sample correction needs pass kind 1, a camera with a frustum and exactly one sample per
  // slot. Each sample camera's view is then followed by the inverse of the main camera's view.
  const bool perSample = passKind == 1 && camera && camera->Frustum() && samples.size() == count;
  Matrix4 back;
  bool correct = false;
  if (perSample) {
    back = InverseOrSelf(camera->ViewMatrix());
    // Correction also needs a 3D list and a usable camera on sample 0. Samples without a camera of
    // their own keep the uncorrected matrix.
    correct = Is3D() && SampleCamera(samples, 0);
  }
  // n runs from count - 1 down to 0, so slot 0 holds the last sample and slot count - 1 holds
  // sample 0.
  for (size_t n = count; n-- > 0;) {
    const size_t slot = count - 1 - n;
    Matrix4 m = QuadTextureMatrix(passKind, samples, n, n, base);
    const Camera* sampleCamera = correct ? SampleCamera(samples, n) : nullptr;
    if (sampleCamera) m = back * sampleCamera->ViewMatrix() * m;
    for (int i = 0; i < 4; ++i) vertexPositions_[slot * 4 + i] = m.TransformPoint(base[i]);
  }
}

// Returns one matrix per sample, or none when there are no samples or no placement matrices.
// Corners always come from the generator rectangle. Quad index i is used only with
// `perSampleQuad`, and index 0 otherwise. A sample without a camera takes its orientation camera
// from the quad index instead of from i.
std::vector<Matrix4> TriangleList::MaskQuadMatricesPerSample(int32_t passKind, const std::shared_ptr<Camera>& camera,
                                                             const MotionBlurSampleList& samples,
                                                             bool perSampleCamera, bool perSampleQuad) const {
  std::vector<Matrix4> matrices;
  if (samples.empty() || geometry_.SamplePlacementMatrices().empty()) return matrices;
  Matrix4 back;
  // Without a usable main camera, `back` stays a default matrix.
  if (perSampleCamera && camera && camera->Frustum()) back = InverseOrSelf(camera->ViewMatrix());
  Point3 corners[4];
  GeneratorRectangle(corners);
  matrices.reserve(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t quad = perSampleQuad ? i : 0;
    const Camera* sampleCamera = perSampleCamera ? SampleCamera(samples, i) : nullptr;
    if (sampleCamera)
      matrices.push_back(back * sampleCamera->ViewMatrix() * QuadTextureMatrix(passKind, samples, i, quad, corners));
    else
      matrices.push_back(QuadTextureMatrix(passKind, samples, quad, quad, corners));
  }
  return matrices;
}

void TriangleList::UpdateMaskQuadsPerSample(int32_t passKind, const std::shared_ptr<Camera>& camera,
                                            const MotionBlurSampleList& samples, bool perSampleCamera,
                                            bool perSampleQuad) {
  if (!material_) return;
  const std::vector<Matrix4> matrices =
      MaskQuadMatricesPerSample(passKind, camera, samples, perSampleCamera, perSampleQuad);
  // An empty matrix list leaves the material's mask quads as they were.
  if (!matrices.empty()) material_->UpdateMaskQuads(matrices);
}

// Resets every flag, always keeps slot 0, and returns the number of kept slots. Each later slot is
// compared with the last kept slot, not with its neighbour, so slow drift adds up. Example: corner
// 0 at x = 0, 0.3, 0.6, 0.7 skips slot 1 (0.09), keeps slot 2 (0.36) as the new reference, and
// skips slot 3 (0.01), returning 2.
int TriangleList::MarkDegenerateQuads() {
  const size_t count = SlotCount();
  if (count == 0) return 0;
  std::fill(skipFlags_.begin(), skipFlags_.end(), 0);
  size_t reference = 0;
  int kept = 1;
  for (size_t k = 1; k < count; ++k) {
    bool moved = false;
    // The fourth corner follows from the other three on a planar quad.
    for (int i = 0; i < 3 && !moved; ++i)
      moved = VertexDistanceSquared(vertexPositions_[k * 4 + i], vertexPositions_[reference * 4 + i]) > 0.25f;
    if (moved) {
      reference = k;
      ++kept;
    } else {
      skipFlags_[k] = 1;
    }
  }
  return kept;
}

}  // namespace kavo::lumo::lib
