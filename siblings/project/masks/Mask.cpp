/*
 * Creates masks with default placement and look properties, copies them with their own path and
 * property manager, and builds the placement matrix, or its inverse, from the position, rotation
 * and scale values at a given time.
 */
#include "siblings/project/masks/Mask.h"

#include <cmath>

#include <QCoreApplication>

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

namespace {
void CreateMaskProperties(PropertyManager& p) {
  p.CreateProperty("position", Point2D(0.0f, 0.0f));
  p.CreateProperty("rotation", 0.0f);
  p.CreateProperty("scale", Vector2D(1.0f, 1.0f));
  p.CreateProperty("opacity", 100.0f, PropertyValueRange(0.0f, 100.0f));
  p.CreateProperty("feather", 0.0f);
  p.CreateProperty("expansion", 0.0f);
  p.CreateProperty("roundness", 0.0f);
}
}  // namespace

// A null path becomes an empty MotionPath so Path() is never empty; each construction takes a new
// object ID.
Mask::Mask(std::shared_ptr<MotionPath> path, std::wstring name)
    : id_(NewObjectID()),
      name_(std::move(name)),
      path_(path ? std::move(path) : std::make_shared<MotionPath>()),
      properties_(std::make_shared<PropertyManager>()) {
  CreateMaskProperties(*properties_);
}

Mask::Mask(const Mask& other)
    : id_(other.id_),
      name_(other.name_),
      path_(std::make_shared<MotionPath>(*other.path_)),
      visible_(other.visible_),
      inverted_(other.inverted_),
      blendMode_(other.blendMode_),
      featherMode_(other.featherMode_),
      properties_(other.properties_->Copy()) {}

zytl::matl::ZyMatrix<4, 4, float> Mask::TransformationAtTime(int time, bool inverse) const {
  const auto position = boost::get<Point2D>(properties_->ValueAtTime("position", false, time));
  const float degrees = boost::get<float>(properties_->ValueAtTime("rotation", false, time));
  const auto scale = boost::get<Vector2D>(properties_->ValueAtTime("scale", false, time));
  // Half the angle in radians, for a z-axis quaternion: 90 degrees gives π/4, so (cos π/4, 0, 0,
  // sin π/4) turns by 90 degrees.
  const float half = static_cast<float>(degrees * M_PI / 360.0);
  zytl::matl::ZyMatrix<4, 4, float> m;
  if (!inverse) {
    m.Translate(position.x, position.y, 0.0f);
    m.RotateByQuaternion(std::cos(half), 0.0f, 0.0f, std::sin(half));
    m.Scale(scale.x, scale.y, 1.0f);
    return m;
  }
  // A zero scale has no inverse, so the still untouched matrix is returned.
  if (scale.x == 0.0f || scale.y == 0.0f) return m;
  m.Scale(1.0f / scale.x, 1.0f / scale.y, 1.0f);
  // The inverse takes the steps in reverse order, with reciprocal scale and negated sine.
  m.RotateByQuaternion(std::cos(half), 0.0f, 0.0f, -std::sin(half));
  m.Translate(-position.x, -position.y, 0.0f);
  return m;
}

QString Mask::tr(const char* sourceText, const char* disambiguation, int n) {
  return QCoreApplication::translate("Mask", sourceText, disambiguation, n);
}

}  // namespace kavo::project
