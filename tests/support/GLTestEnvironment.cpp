#include "tests/support/GLTestEnvironment.h"

#include <gtest/gtest.h>

namespace pendrel::test {
namespace {

kavo::platform::GLContextHandles g_main;

class GLEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_main = kavo::platform::CreateAndMakeCurrentHeadless(); }
  void TearDown() override {
    kavo::platform::ReleaseGLContext();
    kavo::platform::DestroyGLContext(g_main.context);
    g_main = {};
  }
};

}  // namespace

const kavo::platform::GLContextHandles& MainGLContext() { return g_main; }

}  // namespace pendrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new pendrel::test::GLEnvironment);
  return RUN_ALL_TESTS();
}
