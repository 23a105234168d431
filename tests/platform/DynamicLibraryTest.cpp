/*
 * Exercises the free functions over a raw library handle and the owning DynamicLibrary wrapper,
 * using the system math library as a known target with a known symbol. A successful call is
 * expected to clear the error text. A failed call is expected to put the loader's message, naming
 * the path or symbol, into both the out parameter and LastLibraryError.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kavo::platform;

namespace {

using CosFn = double (*)(double);

TEST(DynamicLibraryTest, LoadsResolvesAndCloses) {
  // The error starts out non-empty, so the test shows that a successful open overwrites it with an
  // empty string.
  std::string error = "stale";
  LibraryHandle lib = OpenLibrary("libm.so.6", &error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_EQ(error, "");
  auto cosine = reinterpret_cast<CosFn>(FindSymbol(lib, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_TRUE(CloseLibrary(lib));
  EXPECT_EQ(LastLibraryError(), "");
}

TEST(DynamicLibraryTest, FailuresCarryTheLoaderText) {
  std::string error;
  EXPECT_EQ(OpenLibrary("/nonexistent/plugin.kvpl", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/plugin.kvpl"), std::string::npos) << error;
  EXPECT_EQ(LastLibraryError(), error);

  // An empty path would give the main program's handle: refused.
  EXPECT_EQ(OpenLibrary("", &error), nullptr);
  EXPECT_FALSE(error.empty());

  LibraryHandle lib = OpenLibrary("libm.so.6");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(FindSymbol(lib, "NoSuchSymbolHere", &error), nullptr);
  EXPECT_NE(error.find("NoSuchSymbolHere"), std::string::npos) << error;
  EXPECT_EQ(FindSymbol(nullptr, "cos", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(CloseLibrary(lib));
  // Closing a null handle is expected to report success.
  EXPECT_TRUE(CloseLibrary(nullptr));
}

TEST(DynamicLibraryTest, OwnerClosesAndMoves) {
  DynamicLibrary missing("/nonexistent/x.so");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_NE(missing.Error().find("/nonexistent/x.so"), std::string::npos);
  EXPECT_EQ(missing.Symbol("cos"), nullptr);
  EXPECT_FALSE(missing.Error().empty());

  DynamicLibrary lib("libm.so.6");
  ASSERT_TRUE(lib.IsOpen()) << lib.Error();
  DynamicLibrary moved(std::move(lib));
  // After the move the source reports closed, so only `moved` holds the handle and closes it.
  EXPECT_FALSE(lib.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  auto cosine = moved.SymbolAs<CosFn>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(moved.SymbolAs<CosFn>("nope_symbol"), nullptr);
  EXPECT_NE(moved.Error().find("nope_symbol"), std::string::npos);
  EXPECT_TRUE(moved.Close());
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
