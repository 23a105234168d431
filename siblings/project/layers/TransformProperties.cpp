/*
 * Creates the transform properties of 3D layers and of clips, and turns their values at a time
 * into a matrix. Each angle, in degrees, becomes a quaternion turn about one axis. The layer
 * matrix chains position, orientation, rotations, scale and anchor; the clip matrix uses the 2D
 * subset with only a Z turn.
 */
#include "siblings/project/layers/TransformProperties.h"

#include <cmath>

namespace kavo::project {

void CreateLayerTransformProperties(PropertyManager& p) {
  p.CreateProperty("position", Point3D(0.0f, 0.0f, 0.0f));
  p.CreateProperty("anchorPoint", Point3D(0.0f, 0.0f, 0.0f));
  p.CreateProperty("scale", Scale3D(1.0, 1.0, 1.0));
  p.CreateProperty("orientation", Orientation3D(0.0f, 0.0f, 0.0f));
  p.CreateProperty("rotationX", 0.0f, PropertyValueRange(PropertyValueRange::Min::Degrees(), PropertyValueRange::Max::Degrees()));
  p.CreateProperty("rotationY", 0.0f, PropertyValueRange(PropertyValueRange::Min::Degrees(), PropertyValueRange::Max::Degrees()));
  p.CreateProperty("rotationZ", 0.0f, PropertyValueRange(PropertyValueRange::Min::Degrees(), PropertyValueRange::Max::Degrees()));
  p.CreateProperty("opacity", 100.0f, PropertyValueRange(0.0f, 100.0f));
}

Matrix4 AxisRotation(int axis, float degrees) {
  // This is half the angle in radians, as the quaternion needs: 90 degrees gives π/4, so c = s ≈
  // 0.7071 on the chosen axis (0 is X, 1 is Y, 2 is Z).
  const double half = degrees * M_PI / 360.0;
  const float c = static_cast<float>(std::cos(half));
  const float s = static_cast<float>(std::sin(half));
  Matrix4 m;
  m.RotateByQuaternion(c, axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f);
  return m;
}

Matrix4 LayerTransformationAtTime(const PropertyManager& p, int time) {
  // boost::get throws boost::bad_get when a value is not of the requested type. The manager must
  // therefore hold the properties CreateLayerTransformProperties makes; the clip set's Point2D
  // position fails here.
  const auto position = boost::get<Point3D>(p.ValueAtTime("position", false, time));
  const auto anchor = boost::get<Point3D>(p.ValueAtTime("anchorPoint", false, time));
  const auto scale = boost::get<Scale3D>(p.ValueAtTime("scale", false, time));
  const auto orientation = boost::get<Orientation3D>(p.ValueAtTime("orientation", false, time));
  Matrix4 m;
  m.Translate(position.x, position.y, position.z);
  // The orientation turns come before the rotation properties, each in X, Y, Z order, so
  // reordering these lines changes the result of combined turns.
  m *= AxisRotation(0, orientation.x);
  m *= AxisRotation(1, orientation.y);
  m *= AxisRotation(2, orientation.z);
  m *= AxisRotation(0, boost::get<float>(p.ValueAtTime("rotationX", false, time)));
  m *= AxisRotation(1, boost::get<float>(p.ValueAtTime("rotationY", false, time)));
  m *= AxisRotation(2, boost::get<float>(p.ValueAtTime("rotationZ", false, time)));
  m.Scale(static_cast<float>(scale.x), static_cast<float>(scale.y), static_cast<float>(scale.z));
  // The anchor offset comes last. With anchor (50, 50, 0), position (100, 100, 0), unit scale and
  // no turns, the anchor point lands on (100, 100, 0).
  m.Translate(-anchor.x, -anchor.y, -anchor.z);
  return m;
}

void CreateClipTransformProperties(PropertyManager& p) {
  p.CreateProperty("position", Point2D(0.0f, 0.0f));
  p.CreateProperty("anchorPoint", Point2D(0.0f, 0.0f));
  p.CreateProperty("scale", Scale3D(1.0, 1.0, 1.0));
  p.CreateProperty("rotationZ", 0.0f, PropertyValueRange(PropertyValueRange::Min::Degrees(), PropertyValueRange::Max::Degrees()));
  p.CreateProperty("opacity", 100.0f, PropertyValueRange(0.0f, 100.0f));
}

Matrix4 ClipTransformationAtTime(const PropertyManager& p, int time) {
  const auto position = boost::get<Point2D>(p.ValueAtTime("position", false, time));
  const auto anchor = boost::get<Point2D>(p.ValueAtTime("anchorPoint", false, time));
  // Scale keeps all three components, although the clip's position and anchor are 2D.
  const auto scale = boost::get<Scale3D>(p.ValueAtTime("scale", false, time));
  Matrix4 m;
  m.Translate(position.x, position.y, 0.0f);
  m *= AxisRotation(2, boost::get<float>(p.ValueAtTime("rotationZ", false, time)));
  m.Scale(static_cast<float>(scale.x), static_cast<float>(scale.y), static_cast<float>(scale.z));
  m.Translate(-anchor.x, -anchor.y, 0.0f);
  return m;
}

}  // namespace kavo::project
