// Fuzz target: strings, indexes and counts an OpenFX plug-in hands the
// property code. The input is a little program: each step takes an opcode
// byte, a property selector byte, a 32-bit index or count, and a
// NUL-terminated string that is used as the value (or as the list of values,
// split at '|').
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/properties/Enumerations.h"
#include "ofx/properties/PropertyFamilies.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofx/propertysets/PropertyMap.h"
#include "tests/fuzz/FuzzTarget.h"

namespace P = kavo::pendrel::OFX::Properties;

namespace {

// Supplies the Name() override for any property type so each can be declared as a plain member
// below; every wrapped property reports the same name.
template <class Base>
struct Named : Base {
  const char* Name() const override { return "Fuzz"; }
};

// Consumes the input front to back. Past the end Byte yields 0, so Int and Text never read out of
// range, and a truncated last step still runs with zeros and an empty text.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  // Big-endian: bytes 01 02 03 04 give 0x01020304. Missing bytes shift in zeros, so a lone 0xFF
  // gives 0xFF000000, which is negative after the cast.
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  std::string Text() {
    std::string s;
    while (pos < size && data[pos] != 0) s.push_back(static_cast<char>(data[pos++]));
    // Skips the NUL so the next step starts after it; with no NUL the text runs to the end of the
    // input.
    if (pos < size) ++pos;
    return s;
  }
};

// One property of each shape: fixed dimensions 4, 2, bool and 3, two variable-dimension lists, and
// an enum-backed single and list. The members live for the whole input, so each step acts on what
// earlier steps left.
struct Properties {
  Named<P::Simple_property<double, 4>> doubles;
  Named<P::Simple_property<int, 2>> ints;
  Named<P::Bool_property> flag;
  Named<P::Simple_property<const char*, 3>> strings;
  Named<P::VariableDim_property<int>> varInts;
  Named<P::VariableDim_property<const char*>> varStrings;
  Named<P::EnumBasedProperty<P::PixelDepth>> depth;
  Named<P::EnumBasedVariableDimProperty<P::ContextType>> contexts;
};

// Growth of the variable-dimension lists is kept small so runs stay fast; the
// cap for huge indexes is covered by the unit tests.
int Clamp(int32_t v) { return v % 4096; }

// The value pointers end with a nullptr entry that counts toward count: values {"a","b"} give
// count 3, so SetValueN can pass the null as its last element. op % 7 picks set, set-N, get,
// get-N, reset, dimension, or set-N with a null array.
template <class Prop>
void StringOps(Prop& p, uint8_t op, int32_t n, const std::vector<std::string>& values) {
  std::vector<const char*> in;
  for (const auto& v : values) in.push_back(v.c_str());
  in.push_back(nullptr);
  const int count = static_cast<int>(in.size());
  // Four spare slots so GetValueN can be asked for more entries than were set.
  std::vector<const char*> out(static_cast<size_t>(count) + 4);
  switch (op % 7) {
    case 0: p.SetValue(n, in[0]); break;
    // Capping at count keeps SetValueN inside in; a negative n passes through unchanged.
    case 1: p.SetValueN(n < count ? n : count, in.data()); break;
    case 2: { const char* s = nullptr; if (p.GetValue(n, &s) == 0 && s) (void)std::strlen(s); break; }
    case 3: {
      // E.g. count 3 makes out 7 long, so n = 100 asks for 7 entries.
      int c = n < static_cast<int>(out.size()) ? n : static_cast<int>(out.size());
      if (p.GetValueN(c, out.data()) == 0)
        for (int i = 0; i < c && i < static_cast<int>(out.size()); ++i) if (out[static_cast<size_t>(i)]) (void)std::strlen(out[static_cast<size_t>(i)]);
      break;
    }
    case 4: p.Reset(); break;
    case 5: { int d = 0; p.GetDimension(&d); break; }
    default: p.SetValueN(1, nullptr); break;
  }
}

// The numeric counterpart: T is the value type, and the 8-element arrays exceed the largest fixed
// dimension here (4), so N-calls are capped at 8 and can ask for more than the property has.
template <class Prop, class T>
void NumberOps(Prop& p, uint8_t op, int32_t n, T value) {
  T buffer[8] = {};
  switch (op % 6) {
    case 0: p.SetValue(n, value); break;
    case 1: { T in[8]; for (auto& v : in) v = value; p.SetValueN(n < 8 ? n : 8, in); break; }
    case 2: p.GetValue(n, buffer); break;
    case 3: p.GetValueN(n < 8 ? n : 8, buffer); break;
    case 4: p.Reset(); break;
    default: { int d = 0; p.GetDimension(&d); break; }
  }
}

// A property map like a clip's, and an argument set like an action's, both
// asked by names taken from the input.
struct Sets {
  // The map is given the addresses of its own members; the Add calls sit in the constructor body,
  // which runs after those members are constructed.
  struct Map : kavo::pendrel::OFX::PropertyMap {
    Map() {
      AddStringProperty(&components, false);
      AddDoubleProperty(&frameRange, false);
      AddIntProperty(&connected, true);
      AddStringProperty(&label, false);
    }
    P::ImageEffectComponents components;
    P::ImageEffectFrameRange frameRange;
    P::ImageClipConnected connected;
    P::Label label;
  } map;
  // Owns its properties through shared_ptr, unlike the map, so SetOps reaches both storage styles
  // through one base interface.
  kavo::pendrel::OFX::GeneralOFXPropertySet general;
  Sets() {
    general.AddDoubleProperty(std::make_shared<P::Time>());
    general.AddStringProperty(std::make_shared<P::ImageEffectSupportedContexts>());
    general.AddIntProperty(std::make_shared<P::ImageEffectRenderWindow>());
    general.AddStringProperty(std::make_shared<P::ParamChoiceOption>());
  }
};

void SetOps(kavo::pendrel::OFX::AbstractOFXPropertySet& set, uint8_t op, int32_t n, const std::string& name,
            const std::vector<std::string>& values) {
  // The same op byte also picks the case: op 0x85 gives a null key and 0x85 % 9 = 7, so
  // Reset(nullptr).
  const char* key = (op & 0x80) ? nullptr : name.c_str();
  std::vector<const char*> in;
  for (const auto& v : values) in.push_back(v.c_str());
  // E.g. n = 5 with two values gives 2.
  const int count = n < static_cast<int>(in.size()) ? n : static_cast<int>(in.size());
  double d[8] = {};
  int i[8] = {};
  const char* s[8] = {};
  switch (op % 9) {
    // in[0] exists because the caller always passes at least one value.
    case 0: set.SetString(key, n, in[0]); break;
    case 1: set.SetStringN(key, count, in.data()); break;
    case 2: if (set.GetString(key, n, s) == 0 && s[0]) (void)std::strlen(s[0]); break;
    case 3: set.GetStringN(key, n < 8 ? n : 8, s); break;
    case 4: set.SetDouble(key, n, 1.5); break;
    case 5: set.GetDoubleN(key, n < 8 ? n : 8, d); break;
    case 6: set.GetIntN(key, n < 8 ? n : 8, i); break;
    case 7: set.Reset(key); break;
    // Bit 0x40 passes a null out-pointer for the dimension.
    default: { int dim = 0; set.GetDimension(key, (op & 0x40) ? nullptr : &dim); break; }
  }
}

}  // namespace

// The whole input first goes as one string through the enum converters, then is read as up to 256
// steps.
PENDREL_FUZZ_TARGET(ofx_properties) {
  // The whole input as one string through every converter.
  const std::string whole(reinterpret_cast<const char*>(data), size);
  (void)P::PixelDepthFromString(whole.c_str());
  (void)P::ParamTypeFromString(whole.c_str());
  (void)P::ContextTypeFromString(whole.c_str());
  (void)P::OpenGLRenderSupportedFromString(whole.c_str());

  // Built fresh for each input so no state carries between runs.
  Properties props;
  Sets sets;
  Reader r{data, size};
  for (int steps = 0; r.More() && steps < 256; ++steps) {
    const uint8_t op = r.Byte();
    const uint8_t which = r.Byte();
    const int32_t raw = r.Int();
    // raw drives the fixed-dimension and enum properties; n (raw % 4096) drives the
    // variable-dimension ones and the sets.
    const int n = Clamp(raw);
    const std::string text = r.Text();
    std::vector<std::string> values;
    size_t start = 0;
    // Scanning up to size inclusive emits the last piece: "a||b" gives {"a","","b"} and an empty
    // text gives {""}, so values is never empty.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '|') {
        values.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    // Bit 0x80 routes the step to a property set, bit 0x40 choosing the general set over the map.
    if (which & 0x80) {
      // The first value names the property, the rest are values.
      const std::string name = values.front();
      std::vector<std::string> rest(values.begin() + 1, values.end());
      // Keeps at least one value for in[0] in SetOps.
      if (rest.empty()) rest.emplace_back();
      SetOps((which & 0x40) ? static_cast<kavo::pendrel::OFX::AbstractOFXPropertySet&>(sets.general) : sets.map,
             op, n, name, rest);
      continue;
    }
    // which % 8 picks the property; the bool one is driven with the int32 value.
    switch (which % 8) {
      case 0: NumberOps(props.doubles, op, raw, static_cast<double>(raw)); break;
      case 1: NumberOps(props.ints, op, raw, raw); break;
      case 2: NumberOps(props.flag, op, raw, raw); break;
      case 3: StringOps(props.strings, op, raw, values); break;
      case 4: NumberOps(props.varInts, op, n, raw); break;
      case 5: StringOps(props.varStrings, op, n, values); break;
      case 6: StringOps(props.depth, op, raw, values); break;
      default: StringOps(props.contexts, op, n, values); break;
    }
  }
  return 0;
}
