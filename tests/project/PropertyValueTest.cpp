/*
 * Pins down the value types behind properties: the index of each PropertyValue alternative, that
 * typed reads of another alternative throw, and equality by alternative and value. It also covers
 * the copy and wide-string helpers, the PropertyValueRange getters and default ranges, the time
 * structs, and how KavoColor converts between sRGB and linear storage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/project/PropertyValuePrinting.h"
#include "siblings/project/values/KavoTime.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/values/PropertyValueRange.h"
#include "siblings/project/values/TimeCode.h"

namespace kavo::project {
namespace {

// Reordering the variant's alternatives changes which() for every later kind, and this table fails
// on it.
TEST(PropertyValue, AlternativesKeepTheirOrder) {
  const std::vector<std::pair<PropertyValue, int>> cases = {
      {PropertyValue(1), 0},
      {PropertyValue(1u), 1},
      {PropertyValue(1.0f), 2},
      {PropertyValue(1.0), 3},
      {PropertyValue(true), 4},
      {PropertyValue(Scale3D()), 5},
      {PropertyValue(Orientation3D()), 6},
      {PropertyValue(KavoColor()), 7},
      {PropertyValue(Point2D()), 8},
      {PropertyValue(Point3D()), 9},
      {PropertyValue(Vector2D()), 10},
      {PropertyValue(Vector3D()), 11},
      {PropertyValue(zytl::ZyID()), 12},
      {PropertyValue(Matrix4()), 13},
      {PropertyValue(std::wstring(L"x")), 14},
      {PropertyValue(CustomProperty()), 15},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first.which(), c.second);
}

TEST(PropertyValue, TypedReadOfAnotherAlternativeThrowsBadGet) {
  const PropertyValue i(5);
  EXPECT_EQ(boost::get<int>(i), 5);
  EXPECT_THROW(boost::get<float>(i), boost::bad_get);
  // There is no conversion between numeric alternatives: an int holding 5 is not read as unsigned
  // or as float.
  EXPECT_THROW(boost::get<unsigned int>(i), boost::bad_get);
  const PropertyValue p(Point3D(1, 2, 3));
  EXPECT_THROW(boost::get<Point2D>(p), boost::bad_get);
}

TEST(PropertyValue, EqualMeansSameAlternativeAndValue) {
  EXPECT_EQ(PropertyValue(3), PropertyValue(3));
  // Equal numbers in different alternatives, such as int 3 and unsigned 3, compare unequal.
  EXPECT_FALSE(PropertyValue(3) == PropertyValue(3u));
  EXPECT_FALSE(PropertyValue(3.0f) == PropertyValue(3.0));
  EXPECT_FALSE(PropertyValue(3) == PropertyValue(4));
  EXPECT_EQ(PropertyValue(std::wstring(L"a")), PropertyValue(std::wstring(L"a")));
  // Colors compare their space as well as their channels.
  EXPECT_FALSE(PropertyValue(KavoColor(0.5f, 0.5f, 0.5f, 1, false)) ==
               PropertyValue(KavoColor(0.5f, 0.5f, 0.5f, 1, true)));
}

TEST(PropertyValue, CopyAndWideStringHelpers) {
  const PropertyValue source(Point2D(1.5f, -2.0f));
  const PropertyValue copy = PropertyValueCopy(source);
  EXPECT_EQ(copy.which(), kPoint2D);
  EXPECT_EQ(copy, source);

  std::wstring text(200, L'w');  // beyond any small-string buffer
  const PropertyValue moved = PropertyValueFromWString(std::move(text));
  EXPECT_EQ(boost::get<std::wstring>(moved), std::wstring(200, L'w'));
  // The move takes the long string's buffer, leaving the source empty.
  EXPECT_TRUE(text.empty());
  std::wstring shortText(L"ab");
  // A moved-from std::wstring is only guaranteed to be valid, not empty, so the check below
  // asserts more than a bare move promises.
  PropertyValueFromWString(std::move(shortText));
  EXPECT_TRUE(shortText.empty());
}

TEST(PropertyValue, GetIfPoint2D) {
  // A null pointer and any other alternative, including a Vector2D with the same two coordinates,
  // give null rather than a throw.
  EXPECT_EQ(PropertyValueGetIfPoint2D(static_cast<const PropertyValue*>(nullptr)), nullptr);
  const PropertyValue p3(Point3D(1, 2, 3));
  EXPECT_EQ(PropertyValueGetIfPoint2D(&p3), nullptr);
  const PropertyValue v2(Vector2D(1, 2));
  EXPECT_EQ(PropertyValueGetIfPoint2D(&v2), nullptr);
  const PropertyValue p2(Point2D(4, 5));
  const Point2D* got = PropertyValueGetIfPoint2D(&p2);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->x, 4.0f);
  EXPECT_EQ(got->y, 5.0f);
}

TEST(PropertyValueRange, PointGettersCheckTheAlternative) {
  const PropertyValueRange r2(Point2D(0, 1), Point2D(2, 3));
  EXPECT_EQ(r2.MinPoint2D(), Point2D(0, 1));
  EXPECT_EQ(r2.MaxPoint2D(), Point2D(2, 3));
  // The point getters check the stored alternative, so a Point2D range read as Point3D throws.
  EXPECT_THROW(r2.MinPoint3D(), boost::bad_get);
  const PropertyValueRange r3(Point3D(0, 1, 2), Point3D(3, 4, 5));
  EXPECT_EQ(r3.MaxPoint3D(), Point3D(3, 4, 5));
  EXPECT_THROW(r3.MaxPoint2D(), boost::bad_get);
  const PropertyValueRange f(0.0f, 1.0f);
  EXPECT_THROW(f.MinPoint2D(), boost::bad_get);
}

TEST(PropertyValueRange, MultiTurnDegreesSpanSeveralTurnsEitherWay) {
  const float lo = boost::get<float>(PropertyValueRange::Min::Degrees());
  const float hi = boost::get<float>(PropertyValueRange::Max::Degrees());
  // At least two full turns each way, and symmetric around zero.
  EXPECT_LE(lo, -720.0f);
  EXPECT_GE(hi, 720.0f);
  EXPECT_EQ(lo, -hi);
}

TEST(PropertyValueRange, DefaultRangeOfPointsSpansAllFloats) {
  const auto r = PropertyValueRange::DefaultFor(Point2D(3, 4));
  // Points get the whole float range, from lowest (the most negative finite float) to max.
  EXPECT_EQ(r.MinPoint2D().x, std::numeric_limits<float>::lowest());
  EXPECT_EQ(r.MaxPoint2D().y, std::numeric_limits<float>::max());
  const auto s = PropertyValueRange::DefaultFor(std::wstring(L"t"));
  EXPECT_EQ(s.Minimum().which(), kWString);
}

TEST(TimeValues, DefaultTimeCodeCountsThirtyFramesAndAssignmentCopiesAll) {
  const TimeCode def;
  EXPECT_EQ(def.FrameRate, 30.0);
  EXPECT_EQ(def.Hours + def.Minutes + def.Seconds + def.Frames + def.Flags, 0);
  TimeCode t;
  t.Hours = 1; t.Minutes = 2; t.Seconds = 3; t.Frames = 4; t.FrameRate = 25.0; t.Flags = 1;
  TimeCode u;
  u = t;
  EXPECT_EQ(u, t);
  KavoTime k;
  // 480 ms is where frame 12 falls at 25 fps (12 / 25 s); the struct keeps both fields as given.
  k.Frame = 12; k.Milliseconds = 480.0; k.FrameRate = 25.0;
  KavoTime l;
  l = std::move(k);
  EXPECT_EQ(l.Frame, 12);
  EXPECT_EQ(l.Milliseconds, 480.0);
  // The two structs must keep the same size.
  EXPECT_EQ(sizeof(TimeCode), sizeof(KavoTime));
}

TEST(KavoColor, ReadersConvertOnlyBetweenSpaces) {
  // Each case stores one gray level in one space and reads it in one space. A read in the stored
  // space returns the level unchanged; a read in the other space converts it with the sRGB curve.
  struct Case { float stored; bool storedLinear; bool readLinear; float expected; };
  const Case cases[] = {
      {0.5f, false, false, 0.5f},
      {0.5f, false, true, 0.21404114f},   // sRGB 0.5 in linear light
      {0.21404114f, true, false, 0.5f},
      {0.2f, true, true, 0.2f},
      {0.0f, false, true, 0.0f},
      {1.0f, false, true, 1.0f},
      {0.04f, false, true, 0.04f / 12.92f},  // the straight part of the curve
  };
  for (const auto& c : cases) {
    const KavoColor col(c.stored, c.stored, c.stored, 0.25f, c.storedLinear);
    EXPECT_NEAR(col.R(c.readLinear), c.expected, 1e-5f) << c.stored << " " << c.storedLinear << c.readLinear;
    EXPECT_NEAR(col.G(c.readLinear), c.expected, 1e-5f);
    EXPECT_NEAR(col.B(c.readLinear), c.expected, 1e-5f);
    EXPECT_EQ(col.A(), 0.25f);  // alpha is never converted
  }
}

TEST(KavoColor, AssignmentCopiesChannelsAndSpace) {
  KavoColor a(0.1f, 0.2f, 0.3f, 0.4f, true);
  KavoColor b;
  b = a;
  // Assignment copies the linear flag too, so b compares equal and reads as linear.
  EXPECT_EQ(b, a);
  EXPECT_TRUE(b.IsLinear());
  KavoColor c;
  // A color built without the flag is sRGB, and R() with no argument returns the stored 0.9
  // unchanged.
  c = KavoColor(0.9f, 0.8f, 0.7f);
  EXPECT_FLOAT_EQ(c.R(), 0.9f);
  EXPECT_FALSE(c.IsLinear());
}

}  // namespace
}  // namespace kavo::project
