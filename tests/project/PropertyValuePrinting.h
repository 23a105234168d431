/*
 * Teaches GoogleTest to print a PropertyValue or a PropertyValueRange in a failed assertion.
 * PrintTo is found by argument-dependent lookup in this namespace and hands the value to a
 * boost::static_visitor, which writes the alternative's name and contents. A range prints as its
 * minimum and maximum in brackets.
 */
#pragma once
// Readable failure messages for property values in tests.
#include <ostream>

#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/values/PropertyValueRange.h"

namespace kavo::project {

// boost::apply_visitor needs an overload for every alternative of the variant, so adding a kind to
// PropertyValue means adding an operator here.
struct PropertyValuePrinter : boost::static_visitor<void> {
  explicit PropertyValuePrinter(std::ostream* os) : os(os) {}
  void operator()(int v) const { *os << "int " << v; }
  void operator()(unsigned v) const { *os << "unsigned " << v; }
  void operator()(float v) const { *os << "float " << v; }
  void operator()(double v) const { *os << "double " << v; }
  // Prints 1 or 0, since no boolalpha is set on the stream.
  void operator()(bool v) const { *os << "bool " << v; }
  void operator()(const Scale3D& v) const { *os << "Scale3D(" << v.x << ", " << v.y << ", " << v.z << ")"; }
  void operator()(const Orientation3D& v) const {
    *os << "Orientation3D(" << v.x << ", " << v.y << ", " << v.z << ")";
  }
  // Channels are printed in the color's own stored space, so a linear and an sRGB color with the
  // same numbers print alike except for the linear tag.
  void operator()(const KavoColor& v) const {
    *os << "KavoColor(" << v.R(v.IsLinear()) << ", " << v.G(v.IsLinear()) << ", " << v.B(v.IsLinear()) << ", "
        << v.A() << (v.IsLinear() ? ", linear)" : ")");
  }
  void operator()(const Point2D& v) const { *os << "Point2D(" << v.x << ", " << v.y << ")"; }
  void operator()(const Point3D& v) const { *os << "Point3D(" << v.x << ", " << v.y << ", " << v.z << ")"; }
  void operator()(const Vector2D& v) const { *os << "Vector2D(" << v.x << ", " << v.y << ")"; }
  void operator()(const Vector3D& v) const { *os << "Vector3D(" << v.x << ", " << v.y << ", " << v.z << ")"; }
  void operator()(const zytl::ZyID& v) const { *os << "ZyID " << v.ToString(); }
  void operator()(const Matrix4& v) const {
    *os << "Matrix(";
    // Writes a separator before every element but the first.
    for (int k = 0; k < 16; ++k) *os << (k ? ", " : "") << v[k];
    *os << ")";
  }
  // Only the length is printed, which needs no wide-to-narrow conversion of the text.
  void operator()(const std::wstring& v) const { *os << "wstring of " << v.size() << " characters"; }
  void operator()(const CustomProperty& v) const { *os << "CustomProperty " << v.TypeName; }
  std::ostream* os;
};

inline void PrintTo(const PropertyValue& value, std::ostream* os) {
  boost::apply_visitor(PropertyValuePrinter(os), value);
}

inline void PrintTo(const PropertyValueRange& range, std::ostream* os) {
  *os << "[";
  PrintTo(range.Minimum(), os);
  *os << " .. ";
  PrintTo(range.Maximum(), os);
  *os << "]";
}

}  // namespace kavo::project
