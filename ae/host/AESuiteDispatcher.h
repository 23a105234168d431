#pragma once
// The suite broker behind the basic suite: which suites and versions the
// host serves, and their tables. Every table is built once, on the first
// request, and lives as long as the process: a plug-in may keep a table's
// address while its library is loaded.
#include <cstdint>
#include <vector>

#include "SPTypes.h"

namespace kavo::pendrel {

// One served version of a suite.
struct ServedSuiteVersion {
  int32_t version;
  int slots;
  const void* table;
};

struct ServedSuite {
  const char* name;
  std::vector<ServedSuiteVersion> versions;
};

// The served suites in the order a request tests them.
const std::vector<ServedSuite>& ServedSuites();

// Stores the table of `name` at `version` through `suite` and answers 0.
// An unknown name, a version the suite does not accept, or a null argument
// answers '!IMP' and leaves `suite` as it was.
SPErr AcquireSuite(const char* name, int32_t version, const void** suite);
// 1 when both names are the same bytes, else 0; no case folding.
SPBoolean IsEqualSuiteName(const char* first, const char* second);

}  // namespace kavo::pendrel
