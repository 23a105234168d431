// An instance's sequence data: set-up, saving into the project on both roads
// (the plug-in's flat copy, or flatten and resetup), restoring into new and
// existing instances, files without an entry point, and set-down.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ae/memory/AEMemoryManager.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlNode.h"
#include "tests/ae/AERenderFixture.h"

namespace {

using pendrel::test::AERenderFixture;

// The first eight bytes of a sequence-data handle as these tests read and write them: a tag that
// tells the live form from the flattened one, then a value the tests set and read back.
struct SequenceBytes {
  int32_t tag;
  int32_t value;
};
// Tag of the live form. Set-up, resetup and every save leave the instance holding data with this
// tag.
constexpr int32_t kSequenceLive = 0x4c495645;
// Tag of the flattened form. Saved bytes carry it, and restoring hands it to the plug-in's
// resetup.
constexpr int32_t kSequenceFlat = 0x464c4154;

// Copies the tag and value out through the host's memory manager, pairing the lock with an unlock.
// A null handle, or one shorter than eight bytes, yields {0, 0}, so a check on missing data fails
// on the value instead of reading past the handle.
SequenceBytes SequenceOf(void* handle) {
  SequenceBytes s{0, 0};
  auto memory = kavo::pendrel::AEMemoryManagerInstance();
  if (handle == nullptr || memory->GetHandleSize(handle) < sizeof s) return s;
  std::memcpy(&s, memory->LockHandle(handle), sizeof s);
  memory->UnlockHandle(handle);
  return s;
}

// Overwrites only the value and leaves the tag. There is no size check, so the handle must already
// hold a SequenceBytes, as it does after set-up.
void SetSequenceValue(void* handle, int32_t value) {
  auto memory = kavo::pendrel::AEMemoryManagerInstance();
  static_cast<SequenceBytes*>(memory->LockHandle(handle))->value = value;
  memory->UnlockHandle(handle);
}

// What the instance wrote below a fresh node.
struct SavedSequence {
  // The document must be declared before node, because members are built in declaration order and
  // node is created from the document's root in the constructor.
  kavo::project::XmlDocument document;
  kavo::project::XmlNode node;
  SavedSequence() : node(document.CreateRoot("Effect")) {}
  // Returns the bytes the instance stored under node. The result is empty when nothing was
  // written.
  std::vector<unsigned char> Bytes() const { return kavo::project::PluginInstance::ReadInstanceBytes(node); }
};

// Lays a SequenceBytes out in memory order, so that it compares directly with saved.Bytes(). For
// example, {kSequenceFlat, 7} becomes eight bytes.
std::vector<unsigned char> BytesOf(SequenceBytes s) {
  std::vector<unsigned char> out(sizeof s);
  std::memcpy(out.data(), &s, sizeof s);
  return out;
}

// Set-up runs the plug-in's setup, then one flatten and one resetup. The instance is left with
// live data of value 1, which set-down receives before the pointer becomes null.
TEST(AESequenceData, SetupFlattensAndExpandsOnceAndSetdownLetsGo) {
  AERenderFixture f("ae_seqplain");
  f.Effect().SetupInstance(&f.Instance());
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"setup", "flatten tag=LIVE value=1", "resetup tag=FLAT value=1"}));
  const SequenceBytes live = SequenceOf(f.Instance().PluginInstanceData());
  EXPECT_EQ(live.tag, kSequenceLive);
  EXPECT_EQ(live.value, 1);
  f.ClearLog();
  f.Effect().ShutdownInstance(&f.Instance());
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"setdown tag=LIVE value=1"}));
  EXPECT_EQ(f.Instance().PluginInstanceData(), nullptr);
}

// Set-down ends the data whatever the effect hands back: one that disposes
// of it and leaves the output record as the host set it (the published
// interface allows that) or one that clears it, leaves the instance without
// data; a second set-down hands the effect null, never the dead handle.
TEST(AESequenceData, AfterSetdownTheInstanceHoldsNoDataWhateverTheEffectReturns) {
  // Each case is a plug-in and every "setdown" line logged over two set-downs, in order. For
  // ae_seqkeep the second pair shows the effect was handed no data ("tag=none", "handle=null").
  struct Case {
    const char* plugin;
    std::vector<std::string> setdowns;  // both set-downs' lines
  } cases[] = {
      {"ae_seqkeep",
       {"setdown tag=LIVE value=1", "setdown handle=set", "setdown tag=none value=0", "setdown handle=null"}},
      {"ae_seqplain", {"setdown tag=LIVE value=1", "setdown tag=none value=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    AERenderFixture f(c.plugin);
    f.Effect().SetupInstance(&f.Instance());
    void* live = f.Instance().PluginInstanceData();
    ASSERT_NE(live, nullptr);
    // The count is taken after setup, so a drop of exactly one after set-down shows the live
    // handle was disposed once.
    const size_t handles = kavo::pendrel::AEMemoryManagerInstance()->HandleCount();
    f.ClearLog();
    f.Effect().ShutdownInstance(&f.Instance());
    EXPECT_EQ(f.Instance().PluginInstanceData(), nullptr);
    // The effect did dispose of it: one handle fewer.
    EXPECT_EQ(kavo::pendrel::AEMemoryManagerInstance()->HandleCount(), handles - 1);
    // This second set-down hits an instance that already holds null.
    f.Effect().ShutdownInstance(&f.Instance());
    EXPECT_EQ(f.Instance().PluginInstanceData(), nullptr);
    std::vector<std::string> setdowns;
    // rfind at position 0 is a prefix test, so only lines starting with "setdown " are kept.
    for (const std::string& line : f.Log())
      if (line.rfind("setdown ", 0) == 0) setdowns.push_back(line);
    EXPECT_EQ(setdowns, c.setdowns);
  }
}

TEST(AESequenceData, SavedOnBothRoadsAndRestoredIntoANewInstance) {
  // sameLiveHandle is true when saving leaves the live handle in place (the flat-copy road). It is
  // false when flatten and resetup replace it.
  struct Case {
    const char* plugin;
    std::vector<std::string> log;
    bool sameLiveHandle;
  } cases[] = {
      // A flat copy on request: never flattened, the live data untouched.
      {"ae_seqflat", {"get flattened tag=LIVE value=7"}, true},
      {"ae_seqplain", {"flatten tag=LIVE value=7", "resetup tag=FLAT value=7"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    std::vector<unsigned char> stored;
    {
      AERenderFixture f(c.plugin);
      f.Effect().SetupInstance(&f.Instance());
      void* live = f.Instance().PluginInstanceData();
      SetSequenceValue(live, 7);
      // The handle count is taken after the value is set. An equal count after saving shows every
      // flat copy and replaced handle was disposed.
      const size_t handles = kavo::pendrel::AEMemoryManagerInstance()->HandleCount();
      f.ClearLog();
      SavedSequence saved;
      f.Effect().SerializeInstanceData(&f.Instance(), saved.document, saved.node);
      EXPECT_EQ(f.Log(), c.log);
      stored = saved.Bytes();
      EXPECT_EQ(stored, BytesOf({kSequenceFlat, 7}));
      EXPECT_EQ(f.Instance().PluginInstanceData() == live, c.sameLiveHandle);
      // After either road the instance holds live data again, with the value 7 kept.
      EXPECT_EQ(SequenceOf(f.Instance().PluginInstanceData()).tag, kSequenceLive);
      EXPECT_EQ(SequenceOf(f.Instance().PluginInstanceData()).value, 7);
      // Nothing left behind: the flat copy and replaced handles are gone.
      EXPECT_EQ(kavo::pendrel::AEMemoryManagerInstance()->HandleCount(), handles);
    }
    // A new instance, as a project is loaded.
    AERenderFixture g(c.plugin);
    // Restoring into an instance with no data calls only resetup. There is no flatten because no
    // old data exists.
    g.Effect().DeserializeInstanceData(&g.Instance(), stored.data(), static_cast<int>(stored.size()));
    EXPECT_EQ(g.Log(), (std::vector<std::string>{"resetup tag=FLAT value=7"}));
    EXPECT_EQ(SequenceOf(g.Instance().PluginInstanceData()).tag, kSequenceLive);
    EXPECT_EQ(SequenceOf(g.Instance().PluginInstanceData()).value, 7);
  }
}

// With no data, saving writes no InstanceData child and calls nothing. Restoring from null bytes,
// or from zero bytes, leaves the existing handle and calls nothing.
TEST(AESequenceData, NoDataWritesNothingAndNoBytesChangeNothing) {
  AERenderFixture f("ae_seqplain");
  SavedSequence saved;
  f.Effect().SerializeInstanceData(&f.Instance(), saved.document, saved.node);
  EXPECT_TRUE(saved.Bytes().empty());
  EXPECT_TRUE(saved.node.ChildNode("InstanceData").IsNull());
  EXPECT_TRUE(f.Log().empty());

  f.Effect().SetupInstance(&f.Instance());
  void* live = f.Instance().PluginInstanceData();
  f.ClearLog();
  unsigned char byte = 0;
  // A null pointer with a nonzero length is ignored, as is a valid pointer with zero length.
  f.Effect().DeserializeInstanceData(&f.Instance(), nullptr, 8);
  f.Effect().DeserializeInstanceData(&f.Instance(), &byte, 0);
  EXPECT_TRUE(f.Log().empty());
  EXPECT_EQ(f.Instance().PluginInstanceData(), live);
}

// Restoring over existing live data first flattens the old data (value 1), then resetups the new
// bytes. The unchanged handle count shows the old handle was disposed.
TEST(AESequenceData, RestoringIntoExistingDataFlattensAndDisposesIt) {
  AERenderFixture f("ae_seqplain");
  f.Effect().SetupInstance(&f.Instance());
  const size_t handles = kavo::pendrel::AEMemoryManagerInstance()->HandleCount();
  f.ClearLog();
  // The flattened form with value 9, as a saved project would hold it.
  const std::vector<unsigned char> bytes = BytesOf({kSequenceFlat, 9});
  f.Effect().DeserializeInstanceData(&f.Instance(), const_cast<unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"flatten tag=LIVE value=1", "resetup tag=FLAT value=9"}));
  EXPECT_EQ(SequenceOf(f.Instance().PluginInstanceData()).value, 9);
  EXPECT_EQ(kavo::pendrel::AEMemoryManagerInstance()->HandleCount(), handles);
}

// An effect without an entry point gets no data from set-up. Restored bytes are kept as they came
// and written back byte for byte.
TEST(AESequenceData, WithoutAnEntryPointTheRestoredBytesAreKeptAndWrittenBack) {
  AERenderFixture f("noentry", 25.0, GL_RGBA8, "PENDREL_AE_PROBE_LOG");
  f.Effect().SetupInstance(&f.Instance());
  EXPECT_EQ(f.Instance().PluginInstanceData(), nullptr);
  const std::vector<unsigned char> bytes = {1, 2, 3, 4, 5};
  f.Effect().DeserializeInstanceData(&f.Instance(), const_cast<unsigned char*>(bytes.data()), 5);
  ASSERT_NE(f.Instance().PluginInstanceData(), nullptr);
  SavedSequence saved;
  f.Effect().SerializeInstanceData(&f.Instance(), saved.document, saved.node);
  EXPECT_EQ(saved.Bytes(), bytes);
  // The raw handle is disposed and the pointer cleared here, before the fixture ends.
  kavo::pendrel::AEMemoryManagerInstance()->DisposeHandle(f.Instance().PluginInstanceData());
  f.Instance().SetPluginInstanceData(nullptr);
}

// Pickers are stored as the pointers passed, in registration order. Comparing pointers rather than
// text shows they were not copied. The arrays are static so the pointers outlive the fixture.
TEST(AESequenceData, ParentingChainPickersInOrderUncopied) {
  AERenderFixture f("ae_seqplain");
  static const char first[] = "Parent";
  static const char second[] = "Grandparent";
  f.File().RegisterParentingChainLayerPicker(first);
  f.File().RegisterParentingChainLayerPicker(second);
  EXPECT_EQ(f.File().ParentingChainLayerPickers(), (std::vector<const char*>{first, second}));
}

}  // namespace
