// After Effects-style plug-in files on disk: finding them, reading them
// without running their code, and when their library stays loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/PiPL.h"
#include "platform/elf/ElfSection.h"
#include "tests/ae/AETestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::AEPluginFile;
using pendrel::test::AETestPlugin;
using pendrel::test::CopyAETestPlugin;
using pendrel::test::ScopedEnv;
using pendrel::test::TempDir;
using pendrel::test::WidePath;

// Discovery is recursive (deep.aex sits three folders down) and matches extensions in any case
// (top.PLUGIN is found). It skips .so and .kvpl files and follows neither the file link nor the
// folder link, so each real file is listed once. The expected order a, c, b is the sorted order of
// the full paths: "a/b/c/deep.aex" < "a/x.kvplx" < "top.PLUGIN".
TEST(AEPluginFile, PathsNestedAnyCaseNoLinks) {
  TempDir dir;
  const std::string a = CopyAETestPlugin("probe", dir.File("a/b/c/deep.aex"));
  const std::string b = CopyAETestPlugin("probe", dir.File("top.PLUGIN"));
  const std::string c = CopyAETestPlugin("probe", dir.File("a/x.kvplx"));
  CopyAETestPlugin("probe", dir.File("a/other.so"));
  CopyAETestPlugin("probe", dir.File("a/native.kvpl"));
  fs::create_symlink(a, dir.File("link.aex"));
  fs::create_directory_symlink(dir.File("a"), dir.File("linked-folder"));
  const std::vector<std::wstring> paths = AEPluginFile::GetPluginPaths(WidePath(dir.Path()));
  EXPECT_EQ(paths, (std::vector<std::wstring>{WidePath(a), WidePath(c), WidePath(b)}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(AEPluginFile::GetPluginPaths(WidePath(dir.File("missing"))).empty());
}

TEST(AEPluginFile, ReadsMetadataWithoutRunningCode) {
  TempDir dir;
  const std::string marker = dir.File("marker");
  // The marker file named by this variable must still be absent after construction (checked
  // below), which shows the metadata came from the file's bytes and no plug-in code ran.
  ScopedEnv env("PENDREL_AE_PROBE_MARKER", marker.c_str());
  const std::string path = CopyAETestPlugin("probe", dir.File("nested/one/probe.aex"));
  AEPluginFile file(WidePath(path), nullptr);
  EXPECT_FALSE(fs::exists(marker)) << "the plug-in's constructor ran while its PiPL was read";
  EXPECT_FALSE(file.IsLibraryLoaded());
  // Checks the process as well as the object's own flag, so a library that was opened to read the
  // data and then left loaded also fails.
  EXPECT_FALSE(pendrel::test::LibraryStillLoaded(path));
  EXPECT_EQ(file.Name(), L"Probe");
  EXPECT_EQ(file.CategoryPath(), L"Tests|After Effects");
  EXPECT_EQ(file.ReverseDomainName(), "net.pendrel.test.aeprobe");
  // The ID is computed from the reverse domain name alone, so it is the same on every read of the
  // same file.
  EXPECT_EQ(file.ID(), kavo::pendrel::DerivePluginID("net.pendrel.test.aeprobe"));
  EXPECT_EQ(file.Version(), (kavo::project::AbstractPlugin::VersionInfo{2, 3, 1, 7}));
  EXPECT_EQ(file.Type(), kavo::project::AbstractPlugin::Type2D);
  EXPECT_EQ(file.RequiredFeatures(), 0x41) << "custom UI flag";
  EXPECT_EQ(file.Path(), WidePath(path));
  EXPECT_EQ(file.EntryName(), "EffectMain");
  // Fields that the probe's PiPL does not carry read as empty strings or zero, and reading them
  // does not throw.
  EXPECT_TRUE(file.Keywords().empty() && file.Author().empty() && file.Copyright().empty());
  EXPECT_EQ(file.NumberOfParams(), 0);

  // Read in place rather than copied. The type and the required features also come from the PiPL,
  // here the audio type with feature value 1.
  AEPluginFile audio(WidePath(AETestPlugin("audio")), nullptr);
  EXPECT_EQ(audio.Type(), kavo::project::AbstractPlugin::TypeAudio);
  EXPECT_EQ(audio.RequiredFeatures(), 1);
}

// Each bad input must throw std::runtime_error carrying exactly the listed message. Input that is
// not ELF, is cut to 40 bytes, or is missing reports "LoadLibrary failed". ELF files with a
// readable header but a bad section table get the more specific PIPL message. Any other exception
// type escapes the loop and fails the test.
TEST(AEPluginFile, RefusedFiles) {
  TempDir dir;
  const std::string probe = AETestPlugin("probe");
  std::vector<char> bytes = pendrel::test::ReadBytes(probe);
  // The patches below write up to index 0x3F (63), so the copy must be longer than 64 bytes.
  ASSERT_GT(bytes.size(), 64u);
  auto write = [&](const std::string& name, const std::vector<char>& content) {
    return dir.Write(name, std::string(content.begin(), content.end()));
  };
  // Each broken copy changes only header bytes, so only one check fails and its message is the one
  // expected.
  std::vector<char> badTable = bytes;
  badTable[0x28] = static_cast<char>(0xF0);  // e_shoff far past the end
  badTable[0x2E] = static_cast<char>(0x7F);
  std::vector<char> badNames = bytes;
  badNames[0x3E] = static_cast<char>(0xFF);  // e_shstrndx out of range
  badNames[0x3F] = static_cast<char>(0x7F);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {AETestPlugin("nopipl"), "Unable to find PIPL"},
      {dir.Write("text.aex", "not a plug-in"), "LoadLibrary failed"},
      {write("half.aex", std::vector<char>(bytes.begin(), bytes.begin() + 40)), "LoadLibrary failed"},
      {write("table.aex", badTable), "Unable to load PIPL: section table offset past the end of the file"},
      {write("names.aex", badNames), "Unable to load PIPL: section name table index out of range"},
      {dir.File("missing.aex"), "LoadLibrary failed"},
  };
  for (const Case& c : cases) {
    try {
      AEPluginFile file(WidePath(c.path), nullptr);
      // Reaching this line means the constructor returned without throwing.
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.path;
    }
  }
}

// Looks up sections straight from a memory buffer by exact name: ".rsrc.PIPL" is a prefix of the
// real section name, yet it gives NotFound rather than a match.
TEST(AEPluginFile, ElfSectionsReadInsideTheFile) {
  const std::vector<char> raw = pendrel::test::ReadBytes(AETestPlugin("probe"));
  const std::vector<uint8_t> bytes(raw.begin(), raw.end());
  using Status = kavo::platform::ElfSectionResult::Status;
  const auto pipl = kavo::platform::ReadElfSectionFromBytes(bytes.data(), bytes.size(), ".rsrc.PIPL.16000");
  ASSERT_EQ(pipl.status, Status::Found);
  EXPECT_EQ(kavo::pendrel::ReadPiPL(pipl.bytes).matchName, "net.pendrel.test.aeprobe");
  const auto icon = kavo::platform::ReadElfSectionFromBytes(bytes.data(), bytes.size(), ".rsrc.PNG.ICON");
  ASSERT_EQ(icon.status, Status::Found);
  // A PNG file begins with one signature byte followed by the letters PNG, so this shows the
  // section bytes start at the icon's first byte.
  EXPECT_EQ(std::string(icon.bytes.begin() + 1, icon.bytes.begin() + 4), "PNG");
  EXPECT_EQ(kavo::platform::ReadElfSectionFromBytes(bytes.data(), bytes.size(), ".rsrc.PIPL").status,
            Status::NotFound);
  // Every cut of the file is refused or read, never read past its end (the
  // sanitizers watch); the section table lies at the end, so most cuts fail.
  for (size_t size = 0; size < bytes.size(); size += 97) {
    // Sizes run 0, 97, 194 and so on, always strictly below the full length, so the empty buffer
    // is tried and every cut is missing at least its tail.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    const auto result = kavo::platform::ReadElfSectionFromBytes(cut.data(), cut.size(), ".rsrc.PIPL.16000");
    EXPECT_NE(result.status, Status::Found) << size;
  }
}

TEST(AEPluginFile, FuzzSeedsReachTheReaders) {
  // The seeds are hand-made ELF files: the valid one must reach the PiPL,
  // or the fuzzer starts from nothing.
  const char* source = std::getenv("PENDREL_TEST_SOURCE_DIR");
  // The path below is built from this variable, so the test stops here when it is unset.
  ASSERT_NE(source, nullptr);
  const std::vector<char> raw =
      pendrel::test::ReadBytes(std::string(source) + "/tests/fuzz/corpus/ae_elf_section/valid");
  const std::vector<uint8_t> bytes(raw.begin(), raw.end());
  const auto pipl = kavo::platform::ReadElfSectionFromBytes(bytes.data(), bytes.size(), ".rsrc.PIPL.16000");
  ASSERT_EQ(pipl.status, kavo::platform::ElfSectionResult::Status::Found);
  // The seed's PiPL name comes back as the wide string "Blur", which shows the whole chain from
  // ELF section to PiPL fields decodes.
  EXPECT_EQ(kavo::pendrel::ReadPiPL(pipl.bytes).name, L"Blur");
}

// While a reader object lives after EnsurePluginSetup, every plug-in's library is loaded. After
// the object is destroyed, only keeploaded and sphere remain loaded, and probe is unloaded.
TEST(AEPluginFile, KeepLoadedRules) {
  struct Case {
    const char* plugin;
    bool kept;
  };
  // Copies, so that a library kept loaded by one test run stays apart from
  // every other test's files.
  TempDir dir;
  for (const Case& c : {Case{"probe", false}, Case{"keeploaded", true}, Case{"sphere", true}}) {
    // Each plug-in gets its own subfolder, so the three copies have different paths and
    // LibraryStillLoaded checks one specific copy.
    const std::string path = CopyAETestPlugin(c.plugin, dir.File(std::string(c.plugin) + "/copy.aex"));
    {
      AEPluginFile file(WidePath(path), nullptr);
      file.EnsurePluginSetup();
      // The entry point can only be found once setup has loaded the library. ASSERT stops the test
      // here, because the later checks would mean nothing without it.
      ASSERT_TRUE(file.HasEntryPoint()) << c.plugin;
      EXPECT_TRUE(pendrel::test::LibraryStillLoaded(path));
    }
    // Runs after the inner scope has destroyed the reader, so this sees only whether the library
    // outlived its owner.
    EXPECT_EQ(pendrel::test::LibraryStillLoaded(path), c.kept) << c.plugin;
  }
}

}  // namespace
