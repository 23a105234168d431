// A real plug-in acquires suites during its parameter set-up: what it logs
// must be what the broker answers here, table addresses included.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ae/host/AESuiteDispatcher.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/adapters/PluginAE2DEffect.h"
#include "tests/ae/AETestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using pendrel::test::CopyAETestPlugin;
using pendrel::test::ReadLines;
using pendrel::test::ScopedEnv;
using pendrel::test::TempDir;
using pendrel::test::WidePath;

// Splits a log line on '|'; a trailing '|' adds no empty field, so "a|b|" gives two parts.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  return parts;
}

TEST(AESuitesPlugin, LogMatchesTheBrokersAnswers) {
  TempDir dir;
  const std::string log = dir.File("suites.log");
  // The variable is set before the plug-in file is opened and the adapter created, so every
  // request and call the plug-in makes is written to this log.
  ScopedEnv env("PENDREL_AE_SUITES_LOG", log.c_str());
  auto file = std::make_shared<kavo::pendrel::AEPluginFile>(
      WidePath(CopyAETestPlugin("ae_suites", dir.File("ae_suites.aex"))), nullptr);
  // The adapter's question runs the parameter set-up, where the plug-in
  // names its button.
  const auto adapter = kavo::pendrel::PluginAE2DEffect::Create(file);
  EXPECT_EQ(adapter->OptionsButtonName(), "Suites Options");
  const std::vector<std::string> lines = ReadLines(log);
  // A short log means the set-up did not run, so the field checks below would prove little.
  ASSERT_GT(lines.size(), 50u);

  int requests = 0, served = 0;
  std::vector<std::string> calls;
  for (const std::string& line : lines) {
    // Lines starting "call " record callbacks, not suite requests, and are compared as a whole at
    // the end.
    if (line.rfind("call ", 0) == 0) {
      calls.push_back(line);
      continue;
    }
    const std::vector<std::string> parts = Split(line);
    // A request line holds suite name, version, error code and either the table address or "kept".
    ASSERT_EQ(parts.size(), 4u) << line;
    ++requests;
    const void* table = nullptr;
    // Asking the broker again must give the same answer and table address the plug-in saw.
    const SPErr answer = kavo::pendrel::AcquireSuite(parts[0].c_str(), std::stoi(parts[1]), &table);
    char hex[16];
    // The code is written as eight zero-padded lowercase hex digits, so 0 becomes "00000000".
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(answer));
    EXPECT_EQ(parts[2], hex) << line;
    if (answer == 0) {
      ++served;
      char address[32];
      std::snprintf(address, sizeof address, "%p", table);
      EXPECT_EQ(parts[3], address) << line;
    } else {
      EXPECT_EQ(parts[3], "kept") << line << ": a refusal leaves the plug-in's pointer";
    }
  }
  // Of the 54 requests, 47 succeed and 7 are refused.
  EXPECT_EQ(requests, 54);
  EXPECT_EQ(served, 47);
  const std::vector<std::string> wantCalls = {
      "call PF_AppGetColor 1003 0 9696 9696 9696",
      "call PF_SetOptionsButtonName 0",
      "call AEGP_GetDefaultCameraDistanceToImagePlane 0 1866.5999755859375",
      "call AEGP_DoCommand 10314 0 10315 13",
  };
  // The callbacks must appear in exactly this order.
  EXPECT_EQ(calls, wantCalls);
}

}  // namespace
