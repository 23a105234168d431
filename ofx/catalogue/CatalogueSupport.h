/*
 * Gives the property families short names by element type and dimension (Int2 is a two-int
 * Simple_property, VarString a string list of any length), adds bounds constants, and defines
 * three macros that each emit one class deriving from a family and overriding Name with the given
 * OpenFX name. PENDREL_OFX_PROPERTY keeps the family's Reset and inherits its constructors.
 * PENDREL_OFX_PROPERTY_RESET also replaces Reset with ResetTo over the listed values.
 * PENDREL_OFX_PROPERTY_INITIAL applies the same list in a default constructor too, so the object
 * holds it before any Reset, but inherits none of the family's constructors. Values reach ResetTo
 * as one braced list in element order, e.g. 10, 10 for a two-int family.
 */
#pragma once
// The building blocks of the property catalogue: family shorthands and the
// macros that declare one concrete OpenFX property class per line.
#include <limits>

#include "ofx/properties/PropertyFamilies.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxKeySyms.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"

namespace kavo::pendrel::OFX::Properties {

using Int1 = Simple_property<int, 1>;
using Int2 = Simple_property<int, 2>;
using Int4 = Simple_property<int, 4>;
using Int3 = Simple_property<int, 3>;
using Double1 = Simple_property<double, 1>;
using Double2 = Simple_property<double, 2>;
using Double3 = Simple_property<double, 3>;
using Double4 = Simple_property<double, 4>;
using Double16 = Simple_property<double, 16>;
using Pointer1 = Simple_property<void*, 1>;
using Bool1 = Simple_property<bool, 1>;
using SharedInt1 = Shared_property<int>;
using SharedBool1 = Shared_property<bool>;
using SharedDouble1 = Shared_doubles_property<1>;
using SharedDouble2 = Shared_doubles_property<2>;
using CString1 = Simple_c_string_property;
using Utf8String1 = Simple_utf8_property;
using String2 = Simple_property<const char*, 2>;
using String3 = Simple_property<const char*, 3>;
using String4 = Simple_property<const char*, 4>;
using VarInt = VariableDim_property<int>;
using VarDouble = VariableDim_property<double>;
using VarString = VariableDim_property<const char*>;
// The enumeration families take the enumeration type as E, as in Enum1<ObjectType> or
// EnumList<OpenGLPixelDepthEnum>. The catalogue uses Enum1 and SharedEnum1 for single values and
// EnumList and OpenEnumList for lists, picking OpenEnumList for the supported components, contexts
// and pixel depths.
template <class E>
using Enum1 = EnumBasedProperty<E>;
template <class E>
using SharedEnum1 = Shared_enum_property<E>;
template <class E>
using EnumList = EnumBasedVariableDimProperty<E>;
template <class E>
using OpenEnumList = OpenEnumListProperty<E>;

// lowest() is the most negative finite double, unlike numeric_limits<double>::min(), which is the
// smallest positive one. The four constants serve as reset values of the Min, Max and
// display-range properties, so such a range starts as wide as the type allows, e.g. an integer
// minimum of -2147483648 where int is 32 bits.
constexpr double kLowestDouble = std::numeric_limits<double>::lowest();
constexpr double kHighestDouble = std::numeric_limits<double>::max();
constexpr int kLowestInt = std::numeric_limits<int>::min();
constexpr int kHighestInt = std::numeric_limits<int>::max();

}  // namespace kavo::pendrel::OFX::Properties

// A class whose Reset is its family's (zeros, false, null, empty strings,
// empty lists; enumerations answer 9 and keep their value).
#define PENDREL_OFX_PROPERTY(Class, Family, NameString)               \
  class Class : public Family {                                       \
    using Base = Family;                                              \
                                                                      \
   public:                                                            \
    using Base::Base;                                                 \
    const char* Name() const override { return NameString; }          \
  };

// A class with its own reset value(s).
#define PENDREL_OFX_PROPERTY_RESET(Class, Family, NameString, ...)   \
  class Class : public Family {                                       \
    using Base = Family;                                              \
                                                                      \
   public:                                                            \
    using Base::Base;                                                 \
    const char* Name() const override { return NameString; }          \
    OfxStatus Reset() override { return this->ResetTo({__VA_ARGS__}); } \
  };

// A class that starts from its reset value(s) as well.
#define PENDREL_OFX_PROPERTY_INITIAL(Class, Family, NameString, ...)  \
  class Class : public Family {                                       \
    using Base = Family;                                              \
                                                                      \
   public:                                                            \
    Class() { this->ResetTo({__VA_ARGS__}); }                         \
    const char* Name() const override { return NameString; }          \
    OfxStatus Reset() override { return this->ResetTo({__VA_ARGS__}); } \
  };
