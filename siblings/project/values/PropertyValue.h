#pragma once
// The value of a project property. The order of the alternatives is binding:
// code elsewhere stores and compares `which()`.
#include <string>

#include <boost/variant.hpp>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/values/CustomProperty.h"
#include "siblings/project/values/KavoColor.h"
#include "siblings/project/values/Orientation3D.h"
#include "siblings/project/values/Scale3D.h"

namespace kavo::project {

using Point2D = zytl::matl::ZyPoint<2, float>;
using Point3D = zytl::matl::ZyPoint<3, float>;
using Vector2D = zytl::matl::ZyVector<2, float>;
using Vector3D = zytl::matl::ZyVector<3, float>;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

// Construct wide-string values from std::wstring, never from a bare
// `const wchar_t*`: a pointer converts to the bool alternative.
using PropertyValue = boost::variant<int,             // 0
                                     unsigned int,    // 1
                                     float,           // 2
                                     double,          // 3
                                     bool,            // 4
                                     Scale3D,         // 5
                                     Orientation3D,   // 6
                                     KavoColor,       // 7
                                     Point2D,         // 8
                                     Point3D,         // 9
                                     Vector2D,        // 10
                                     Vector3D,        // 11
                                     zytl::ZyID,      // 12
                                     Matrix4,         // 13
                                     std::wstring,    // 14
                                     CustomProperty>; // 15

enum PropertyValueKind : int {
  kInt = 0,
  kUnsigned = 1,
  kFloat = 2,
  kDouble = 3,
  kBool = 4,
  kScale3D = 5,
  kOrientation3D = 6,
  kColor = 7,
  kPoint2D = 8,
  kPoint3D = 9,
  kVector2D = 10,
  kVector3D = 11,
  kID = 12,
  kMatrix = 13,
  kWString = 14,
  kCustom = 15,
  kPropertyValueKindCount = 16
};

PropertyValue PropertyValueCopy(const PropertyValue& other);
// Takes the text; `text` is left empty.
PropertyValue PropertyValueFromWString(std::wstring&& text);
// The 2D point held by `value`, or null for null or any other alternative.
const Point2D* PropertyValueGetIfPoint2D(const PropertyValue* value);
Point2D* PropertyValueGetIfPoint2D(PropertyValue* value);
// False when any number the value holds is NaN or infinite: such a value
// cannot be written into a project or preset that reads back.
bool PropertyValueIsFinite(const PropertyValue& value);

}  // namespace kavo::project
