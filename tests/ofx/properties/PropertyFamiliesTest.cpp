// The property families against the property suite's status rules: index -1,
// 0, N-1, N and a huge one; count 0, 1..N, N+1 and a huge one; null arrays
// and out pointers. A refused call leaves the value as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ofx/properties/PropertyFamilies.h"

namespace P = kavo::pendrel::OFX::Properties;

namespace {

// Wraps a property family so it can be instantiated under the fixed name "TestProperty" by
// overriding Name. Inheriting Base's constructors lets a test pass the family's own arguments,
// such as an initial string.
template <class Base>
class NamedFamily : public Base {
 public:
  using Base::Base;
  const char* Name() const override { return "TestProperty"; }
};

// Gives each type and index its own value: an int gives 100+i, a double gives 0.5+i, and a pointer
// is built from 0x1000+16*i. For example, Sample<int>(3) is 103 and Sample<double>(3) is 3.5. The
// pointers are only stored and compared, never dereferenced.
template <class T>
T Sample(int i) {
  if constexpr (std::is_same_v<T, int>) {
    return 100 + i;
  } else if constexpr (std::is_same_v<T, double>) {
    return 0.5 + i;
  } else {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + 16 * i));
  }
}

// Marks an out value as untouched. It differs from every Sample value used here, so a refused call
// that still writes is caught by comparing against it.
template <class T>
T Sentinel() {
  if constexpr (std::is_same_v<T, int>) {
    return -777;
  } else if constexpr (std::is_same_v<T, double>) {
    return -777.25;
  } else {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0xdead0));
  }
}

// ---------------------------------------------------------------------------
// Simple_property<T, N> for int, double and void*, and the shared int and
// doubles that must answer as Simple_property<int, 1> and <double, N> do.

template <class T, int N, class Property = P::Simple_property<T, N>>
struct Fixed {
  using Element = T;
  using Type = Property;
  // The third template parameter defaults to Simple_property<T, N>. This lets the shared int and
  // shared doubles families run through the same cases by naming them with the matching T and N.
  static constexpr int kN = N;
};

// Each typed test gets a fresh property. Fill stores Sample(0..N-1) through one SetValueN, and
// ExpectFilled reads them back one index at a time.
template <class F>
class FixedNumericProperty : public ::testing::Test {
 protected:
  using T = typename F::Element;
  static constexpr int N = F::kN;
  NamedFamily<typename F::Type> property;

  // ASSERT_EQ inside a void helper only returns from Fill, not from the calling test, so the test
  // goes on even if the fill was refused.
  void Fill() {
    std::vector<T> values;
    for (int i = 0; i < N; ++i) values.push_back(Sample<T>(i));
    ASSERT_EQ(property.SetValueN(N, values.data()), kOfxStatOK);
  }
  void ExpectFilled() {
    for (int i = 0; i < N; ++i) {
      // Starting from the Sentinel means a GetValue that reports OK without writing shows up as a
      // mismatch.
      T value = Sentinel<T>();
      EXPECT_EQ(property.GetValue(i, &value), kOfxStatOK);
      EXPECT_EQ(value, Sample<T>(i)) << i;
    }
  }
};

using FixedTypes = ::testing::Types<Fixed<int, 1>, Fixed<int, 2>, Fixed<int, 3>, Fixed<int, 4>, Fixed<double, 1>,
                                    Fixed<double, 2>, Fixed<double, 3>, Fixed<double, 4>, Fixed<double, 16>,
                                    Fixed<void*, 1>, Fixed<int, 1, P::Shared_property<int>>,
                                    Fixed<double, 1, P::Shared_doubles_property<1>>,
                                    Fixed<double, 2, P::Shared_doubles_property<2>>>;
// Each TYPED_TEST below runs once for every entry of FixedTypes, which is 13 instantiations.
TYPED_TEST_SUITE(FixedNumericProperty, FixedTypes);

// Out-of-range indices must return 10 and leave Fill's values in place, while the first and last
// in-range indices accept a write.
TYPED_TEST(FixedNumericProperty, SetValueByIndex) {
  using T = typename TestFixture::T;
  constexpr int N = TestFixture::N;
  this->Fill();
  // Both ends of the int range are tried, so a check on only one side of the index would let a
  // write through and ExpectFilled would fail.
  for (int index : {-1, N, INT_MAX, INT_MIN}) EXPECT_EQ(this->property.SetValue(index, Sentinel<T>()), 10) << index;
  this->ExpectFilled();
  EXPECT_EQ(this->property.SetValue(0, Sample<T>(50)), kOfxStatOK);
  EXPECT_EQ(this->property.SetValue(N - 1, Sample<T>(51)), kOfxStatOK);
  T value{};
  EXPECT_EQ(this->property.GetValue(N - 1, &value), kOfxStatOK);
  EXPECT_EQ(value, Sample<T>(51));
  // When N is 1, indices 0 and N-1 are the same element, so the write of Sample(51) replaced
  // Sample(50). Element 0 is checked only when N > 1.
  if (N > 1) {
    EXPECT_EQ(this->property.GetValue(0, &value), kOfxStatOK);
    EXPECT_EQ(value, Sample<T>(50));
  }
}

TYPED_TEST(FixedNumericProperty, SetValueNByCount) {
  using T = typename TestFixture::T;
  constexpr int N = TestFixture::N;
  // The buffer has N+2 elements, so even the refused count N+1 points at enough readable memory.
  std::vector<T> big(N + 2, Sentinel<T>());
  this->Fill();
  // A count of 0 with a valid array is accepted and stores nothing; the later ExpectFilled
  // confirms this.
  EXPECT_EQ(this->property.SetValueN(0, big.data()), kOfxStatOK);
  for (int count : {N + 1, -1, INT_MAX}) EXPECT_EQ(this->property.SetValueN(count, big.data()), 10) << count;
  // A null array is refused with 3 even for count 0, so the null check is made before a zero count
  // can succeed as a no-op.
  EXPECT_EQ(this->property.SetValueN(0, nullptr), 3);
  EXPECT_EQ(this->property.SetValueN(1, nullptr), 3);
  this->ExpectFilled();
  // Count 1 to N stores the first elements and leaves the others.
  for (int count = 1; count <= N; ++count) {
    // The property is refilled for every count so that elements past the count hold Sample(i). For
    // example, with N=3 and count=2, elements 0 and 1 become Sample(90) and element 2 stays
    // Sample(2).
    this->Fill();
    std::vector<T> values(static_cast<std::size_t>(count), Sample<T>(90));
    EXPECT_EQ(this->property.SetValueN(count, values.data()), kOfxStatOK);
    for (int i = 0; i < N; ++i) {
      T value{};
      ASSERT_EQ(this->property.GetValue(i, &value), kOfxStatOK);
      EXPECT_EQ(value, i < count ? Sample<T>(90) : Sample<T>(i)) << count << "," << i;
    }
  }
}

// These families still return 10 for a bad index but write the nearest element: -1 reads element
// 0, and N or INT_MAX read element N-1. The bool, string and enum families instead write nothing.
TYPED_TEST(FixedNumericProperty, GetValueWritesTheNearestElementForABadIndex) {
  using T = typename TestFixture::T;
  constexpr int N = TestFixture::N;
  this->Fill();
  T value = Sentinel<T>();
  EXPECT_EQ(this->property.GetValue(-1, &value), 10);
  EXPECT_EQ(value, Sample<T>(0));
  value = Sentinel<T>();
  EXPECT_EQ(this->property.GetValue(N, &value), 10);
  EXPECT_EQ(value, Sample<T>(N - 1));
  value = Sentinel<T>();
  EXPECT_EQ(this->property.GetValue(INT_MAX, &value), 10);
  EXPECT_EQ(value, Sample<T>(N - 1));
  // A null out pointer is refused with 3 rather than followed.
  EXPECT_EQ(this->property.GetValue(0, nullptr), 3);
}

// Refused counts and count 0 write nothing, and a count from 1 to N writes exactly that many
// elements. For example, with N=2 and count 1, out becomes {Sample(0), S, S, S}, where S is the
// Sentinel.
TYPED_TEST(FixedNumericProperty, GetValueNByCount) {
  using T = typename TestFixture::T;
  constexpr int N = TestFixture::N;
  this->Fill();
  std::vector<T> out(N + 2, Sentinel<T>());
  EXPECT_EQ(this->property.GetValueN(0, out.data()), kOfxStatOK);
  for (int count : {N + 1, -1, INT_MAX}) EXPECT_EQ(this->property.GetValueN(count, out.data()), 10) << count;
  // This single check covers the count-0 call and the three refused ones together, since out was
  // never refilled between them.
  for (const T& v : out) EXPECT_EQ(v, Sentinel<T>()) << "nothing written";
  EXPECT_EQ(this->property.GetValueN(1, nullptr), 3);
  for (int count = 1; count <= N; ++count) {
    std::fill(out.begin(), out.end(), Sentinel<T>());
    EXPECT_EQ(this->property.GetValueN(count, out.data()), kOfxStatOK);
    for (int i = 0; i < N + 2; ++i) EXPECT_EQ(out[i], i < count ? Sample<T>(i) : Sentinel<T>());
  }
}

// GetDimension reports N, and a null pointer gives 3. Reset sets every element to T{} (0, 0.0 or a
// null pointer). Clone returns null for these families.
TYPED_TEST(FixedNumericProperty, DimensionResetAndClone) {
  using T = typename TestFixture::T;
  constexpr int N = TestFixture::N;
  // The count starts at -5 so a call that leaves it untouched fails the check against N.
  int count = -5;
  EXPECT_EQ(this->property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, N);
  EXPECT_EQ(this->property.GetDimension(nullptr), 3);
  this->Fill();
  EXPECT_EQ(this->property.Reset(), kOfxStatOK);
  for (int i = 0; i < N; ++i) {
    T value = Sentinel<T>();
    EXPECT_EQ(this->property.GetValue(i, &value), kOfxStatOK);
    EXPECT_EQ(value, T{});
  }
  EXPECT_EQ(this->property.Clone(), nullptr);
}

// The nearest-element rule with concrete numbers: index 5 on {1.5, 2.5} reads 2.5, the last
// element, and index -1 reads 1.5.
TEST(FixedNumericPropertyCases, TwoElementDoubleNearestElement) {
  NamedFamily<P::Simple_property<double, 2>> property;
  const double values[] = {1.5, 2.5};
  ASSERT_EQ(property.SetValueN(2, values), kOfxStatOK);
  double out = 0;
  EXPECT_EQ(property.GetValue(5, &out), 10);
  EXPECT_EQ(out, 2.5);
  EXPECT_EQ(property.GetValue(-1, &out), 10);
  EXPECT_EQ(out, 1.5);
}

// ---------------------------------------------------------------------------
// Booleans, plain and atomic.

template <class Property>
class BoolProperty : public ::testing::Test {};

using BoolTypes = ::testing::Types<P::Bool_property, P::Shared_property<bool>>;
TYPED_TEST_SUITE(BoolProperty, BoolTypes);

// A boolean has one element, so index 1 and a count of 2 are already out of range. A bad index
// writes nothing here, unlike the numeric families.
TYPED_TEST(BoolProperty, StatusTable) {
  NamedFamily<TypeParam> property;
  int value = -1;
  // Any non-zero int is stored as true; 7 here reads back as 1.
  EXPECT_EQ(property.SetValue(0, 7), kOfxStatOK);
  EXPECT_EQ(property.GetValue(0, &value), kOfxStatOK);
  EXPECT_EQ(value, 1) << "any non-zero value reads back as 1";
  for (int index : {-1, 1, INT_MAX}) {
    EXPECT_EQ(property.SetValue(index, 0), 10);
    value = -9;
    EXPECT_EQ(property.GetValue(index, &value), 10);
    EXPECT_EQ(value, -9) << "nothing written";
  }
  // The refused SetValue(index, 0) calls must not have cleared the value set from 7.
  EXPECT_EQ(property.Value(), true);

  const int zero[] = {0, 0};
  int out[2] = {-9, -9};
  // A count of 0 stores nothing, so the value stays true.
  EXPECT_EQ(property.SetValueN(0, zero), kOfxStatOK);
  EXPECT_EQ(property.Value(), true);
  for (int count : {2, -1, INT_MAX}) {
    EXPECT_EQ(property.SetValueN(count, zero), 10);
    EXPECT_EQ(property.GetValueN(count, out), 10);
  }
  EXPECT_EQ(out[0], -9);
  EXPECT_EQ(property.GetValueN(0, out), kOfxStatOK);
  EXPECT_EQ(out[0], -9);
  // Count 1 stores false from zero[0], and GetValueN(1) writes only out[0], leaving out[1] at -9.
  EXPECT_EQ(property.SetValueN(1, zero), kOfxStatOK);
  EXPECT_EQ(property.GetValueN(1, out), kOfxStatOK);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -9);

  // Null arrays and out pointers are refused rather than followed.
  EXPECT_EQ(property.SetValueN(1, nullptr), 3);
  // A null array is refused even with count 0, as in the numeric families.
  EXPECT_EQ(property.SetValueN(0, nullptr), 3);
  EXPECT_EQ(property.GetValue(0, nullptr), 3);
  EXPECT_EQ(property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(property.GetDimension(nullptr), 3);

  int count = 0;
  EXPECT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 1);
  // SetDirect(true) is called first so that Reset's effect is visible: Reset leaves the value
  // false.
  property.SetDirect(true);
  EXPECT_EQ(property.Reset(), kOfxStatOK);
  EXPECT_FALSE(property.Value());
  EXPECT_EQ(property.Clone(), nullptr);
}

// ---------------------------------------------------------------------------
// Fixed strings.

template <class Property, int N>
struct StringKind {
  using Type = Property;
  static constexpr int kN = N;
};

// Fill passes pointers to strings that die when Fill returns, and ExpectFilled rebuilds the same
// texts. The property must therefore hold its own copies for the check to pass.
template <class K>
class FixedStringProperty : public ::testing::Test {
 protected:
  static constexpr int N = K::kN;
  NamedFamily<typename K::Type> property;
  // Makes N+2 long texts such as "value0 with heap-sized text". Extra entries beyond N let callers
  // build arrays with room past the count.
  std::vector<std::string> Texts(const char* stem) {
    std::vector<std::string> texts;
    for (int i = 0; i < N + 2; ++i) texts.push_back(std::string(stem) + std::to_string(i) + " with heap-sized text");
    return texts;
  }
  void Fill() {
    auto texts = Texts("value");
    std::vector<const char*> pointers;
    for (auto& t : texts) pointers.push_back(t.c_str());
    // The pointers are valid only during this call, because texts is destroyed at the end of Fill.
    ASSERT_EQ(property.SetValueN(N, pointers.data()), kOfxStatOK);
  }
  void ExpectFilled() {
    auto texts = Texts("value");
    for (int i = 0; i < N; ++i) {
      const char* value = nullptr;
      ASSERT_EQ(property.GetValue(i, &value), kOfxStatOK);
      // Strings are compared by content, because the property hands out its own storage and not
      // the caller's pointers.
      EXPECT_STREQ(value, texts[i].c_str());
    }
  }
};

using StringKinds =
    ::testing::Types<StringKind<P::Simple_c_string_property, 1>, StringKind<P::Simple_utf8_property, 1>,
                     StringKind<P::Simple_property<const char*, 2>, 2>, StringKind<P::Simple_property<const char*, 3>, 3>>;
TYPED_TEST_SUITE(FixedStringProperty, StringKinds);

// For fixed strings, a bad index or count returns 10 and writes nothing, and null arrays and out
// pointers give 3. The filled values survive every refusal.
TYPED_TEST(FixedStringProperty, StatusTable) {
  constexpr int N = TestFixture::N;
  this->Fill();
  const char* sentinel = "sentinel";
  for (int index : {-1, N, INT_MAX}) {
    EXPECT_EQ(this->property.SetValue(index, "x"), 10);
    const char* out = sentinel;
    EXPECT_EQ(this->property.GetValue(index, &out), 10);
    EXPECT_EQ(out, sentinel) << "nothing written";
  }
  // values is all null pointers, and outs has N+2 entries all set to sentinel. Refused counts must
  // neither store the nulls nor touch outs.
  const char* values[N + 2] = {};
  const char* outs[N + 2];
  for (auto& o : outs) o = sentinel;
  for (int count : {N + 1, -1, INT_MAX}) {
    EXPECT_EQ(this->property.SetValueN(count, values), 10);
    EXPECT_EQ(this->property.GetValueN(count, outs), 10);
  }
  // Count 0 with an array of nulls succeeds and stores nothing; ExpectFilled below confirms this.
  EXPECT_EQ(this->property.SetValueN(0, values), kOfxStatOK);
  EXPECT_EQ(this->property.GetValueN(0, outs), kOfxStatOK);
  for (auto& o : outs) EXPECT_EQ(o, sentinel);
  this->ExpectFilled();

  EXPECT_EQ(this->property.SetValueN(1, nullptr), 3);
  EXPECT_EQ(this->property.SetValueN(0, nullptr), 3);
  EXPECT_EQ(this->property.GetValue(0, nullptr), 3);
  EXPECT_EQ(this->property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(this->property.GetDimension(nullptr), 3);
  this->ExpectFilled();

  // A full read writes exactly N pointers, so outs[N] keeps the sentinel.
  EXPECT_EQ(this->property.GetValueN(N, outs), kOfxStatOK);
  EXPECT_EQ(outs[N], sentinel);
  int count = 0;
  EXPECT_EQ(this->property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, N);
  EXPECT_EQ(this->property.Clone(), nullptr);
}

// A null string is stored as the empty string and reads back as a non-null "". A whole array of
// nulls is also accepted, and Reset empties every element.
TYPED_TEST(FixedStringProperty, NullSetsTheEmptyStringAndResetEmptiesAll) {
  constexpr int N = TestFixture::N;
  this->Fill();
  ASSERT_EQ(this->property.SetValue(N - 1, nullptr), kOfxStatOK);
  const char* out = nullptr;
  ASSERT_EQ(this->property.GetValue(N - 1, &out), kOfxStatOK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  const char* nulls[N] = {};
  ASSERT_EQ(this->property.SetValueN(N, nulls), kOfxStatOK);
  this->Fill();
  EXPECT_EQ(this->property.Reset(), kOfxStatOK);
  for (int i = 0; i < N; ++i) {
    ASSERT_EQ(this->property.GetValue(i, &out), kOfxStatOK);
    EXPECT_STREQ(out, "");
  }
}

// Pointers handed out by GetValue must stay readable until their own element is written again,
// including when that element is written from the pointer itself.
TYPED_TEST(FixedStringProperty, HandedOutStringsStayValidUntilTheirElementChanges) {
  constexpr int N = TestFixture::N;
  this->Fill();
  const char* first = nullptr;
  ASSERT_EQ(this->property.GetValue(0, &first), kOfxStatOK);
  // Changing other elements leaves element 0's string where it is.
  for (int i = 1; i < N; ++i) ASSERT_EQ(this->property.SetValue(i, "another long replacement string"), kOfxStatOK);
  EXPECT_STREQ(first, "value0 with heap-sized text");
  // Setting an element from its own string, or from a sibling's, reads it
  // before replacing it.
  ASSERT_EQ(this->property.SetValue(0, first), kOfxStatOK);
  // After the self-assignment, the element still holds the same text.
  ASSERT_EQ(this->property.GetValue(0, &first), kOfxStatOK);
  EXPECT_STREQ(first, "value0 with heap-sized text");
  // got points into the property's own storage. With N=2, element 0 is replaced from element 1's
  // string, and element 1 is then set from element 0's old string. Each source must therefore be
  // copied before its element is replaced.
  if (N >= 2) {
    this->Fill();
    const char* got[N];
    ASSERT_EQ(this->property.GetValueN(N, got), kOfxStatOK);
    const char* swapped[N];
    for (int i = 0; i < N; ++i) swapped[i] = got[N - 1 - i];
    ASSERT_EQ(this->property.SetValueN(N, swapped), kOfxStatOK);
    auto texts = this->Texts("value");
    for (int i = 0; i < N; ++i) {
      const char* out = nullptr;
      ASSERT_EQ(this->property.GetValue(i, &out), kOfxStatOK);
      EXPECT_STREQ(out, texts[N - 1 - i].c_str());
    }
  }
}

// The constructor takes an initial string, and a null initial string reads back as "".
TEST(FixedStringPropertyCases, ConstructorTakesTheInitialString) {
  NamedFamily<P::Simple_c_string_property> named("initial");
  EXPECT_EQ(named.Value(), "initial");
  NamedFamily<P::Simple_utf8_property> fromNull(nullptr);
  const char* out = nullptr;
  EXPECT_EQ(fromNull.GetValue(0, &out), kOfxStatOK);
  EXPECT_STREQ(out, "");
}

// ---------------------------------------------------------------------------
// Variable dimension.

template <class T>
class VariableProperty : public ::testing::Test {};

using VariableTypes = ::testing::Types<int, double>;
TYPED_TEST_SUITE(VariableProperty, VariableTypes);

// A variable-dimension property starts with no elements, so even index 0 is refused and writes
// nothing.
TYPED_TEST(VariableProperty, StatusTable) {
  using T = TypeParam;
  NamedFamily<P::VariableDim_property<T>> property;
  int count = -1;
  EXPECT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  T out = Sentinel<T>();
  EXPECT_EQ(property.GetValue(0, &out), 10);
  EXPECT_EQ(out, Sentinel<T>());

  const T three[] = {Sample<T>(0), Sample<T>(1), Sample<T>(2)};
  ASSERT_EQ(property.SetValueN(3, three), kOfxStatOK);
  const T two[] = {Sample<T>(10), Sample<T>(11)};
  // A shorter SetValueN overwrites only its first two elements. The dimension stays 3 and element
  // 2 keeps Sample(2).
  ASSERT_EQ(property.SetValueN(2, two), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 3) << "never shrinks";
  ASSERT_EQ(property.GetValue(2, &out), kOfxStatOK);
  EXPECT_EQ(out, Sample<T>(2));

  // Setting index 5 grows the list to 6 elements. The gap at indices 3 and 4 is filled with T{}.
  ASSERT_EQ(property.SetValue(5, Sample<T>(5)), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 6);
  for (int i : {3, 4}) {
    ASSERT_EQ(property.GetValue(i, &out), kOfxStatOK);
    EXPECT_EQ(out, T{});
  }

  // Index 6 is one past the last element, and a refused read leaves the out value as it was.
  for (int index : {-1, 6, INT_MAX}) {
    out = Sentinel<T>();
    EXPECT_EQ(property.GetValue(index, &out), 10);
    EXPECT_EQ(out, Sentinel<T>());
  }
  T outs[8];
  std::fill(std::begin(outs), std::end(outs), Sentinel<T>());
  // A count of 7 exceeds the 6 elements, so it is refused. A count of 6 writes outs[0..5] and
  // leaves outs[6] alone.
  EXPECT_EQ(property.GetValueN(7, outs), 10);
  EXPECT_EQ(property.GetValueN(-1, outs), 10);
  EXPECT_EQ(property.GetValueN(0, outs), kOfxStatOK);
  EXPECT_EQ(outs[0], Sentinel<T>());
  EXPECT_EQ(property.GetValueN(6, outs), kOfxStatOK);
  EXPECT_EQ(outs[5], Sample<T>(5));
  EXPECT_EQ(outs[6], Sentinel<T>());

  // Counts of 0 or below change nothing.
  EXPECT_EQ(property.SetValueN(0, two), kOfxStatOK);
  EXPECT_EQ(property.SetValueN(-3, two), kOfxStatOK);
  // Null arrays and out pointers.
  EXPECT_EQ(property.SetValueN(2, nullptr), 3);
  EXPECT_EQ(property.GetValue(0, nullptr), 3);
  EXPECT_EQ(property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(property.GetDimension(nullptr), 3);
  // The dimension is still 6 after the zero, negative and null calls above.
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 6);

  // Reset empties the list, bringing the dimension back to 0.
  EXPECT_EQ(property.Reset(), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(property.Clone(), nullptr);
}

// kMaxVariableDimension is an exclusive bound on index and count. Refused calls must not grow the
// list, while index kMaxVariableDimension-1 is accepted.
TYPED_TEST(VariableProperty, HugeIndexOrCountIsRefusedWithoutGrowing) {
  using T = TypeParam;
  NamedFamily<P::VariableDim_property<T>> property;
  EXPECT_EQ(property.SetValue(INT_MAX, Sample<T>(0)), 10);
  EXPECT_EQ(property.SetValue(P::kMaxVariableDimension, Sample<T>(0)), 10);
  const T one[] = {Sample<T>(0)};
  EXPECT_EQ(property.SetValueN(INT_MAX, one), 10);
  int count = -1;
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  // The cap itself is still usable.
  EXPECT_EQ(property.SetValue(P::kMaxVariableDimension - 1, Sample<T>(1)), kOfxStatOK);
  // The dimension becomes index+1, which is exactly kMaxVariableDimension.
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, P::kMaxVariableDimension);
}

// Variable string lists: growth must not move strings already handed out. New elements read as "",
// and a null is stored as "".
TEST(VariableStringProperty, StatusTableAndLifetimes) {
  NamedFamily<P::VariableDim_property<const char*>> property;
  ASSERT_EQ(property.SetValue(0, "short"), kOfxStatOK);
  const char* first = nullptr;
  ASSERT_EQ(property.GetValue(0, &first), kOfxStatOK);
  // Growing the list moves no string already handed out, short ones included.
  ASSERT_EQ(property.SetValue(100, "far"), kOfxStatOK);
  // Three hundred pointers to the same literal. Writing them grows the list from 101 to 300
  // elements and overwrites element 0 and element 100.
  const char* many[300];
  for (auto& m : many) m = "filler";
  ASSERT_EQ(property.SetValueN(300, many), kOfxStatOK);
  int count = 0;
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 300);
  // Element 0 was replaced with "filler", so it is set and read again. first then refers to the
  // current string for element 0.
  ASSERT_EQ(property.SetValue(0, "short"), kOfxStatOK);
  ASSERT_EQ(property.GetValue(0, &first), kOfxStatOK);
  // This grows the list to 5001 elements, which makes 5001 the first bad index below.
  ASSERT_EQ(property.SetValue(5000, "grow again"), kOfxStatOK);
  EXPECT_STREQ(first, "short");

  const char* out = "sentinel";
  EXPECT_EQ(property.GetValue(5001, &out), 10);
  EXPECT_EQ(property.GetValue(-1, &out), 10);
  EXPECT_STREQ(out, "sentinel");
  // Element 4000 lies between the old size and the new one, so it was created by the growth.
  ASSERT_EQ(property.GetValue(4000, &out), kOfxStatOK);
  EXPECT_STREQ(out, "") << "new elements are empty strings";
  ASSERT_EQ(property.SetValue(1, nullptr), kOfxStatOK);
  ASSERT_EQ(property.GetValue(1, &out), kOfxStatOK);
  EXPECT_STREQ(out, "");

  // Huge indices and counts are refused here too, as in the numeric lists.
  EXPECT_EQ(property.SetValue(INT_MAX, "x"), 10);
  EXPECT_EQ(property.SetValueN(INT_MAX, many), 10);
  EXPECT_EQ(property.SetValueN(2, nullptr), 3);
  EXPECT_EQ(property.GetValue(0, nullptr), 3);
  EXPECT_EQ(property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(property.GetDimension(nullptr), 3);

  // A list rewritten from its own strings, in another order.
  const char* abc[] = {"alpha alpha alpha alpha", "b", "gamma gamma gamma gamma"};
  ASSERT_EQ(property.SetValueN(3, abc), kOfxStatOK);
  const char* got[3];
  ASSERT_EQ(property.GetValueN(3, got), kOfxStatOK);
  // The pointers come from the property itself. Element 0 is set from element 2's storage and
  // element 2 from element 0's, so each source must be read before its element changes.
  const char* reversed[] = {got[2], got[1], got[0]};
  ASSERT_EQ(property.SetValueN(3, reversed), kOfxStatOK);
  ASSERT_EQ(property.GetValueN(3, got), kOfxStatOK);
  EXPECT_STREQ(got[0], "gamma gamma gamma gamma");
  EXPECT_STREQ(got[1], "b");
  EXPECT_STREQ(got[2], "alpha alpha alpha alpha");

  // Reset empties the list here too.
  EXPECT_EQ(property.Reset(), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------------------
// Enumerations.

// The shared family must answer as the plain one does.
template <class E, bool kShared = false>
struct EnumFamilyCase {
  using Enum = E;
  using Type = std::conditional_t<kShared, P::Shared_enum_property<E>, P::EnumBasedProperty<E>>;
};

// Each case supplies the Enum type and the family Type, so one test body covers both the plain and
// the shared families.
template <class C>
class EnumProperty : public ::testing::Test {};
using EnumTypes =
    ::testing::Types<EnumFamilyCase<P::PixelDepth>, EnumFamilyCase<P::ContextType>,
                     EnumFamilyCase<P::ImageEffectOpenGLRenderSupportedEnum>, EnumFamilyCase<P::ParamDoubleTypeEnum>,
                     EnumFamilyCase<P::KelvroLightTypeEnum>, EnumFamilyCase<P::PixelDepth, true>,
                     EnumFamilyCase<P::ImageComponent, true>, EnumFamilyCase<P::ImageClipFieldOrderEnum, true>>;
// This covers eight cases: five plain families and three shared ones.
TYPED_TEST_SUITE(EnumProperty, EnumTypes);

// EnumStrings<E>() gives a table of count strings, and string k stands for enum value k, as the
// Value check below relies on. A fresh property holds no value and reads as a null string with OK.
TYPED_TEST(EnumProperty, StatusTable) {
  using E = typename TypeParam::Enum;
  const auto& table = P::EnumStrings<E>();
  NamedFamily<typename TypeParam::Type> property;
  const char* out = "sentinel";
  ASSERT_EQ(property.GetValue(0, &out), kOfxStatOK);
  EXPECT_EQ(out, nullptr) << "no value reads as a null string";

  const char* last = table.strings[table.count - 1];
  // The last string is copied so SetValue receives a different address from the table's, which
  // means matching must be by content.
  const std::string copy = last;
  ASSERT_EQ(property.SetValue(0, copy.c_str()), kOfxStatOK);
  ASSERT_EQ(property.GetValue(0, &out), kOfxStatOK);
  EXPECT_STREQ(out, last);

  // A null pointer, an empty string, an unknown string and a lower-case spelling of a PixelDepth
  // string are all refused with 11. This shows matching is case-sensitive.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "unknown", "ofxbitdepthfloat"}) {
    EXPECT_EQ(property.SetValue(0, bad), 11);
    const char* one[] = {bad};
    EXPECT_EQ(property.SetValueN(1, one), 11);
  }
  // Only index 0 exists, and a bad index writes nothing, unlike the numeric families.
  for (int index : {-1, 1, INT_MAX}) {
    EXPECT_EQ(property.SetValue(index, table.strings[0]), 10);
    out = "sentinel";
    EXPECT_EQ(property.GetValue(index, &out), 10);
    EXPECT_STREQ(out, "sentinel");
  }
  const char* two[] = {table.strings[0], table.strings[0]};
  const char* outs[2] = {"s0", "s1"};
  // A count of 2 is one past the single element.
  for (int count : {2, -1, INT_MAX}) {
    EXPECT_EQ(property.SetValueN(count, two), 10);
    EXPECT_EQ(property.GetValueN(count, outs), 10);
  }
  EXPECT_EQ(property.SetValueN(0, two), kOfxStatOK);
  EXPECT_EQ(property.GetValueN(0, outs), kOfxStatOK);
  EXPECT_STREQ(outs[0], "s0");
  // Every refused or zero-count call left the last table value in place.
  EXPECT_EQ(property.Value(), static_cast<E>(table.count - 1)) << "refusals change nothing";

  // Count 1 stores table.strings[0] and writes only outs[0].
  EXPECT_EQ(property.SetValueN(1, two), kOfxStatOK);
  EXPECT_EQ(property.GetValueN(1, outs), kOfxStatOK);
  EXPECT_STREQ(outs[0], table.strings[0]);
  EXPECT_STREQ(outs[1], "s1");

  EXPECT_EQ(property.SetValueN(1, nullptr), 3);
  EXPECT_EQ(property.SetValueN(0, nullptr), 3);
  EXPECT_EQ(property.GetValue(0, nullptr), 3);
  EXPECT_EQ(property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(property.GetDimension(nullptr), 3);
  int count = 0;
  EXPECT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 1);

  // Reset returns 9 for an enumeration with no default. The value was already element 0 from the
  // SetValueN above.
  EXPECT_EQ(property.Reset(), 9) << "no default";
  EXPECT_EQ(property.Value(), static_cast<E>(0));
  // A value past the end of the table reads as a null string with OK, not as an error.
  property.SetDirect(static_cast<E>(table.count + 3));
  ASSERT_EQ(property.GetValue(0, &out), kOfxStatOK);
  EXPECT_EQ(out, nullptr) << "a value outside the table reads as null";
  EXPECT_EQ(property.Clone(), nullptr);
}

// "OfxBitDepthFloatBGR" is accepted as a PixelDepth and reads back as "OfxBitDepthFloat", so two
// strings map to one value and reading gives the table's string.
TEST(EnumPropertyCases, BlueFirstDepthReadsBackPlain) {
  NamedFamily<P::EnumBasedProperty<P::PixelDepth>> property;
  ASSERT_EQ(property.SetValue(0, "OfxBitDepthFloatBGR"), kOfxStatOK);
  const char* out = nullptr;
  ASSERT_EQ(property.GetValue(0, &out), kOfxStatOK);
  EXPECT_STREQ(out, "OfxBitDepthFloat");
}

template <class E>
class EnumListProperty : public ::testing::Test {};
using EnumListTypes =
    ::testing::Types<P::ImageComponent, P::ContextType, P::PixelDepth, P::OpenGLPixelDepthEnum>;
TYPED_TEST_SUITE(EnumListProperty, EnumListTypes);

// Enum lists start empty. A string that does not convert is refused with 11 before any growth, and
// a bad index gives 10.
TYPED_TEST(EnumListProperty, StatusTable) {
  using E = TypeParam;
  const auto& table = P::EnumStrings<E>();
  NamedFamily<P::EnumBasedVariableDimProperty<E>> property;
  int count = -1;
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);

  // A refused single set does not grow the list.
  EXPECT_EQ(property.SetValue(3, "unknown"), 11);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(property.SetValue(-1, table.strings[0]), 10);
  EXPECT_EQ(property.SetValue(INT_MAX, table.strings[0]), 10);

  // Setting index 2 grows the list to 3 elements, and elements 0 and 1 hold no value.
  ASSERT_EQ(property.SetValue(2, table.strings[1]), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  const char* out = "sentinel";
  ASSERT_EQ(property.GetValue(0, &out), kOfxStatOK);
  EXPECT_EQ(out, nullptr) << "new elements hold no value";
  ASSERT_EQ(property.GetValue(2, &out), kOfxStatOK);
  EXPECT_STREQ(out, table.strings[1]);
  out = "sentinel";
  EXPECT_EQ(property.GetValue(3, &out), 10);
  EXPECT_EQ(property.GetValue(-1, &out), 10);
  EXPECT_STREQ(out, "sentinel");

  // The second string does not convert: the first is stored, -1 second, 11.
  const char* mixed[] = {table.strings[0], "unknown"};
  EXPECT_EQ(property.SetValueN(2, mixed), 11);
  const char* outs[4] = {"s", "s", "s", "s"};
  // After the mixed write the list holds {strings[0], no value, strings[1]}. Only 3 of the 4 outs
  // are written.
  ASSERT_EQ(property.GetValueN(3, outs), kOfxStatOK);
  EXPECT_STREQ(outs[0], table.strings[0]);
  EXPECT_EQ(outs[1], nullptr);
  EXPECT_STREQ(outs[2], table.strings[1]) << "positions past the count keep their values";
  EXPECT_EQ(outs[3], std::string("s"));
  // A count of 4 is past the 3 elements.
  EXPECT_EQ(property.GetValueN(4, outs), 10);
  EXPECT_EQ(property.GetValueN(-1, outs), 10);
  EXPECT_EQ(property.GetValueN(0, outs), kOfxStatOK);

  EXPECT_EQ(property.SetValueN(0, mixed), kOfxStatOK);
  EXPECT_EQ(property.SetValueN(INT_MAX, mixed), 10);
  EXPECT_EQ(property.SetValueN(2, nullptr), 3);
  EXPECT_EQ(property.GetValue(0, nullptr), 3);
  EXPECT_EQ(property.GetValueN(1, nullptr), 3);
  EXPECT_EQ(property.GetDimension(nullptr), 3);

  // Writing every table string makes the dimension the larger of the current 3 and table.count.
  // For example, a table of two strings leaves 3, because lists never shrink.
  const char* all[16];
  for (int i = 0; i < table.count; ++i) all[i] = table.strings[i];
  ASSERT_EQ(property.SetValueN(table.count, all), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, std::max(3, table.count));

  // Unlike the single enum, Reset on a list returns OK and empties it.
  EXPECT_EQ(property.Reset(), kOfxStatOK);
  ASSERT_EQ(property.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(property.Clone(), nullptr);
}

}  // namespace
