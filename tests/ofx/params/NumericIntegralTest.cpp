// Integrals of double parameters over a range of frames agree with a
// numerical integration of what the plug-in reads over that range: static
// and keyed properties, ranges inside, across and outside the keys, held
// keys, converted positions, and each component of the 2D and 3D doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ofx/params/Double2DParameter.h"
#include "ofx/params/Double3DParameter.h"
#include "ofx/params/DoubleParameter.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using project::Point2D;

namespace {

// Midpoint rule over what the plug-in reads at each sample time.
double Numerical(double time1, double time2, const std::function<double(double)>& read) {
  // With 4000 samples, the widest range (-10 to 40) has steps of 0.0125 frames. The midpoint rule
  // is exact on each linear piece, so error only comes from the few steps that hold a key or a
  // jump.
  const int samples = 4000;
  // The step is negative when time2 is below time1, so a reversed range sums to minus the forward
  // one. An empty range such as {7, 7} gives a zero step and a sum of 0.
  const double step = (time2 - time1) / samples;
  double sum = 0;
  for (int i = 0; i < samples; ++i) sum += read(time1 + (i + 0.5) * step) * step;
  return sum;
}

// A range of plug-in times in frames, passed in the order written, so reversed and empty ranges
// reach the integral unchanged.
struct Range {
  double time1, time2;
};

// Inside, across, outside, before, reversed, empty, and across at a
// fractional start.
const Range kRanges[] = {{0, 25}, {5, 15}, {-10, 40}, {30, 50}, {-20, -5}, {25, 0}, {7, 7}, {2.3, 31.7}};

class DoubleIntegral : public ::testing::Test {
 protected:
  // Defines "Value" with the given double type, instantiates the world and returns the instance.
  // It uses EXPECT rather than ASSERT because a fatal assertion cannot leave a function that
  // returns a reference.
  OFX::DoubleParameter& Make(const char* type) {
    auto value = world.Define<OFX::DoubleParameter>("Value");
    EXPECT_EQ(value->SetString(kOfxParamPropDoubleType, 0, type), kOfxStatOK);
    world.Instantiate();
    return world.Get<OFX::DoubleParameter>("Value");
  }

  double Integral(OFX::DoubleParameter& value, const Range& r) {
    // Starts at -1 so that a call which reports success without writing its output shows up as a
    // mismatch.
    double result = -1;
    EXPECT_EQ(ParamGetIntegral(&value, r.time1, r.time2, &result), kOfxStatOK);
    return result;
  }

  double Reference(OFX::DoubleParameter& value, const Range& r) {
    // The reference reads through the same value-at-time call as the plug-in, so it includes the
    // same time conversion.
    return Numerical(r.time1, r.time2, [&](double t) {
      double v = 0;
      EXPECT_EQ(ParamGetValueAtTime(&value, t, &v), kOfxStatOK);
      return v;
    });
  }

  // The plug-in reads at whole milliseconds, so what it samples moves by up
  // to half a millisecond against the keys: a few hundredths here.
  void ExpectAgreement(OFX::DoubleParameter& value) {
    for (const Range& r : kRanges) {
      SCOPED_TRACE(std::to_string(r.time1) + " to " + std::to_string(r.time2));
      EXPECT_NEAR(Integral(value, r), Reference(value, r), 0.2);
    }
  }

  ParamWorld world;
};

TEST_F(DoubleIntegral, StaticValueTimesFrames) {
  auto& value = Make(kOfxParamDoubleTypePlain);
  // A static 2 over 25 frames integrates to 50. Reversing the range flips the sign, and an empty
  // range gives 0.
  world.Properties().SetStaticValue("Value", 2.0f);
  EXPECT_DOUBLE_EQ(Integral(value, {0, 25}), 50.0);
  EXPECT_DOUBLE_EQ(Integral(value, {25, 0}), -50.0);
  EXPECT_DOUBLE_EQ(Integral(value, {3, 3}), 0.0);
  ExpectAgreement(value);
}

TEST_F(DoubleIntegral, KeyedValueOverAnyRange) {
  auto& value = Make(kOfxParamDoubleTypePlain);
  auto keys = world.Properties().KeyFrames("Value");
  keys->Set(0, 0.0f);
  keys->Set(1000, 10.0f);
  // With 0 at 0 ms and 10 at 1000 ms, the expected values put 1000 ms at frame 25, a rise of 0.4
  // per frame. Outside the keys the end values hold, so -10 to 40 gives 0 + 125 + 15 × 10 = 275.
  EXPECT_DOUBLE_EQ(Integral(value, {0, 25}), 125.0);
  EXPECT_DOUBLE_EQ(Integral(value, {5, 15}), 40.0);
  EXPECT_DOUBLE_EQ(Integral(value, {-10, 40}), 275.0);
  EXPECT_DOUBLE_EQ(Integral(value, {30, 50}), 200.0);
  EXPECT_DOUBLE_EQ(Integral(value, {25, 0}), -125.0);
  ExpectAgreement(value);
  // More keys, and another frame rate.
  keys->Set(400, -5.0f);
  keys->Set(1400, 3.0f);
  ExpectAgreement(value);
  // At 30 frames per second the same frame ranges cover other stretches of the keys, and the
  // reference follows them through the same reads.
  world.instance->SetFrameRate(30);
  ExpectAgreement(value);
}

TEST_F(DoubleIntegral, HeldKeys) {
  auto& value = Make(kOfxParamDoubleTypePlain);
  auto keys = world.Properties().KeyFrames("Value");
  keys->Set(0, 0.0f);
  keys->Set(400, 4.0f);
  keys->Set(1000, 10.0f);
  // With interpolation off, each key holds until the next: 0 up to frame 10 (400 ms), then 4 up to
  // frame 25. That gives 4 × 15 over the range 0 to 25.
  keys->SetCanTemporallyInterpolate(false);
  EXPECT_DOUBLE_EQ(Integral(value, {0, 25}), 4.0 * 15);
  ExpectAgreement(value);
}

TEST_F(DoubleIntegral, ConvertedPositions) {
  auto& value = Make(kOfxParamDoubleTypeNormalisedXAbsolute);
  // Against width 100, the keys read 0 to 1 over frames 0 to 25, so the integral is half of 25.
  world.SetProjectSize(100, 50);
  auto keys = world.Properties().KeyFrames("Value");
  keys->Set(0, -50.0f);   // reads 0
  keys->Set(1000, 50.0f); // reads 1
  EXPECT_DOUBLE_EQ(Integral(value, {0, 25}), 12.5);
  ExpectAgreement(value);
}

TEST_F(DoubleIntegral, NullOutputAndNoInstance) {
  auto& value = Make(kOfxParamDoubleTypePlain);
  // A null output is accepted and answers OK. The context parameter below has no effect instance
  // and answers kOfxStatErrUnknown.
  EXPECT_EQ(ParamGetIntegral(&value, 0.0, 1.0, static_cast<double*>(nullptr)), kOfxStatOK);
  double out = 0;
  EXPECT_EQ(ParamGetIntegral(&world.ContextParameter<OFX::DoubleParameter>("Value"), 0.0, 1.0, &out),
            kOfxStatErrUnknown);
}

TEST(ComponentIntegral, EachComponentOfTwoAndThreeDimensionalDoubles) {
  ParamWorld world;
  auto pair = world.Define<OFX::Double2DParameter>("Pair");
  // Pair reads normalised against the project size set below: x stored 0 to 1920 reads 0 to 1, and
  // y stored ±1080 reads ±1.
  ASSERT_EQ(pair->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXY), kOfxStatOK);
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  world.Define<OFX::Double3DParameter>("Vector");
  world.Instantiate();
  // The size is set after Instantiate and before any read, and both 2D conversions depend on it.
  world.SetProjectSize(1920, 1080);
  auto& properties = world.Properties();
  // Components keyed at different times; one static.
  properties.KeyFrames("Pair:_x")->Set(0, 0.0f);
  properties.KeyFrames("Pair:_x")->Set(1000, 1920.0f);
  properties.KeyFrames("Pair:_y")->Set(400, 1080.0f);
  properties.KeyFrames("Pair:_y")->Set(600, -1080.0f);
  // Point is keyed as a whole with Point2D values, while Pair and Vector are keyed per component.
  properties.KeyFrames("Point")->Set(200, Point2D(0, 0));
  properties.KeyFrames("Point")->Set(800, Point2D(100, -50));
  properties.KeyFrames("Vector:_x")->Set(0, 1.0f);
  properties.KeyFrames("Vector:_x")->Set(1000, 3.0f);
  properties.SetStaticValue("Vector:_y", 7.0f);
  properties.KeyFrames("Vector:_z")->Set(500, -2.0f);
  properties.KeyFrames("Vector:_z")->Set(700, 2.0f);

  auto& pairInstance = world.Get<OFX::Double2DParameter>("Pair");
  auto& pointInstance = world.Get<OFX::Double2DParameter>("Point");
  auto& vector = world.Get<OFX::Double3DParameter>("Vector");
  for (const Range& r : kRanges) {
    SCOPED_TRACE(std::to_string(r.time1) + " to " + std::to_string(r.time2));
    // Both 2D parameters go through the same checks, and the trace names the one that failed.
    for (OFX::Double2DParameter* p : {&pairInstance, &pointInstance}) {
      SCOPED_TRACE(p->Name());
      double x = 0, y = 0;
      ASSERT_EQ(ParamGetIntegral(p, r.time1, r.time2, &x, &y), kOfxStatOK);
      for (int c = 0; c < 2; ++c) {
        const double reference = Numerical(r.time1, r.time2, [&](double t) {
          double v[2] = {0, 0};
          EXPECT_EQ(ParamGetValueAtTime(p, t, &v[0], &v[1]), kOfxStatOK);
          return v[c];
        });
        // Point's x reads around 1000, so its integrals reach tens of thousands. The relative term
        // adds 0.5 to the tolerance at 50000.
        EXPECT_NEAR(c == 0 ? x : y, reference, 0.05 + 1e-5 * std::abs(reference)) << c;
      }
    }
    double v[3] = {0, 0, 0};
    ASSERT_EQ(ParamGetIntegral(&vector, r.time1, r.time2, &v[0], &v[1], &v[2]), kOfxStatOK);
    for (int c = 0; c < 3; ++c) {
      const double reference = Numerical(r.time1, r.time2, [&](double t) {
        double w[3] = {0, 0, 0};
        EXPECT_EQ(ParamGetValueAtTime(&vector, t, &w[0], &w[1], &w[2]), kOfxStatOK);
        return w[c];
      });
      EXPECT_NEAR(v[c], reference, 0.05) << c;
    }
  }
  // Exact values: x of the pair reads 0 to 1 over 25 frames; the point's x
  // is offset by half the width.
  double x = 0, y = 0;
  ASSERT_EQ(ParamGetIntegral(&pairInstance, 0.0, 25.0, &x, &y), kOfxStatOK);
  EXPECT_DOUBLE_EQ(x, 12.5);
  EXPECT_NEAR(y, 0.0, 1e-9) << "y: +1 before 400 ms, -1 after 600 ms, symmetric";
  // Passing a null y computes only x. Point's x reads 960 plus the stored value, rising from 960
  // to 1060 between frames 5 and 20, so the integral is the mean times 15, which is 15150.
  ASSERT_EQ(ParamGetIntegral(&pointInstance, 5.0, 20.0, &x, nullptr), kOfxStatOK);
  EXPECT_DOUBLE_EQ(x, (960 + 1060) * 0.5 * 15);
  // Null outputs are skipped; both null still answers 0.
  EXPECT_EQ(ParamGetIntegral(&vector, 0.0, 1.0, nullptr, &y, nullptr), kOfxStatOK);
  // Vector's y is a static 7, so one frame integrates to 7.
  EXPECT_DOUBLE_EQ(y, 7.0);
  EXPECT_EQ(ParamGetIntegral(&pairInstance, 0.0, 1.0, nullptr, nullptr), kOfxStatOK);
}

}  // namespace
