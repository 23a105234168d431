// Handles a plug-in passes back: only live handles of the suite's kind and
// class are accepted; anything else is a bad handle (9) and is never
// dereferenced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/handles/HandleInterfaces.h"

namespace OFX = kavo::pendrel::OFX;

namespace {

// Stand-ins for the host's classes, with the kind bits their real
// counterparts carry.
class TestPropertySet : public OFX::PropertySetHandle {
 public:
  TestPropertySet() { AddKind(OFX::HandleKindPropertySet); }
};

class TestParamSet : public OFX::ParamSetHandle {
 public:
  TestParamSet() { AddKind(OFX::HandleKindParamSet); }
};

class TestParameter : public TestPropertySet, public OFX::ParamHandle {
 public:
  TestParameter() { AddKind(OFX::HandleKindParam); }
};

class TestClip : public TestPropertySet, public OFX::ImageClipHandle {
 public:
  TestClip() { AddKind(OFX::HandleKindClip); }
};

class TestGlobalHost : public TestPropertySet {
 public:
  TestGlobalHost() { AddKind(OFX::HandleKindGlobalHost); }
};

// Two AbstractHandle subobjects: the property-set part and the camera part.
class TestCamera : public TestPropertySet, public OFX::KelvroCameraHandle {
 public:
  TestCamera() { OFX::KelvroCameraHandle::AddKind(OFX::HandleKindCamera); }
  const void* PropertySetAddress() const { return static_cast<const OFX::AbstractHandle*>(
                                               static_cast<const OFX::PropertySetHandle*>(this)); }
  const void* CameraAddress() const { return static_cast<const OFX::AbstractHandle*>(
                                          static_cast<const OFX::KelvroCameraHandle*>(this)); }
};

template <class T>
const void* HandleOf(const T& object) {
  return static_cast<const OFX::AbstractHandle*>(&object);
}

TEST(Handles, PropertySuiteAcceptsEveryKindWithThePropertySetBit) {
  TestPropertySet set;
  TestParameter param;
  TestClip clip;
  TestParamSet paramSet;
  EXPECT_EQ(param.kind.load(), 0x5u);
  EXPECT_EQ(clip.kind.load(), 0x11u);
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(HandleOf(set), OFX::HandleKindPropertySet), &set);
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(HandleOf(param), OFX::HandleKindPropertySet), &param);
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(HandleOf(clip), OFX::HandleKindPropertySet), &clip);
  // A parameter set has no property-set bit.
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(HandleOf(paramSet), OFX::HandleKindPropertySet), nullptr);
  // The parameter operations take only parameters.
  EXPECT_EQ(OFX::AcceptHandleAs<TestParameter>(HandleOf(param), OFX::HandleKindParam), &param);
  EXPECT_EQ(OFX::AcceptHandleAs<TestParameter>(HandleOf(set), OFX::HandleKindParam), nullptr);
  EXPECT_EQ(OFX::AcceptHandleAs<TestClip>(HandleOf(clip), OFX::HandleKindClip), &clip);
  EXPECT_EQ(OFX::AcceptHandleAs<TestClip>(HandleOf(param), OFX::HandleKindClip), nullptr);
}

TEST(Handles, TheKindBitPassesButTheClassMustMatchToo) {
  // A live property set of another class carrying a forged parameter bit
  // still fails the class test.
  class Forged : public TestPropertySet {
   public:
    Forged() { AddKind(OFX::HandleKindParam); }
  } forged;
  TestParameter* out = reinterpret_cast<TestParameter*>(1);
  EXPECT_EQ(OFX::AcceptHandle<TestParameter>(HandleOf(forged), OFX::HandleKindParam, out), kOfxStatErrBadHandle);
  EXPECT_EQ(out, nullptr);
}

TEST(Handles, SuiteLookupNeedsTheGlobalHost) {
  TestGlobalHost host;
  TestPropertySet other;
  TestPropertySet* out = nullptr;
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(HandleOf(host), OFX::HandleKindGlobalHost, out), kOfxStatOK);
  EXPECT_EQ(out, &host);
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(HandleOf(other), OFX::HandleKindGlobalHost, out),
            kOfxStatErrBadHandle);
}

TEST(Handles, EachSubobjectOfATwoHandleObjectPassesOnlyItsOwnKind) {
  TestCamera camera;
  ASSERT_NE(camera.PropertySetAddress(), camera.CameraAddress());
  EXPECT_TRUE(OFX::IsLiveHandle(camera.PropertySetAddress()));
  EXPECT_TRUE(OFX::IsLiveHandle(camera.CameraAddress()));

  EXPECT_EQ(OFX::AcceptHandleAs<TestCamera>(camera.CameraAddress(), OFX::HandleKindCamera), &camera);
  EXPECT_EQ(OFX::AcceptHandleAs<TestCamera>(camera.PropertySetAddress(), OFX::HandleKindCamera), nullptr);
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(camera.PropertySetAddress(), OFX::HandleKindPropertySet),
            static_cast<TestPropertySet*>(&camera));
  EXPECT_EQ(OFX::AcceptHandleAs<TestPropertySet>(camera.CameraAddress(), OFX::HandleKindPropertySet), nullptr);
}

TEST(Handles, NullStaleAndForeignAddressesAreBadHandlesWithoutBeingRead) {
  TestPropertySet* out = nullptr;
  EXPECT_FALSE(OFX::IsLiveHandle(nullptr));
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(nullptr, OFX::HandleKindPropertySet, out), kOfxStatErrBadHandle);

  // Stale: the object is gone, its memory freed; ASan reports any read.
  auto owned = std::make_unique<TestParameter>();
  const void* stale = HandleOf(*owned);
  EXPECT_TRUE(OFX::IsLiveHandle(stale));
  owned.reset();
  EXPECT_FALSE(OFX::IsLiveHandle(stale));
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(stale, OFX::HandleKindPropertySet, out), kOfxStatErrBadHandle);

  // Foreign: memory that never held a handle, freed or not.
  auto* freed = new uint64_t[4]{};
  const void* freedAddress = freed;
  delete[] freed;
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(freedAddress, OFX::HandleKindPropertySet, out),
            kOfxStatErrBadHandle);
  int onStack = 0x1;
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(&onStack, OFX::HandleKindPropertySet, out), kOfxStatErrBadHandle);
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(reinterpret_cast<const void*>(uintptr_t{0x10}),
                                               OFX::HandleKindPropertySet, out),
            kOfxStatErrBadHandle);
  // An address inside a live handle is not the handle.
  TestPropertySet live;
  EXPECT_EQ(OFX::AcceptHandle<TestPropertySet>(reinterpret_cast<const char*>(HandleOf(live)) + 1,
                                               OFX::HandleKindPropertySet, out),
            kOfxStatErrBadHandle);
}

TEST(Handles, LiveFromBaseConstructionToBaseDestruction) {
  // A derived constructor that throws leaves nothing registered once the
  // unwinding has run the base destructor.
  struct Throws : TestPropertySet {
    Throws() { throw 1; }
  };
  const std::size_t before = OFX::LiveHandleCount();
  EXPECT_ANY_THROW(Throws{});
  EXPECT_EQ(OFX::LiveHandleCount(), before);

  // Liveness belongs to the address: a new handle at a reused address is
  // live again, with its own kind.
  alignas(TestParameter) alignas(TestClip) unsigned char
      storage[sizeof(TestParameter) > sizeof(TestClip) ? sizeof(TestParameter) : sizeof(TestClip)];
  auto* first = new (storage) TestParameter();
  const void* address = HandleOf(*first);
  first->~TestParameter();
  EXPECT_FALSE(OFX::IsLiveHandle(address));
  auto* second = new (storage) TestClip();
  EXPECT_TRUE(OFX::IsLiveHandle(address));
  EXPECT_EQ(OFX::AcceptHandleAs<TestParameter>(address, OFX::HandleKindParam), nullptr);
  EXPECT_EQ(OFX::AcceptHandleAs<TestClip>(address, OFX::HandleKindClip), second);
  second->~TestClip();
}

TEST(Handles, ConcurrentCreationDestructionAndLiveTests) {
  constexpr int kMakers = 8;
  constexpr int kCheckers = 4;
  constexpr int kRounds = 2000;
  const std::size_t before = OFX::LiveHandleCount();
  std::atomic<bool> stop{false};
  std::atomic<long> accepted{0};
  // Addresses the checkers probe: a mix of live ones and ones that die.
  std::vector<std::atomic<const void*>> published(kMakers);
  for (auto& p : published) p.store(nullptr);

  std::vector<std::thread> threads;
  for (int m = 0; m < kMakers; ++m) {
    threads.emplace_back([&, m] {
      for (int round = 0; round < kRounds; ++round) {
        auto param = std::make_unique<TestParameter>();
        published[m].store(HandleOf(*param));
        TestClip clip;
        if (OFX::AcceptHandleAs<TestPropertySet>(HandleOf(clip), OFX::HandleKindPropertySet) != &clip) {
          ADD_FAILURE() << "own live clip refused";
        }
        param.reset();
      }
    });
  }
  for (int c = 0; c < kCheckers; ++c) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        for (auto& p : published) {
          // Only the live test and kind test, as a suite does before the
          // object is used; the object may die right after.
          const void* address = p.load();
          if (OFX::IsLiveHandle(address)) accepted.fetch_add(1, std::memory_order_relaxed);
          // A reused address may belong to a handle still being built, whose
          // bits are not complete yet; only the locked read is exercised.
          uint32_t kind = 0;
          (void)OFX::LiveHandleKind(address, &kind);
        }
      }
    });
  }
  for (int m = 0; m < kMakers; ++m) threads[static_cast<std::size_t>(m)].join();
  stop.store(true);
  for (std::size_t t = kMakers; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(OFX::LiveHandleCount(), before);
  for (auto& p : published) EXPECT_FALSE(OFX::IsLiveHandle(p.load()));
}

}  // namespace
