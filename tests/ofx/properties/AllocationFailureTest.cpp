// Memory running out while a plug-in grows a list or stores a string: the
// property answers 8 (kOfxStatErrMemory) and keeps its value; no allocation
// failure escapes towards the plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ofx/properties/PropertyFamilies.h"

namespace {
// Armed by a test on its own thread: the next allocation fails.
thread_local bool failNextAllocation = false;
}  // namespace

// The test program's allocator, so a test can make one allocation fail.
void* operator new(std::size_t size) {
  if (failNextAllocation) {
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Its nothrow form from the same heap: libraries of the process (llvmpipe's
// shader compiler) free what they got from it with plain delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace P = kavo::pendrel::OFX::Properties;

namespace {

template <class Base>
class Named : public Base {
 public:
  using Base::Base;
  const char* Name() const override { return "TestProperty"; }
};

TEST(AllocationFailure, GrowingAListAnswersEightAndKeepsTheList) {
  Named<P::VariableDim_property<int>> ints;
  ASSERT_EQ(ints.SetValue(1, 7), kOfxStatOK);
  failNextAllocation = true;
  EXPECT_EQ(ints.SetValue(5000, 1), kOfxStatErrMemory);
  const int many[64] = {};
  failNextAllocation = true;
  EXPECT_EQ(ints.SetValueN(64, many), kOfxStatErrMemory);
  int count = 0;
  ASSERT_EQ(ints.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 2);
  int value = 0;
  ASSERT_EQ(ints.GetValue(1, &value), kOfxStatOK);
  EXPECT_EQ(value, 7);

  Named<P::EnumBasedVariableDimProperty<P::ContextType>> contexts;
  const char* filter[] = {"OfxImageEffectContextFilter", "OfxImageEffectContextFilter"};
  failNextAllocation = true;
  EXPECT_EQ(contexts.SetValueN(2, filter), kOfxStatErrMemory);
  failNextAllocation = true;
  EXPECT_EQ(contexts.SetValue(3, filter[0]), kOfxStatErrMemory);
  ASSERT_EQ(contexts.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  failNextAllocation = false;
}

TEST(AllocationFailure, StoringAStringAnswersEightAndKeepsTheOldOne) {
  const char* longText = "a string long enough to need memory of its own";
  Named<P::Simple_c_string_property> one("kept");
  failNextAllocation = true;
  EXPECT_EQ(one.SetValue(0, longText), kOfxStatErrMemory);
  EXPECT_EQ(one.Value(), "kept");

  Named<P::Simple_property<const char*, 2>> two;
  const char* both[] = {longText, longText};
  failNextAllocation = true;
  EXPECT_EQ(two.SetValueN(2, both), kOfxStatErrMemory);
  EXPECT_EQ(two.Value(0), "");

  Named<P::VariableDim_property<const char*>> list;
  ASSERT_EQ(list.SetValue(0, "first"), kOfxStatOK);
  failNextAllocation = true;
  EXPECT_EQ(list.SetValue(0, longText), kOfxStatErrMemory);
  failNextAllocation = true;
  EXPECT_EQ(list.SetValueN(2, both), kOfxStatErrMemory);
  const char* out = nullptr;
  ASSERT_EQ(list.GetValue(0, &out), kOfxStatOK);
  EXPECT_STREQ(out, "first");
  int count = 0;
  ASSERT_EQ(list.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 1);
  failNextAllocation = false;
}

}  // namespace
