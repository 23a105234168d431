// The project library that ships holds no test code: the sample-project
// builder and the application-side callbacks live in kavoproject_testing.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "siblings/project/project/ObjectID.h"

namespace kavo::project {
namespace {

TEST(ProjectLibraryContents, TestCodeIsNotInTheSharedLibrary) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&NewObjectID), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  ASSERT_NE(std::string(info.dli_fname).find("libkavoproject"), std::string::npos) << info.dli_fname;
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();

  EXPECT_NE(dlsym(library, "_ZN4kavo7project11NewObjectIDEv"), nullptr);  // the probe itself
  for (const char* symbol : {
           "_ZTVN4kavo7project15SimpleCallbacksE",            // SimpleCallbacks' virtual table
           "_ZN4kavo7project7testing18BuildSampleProjectEv",  // testing::BuildSampleProject()
       })
    EXPECT_EQ(dlsym(library, symbol), nullptr) << symbol;
  dlclose(library);
}

}  // namespace
}  // namespace kavo::project
