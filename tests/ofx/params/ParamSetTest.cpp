// A parameter set as a container: its handle, its own property set, its
// storage and the order in which that storage goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/AcceptHandle.h"
#include "ofx/params/ParamSet.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;

namespace {

// A set fresh from construction already answers the property suite. Needs-syncing reads 0, and the
// page order exists with no entries until the plug-in fills it.
TEST(ParamSet, ANewSetAnswersThePropertySuite) {
  OFX::ParamSet set;
  OFX::AbstractOFXPropertySet& properties = set.GetPropertySet();
  int syncing = -1;
  ASSERT_EQ(properties.GetInt(kOfxPropParamSetNeedsSyncing, 0, &syncing), kOfxStatOK);
  EXPECT_EQ(syncing, 0);
  int count = -1;
  ASSERT_EQ(properties.GetDimension(kOfxPluginPropParamPageOrder, &count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  // The plug-in states its page order through it.
  const char* pages[] = {"Main", "Advanced"};
  ASSERT_EQ(properties.SetStringN(kOfxPluginPropParamPageOrder, 2, pages), kOfxStatOK);
  ASSERT_EQ(properties.GetDimension(kOfxPluginPropParamPageOrder, &count), kOfxStatOK);
  EXPECT_EQ(count, 2);

  // Storage starts empty, but the property manager and a root tree node already exist from
  // construction.
  EXPECT_TRUE(set.Parameters().empty());
  ASSERT_NE(set.GetPropertyManager(), nullptr);
  ASSERT_NE(set.GetTreeRoot(), nullptr);
  EXPECT_EQ(set.GetTreeRoot()->NodeType(), project::AbstractPluginUITreeNode::KindRoot);
  EXPECT_EQ(set.GetOwnerInstance(), nullptr) << "a plug-in's or context's set has no owner";
}

TEST(ParamSet, IsAParameterSetHandleWhileItLives) {
  const void* address = nullptr;
  const void* propertiesAddress = nullptr;
  {
    OFX::ParamSet set;
    // Both addresses are taken as AbstractHandle pointers, the form that AcceptHandleAs and
    // IsLiveHandle are given here.
    address = static_cast<const OFX::AbstractHandle*>(&set);
    propertiesAddress = static_cast<const OFX::AbstractHandle*>(&set.GetPropertySet());
    // Exactly the parameter-set kind with no property-set bit, unlike a parameter, which carries
    // both.
    EXPECT_EQ(set.kind.load(), static_cast<uint32_t>(OFX::HandleKindParamSet));
    EXPECT_EQ(OFX::AcceptHandleAs<OFX::ParamSet>(address, OFX::HandleKindParamSet), &set);
    // Not a property set itself; its own property set is the separate handle.
    EXPECT_EQ(OFX::AcceptHandleAs<OFX::AbstractOFXPropertySet>(address, OFX::HandleKindPropertySet), nullptr);
    EXPECT_EQ(OFX::AcceptHandleAs<OFX::AbstractOFXPropertySet>(propertiesAddress, OFX::HandleKindPropertySet),
              &set.GetPropertySet());
  }
  // Once the set is destroyed neither address is registered, so its property set's handle ends
  // with it.
  EXPECT_FALSE(OFX::IsLiveHandle(address));
  EXPECT_FALSE(OFX::IsLiveHandle(propertiesAddress));
}

// Records when each part of the storage goes, and whether the set's handle
// was still registered then.
struct Log {
  std::vector<std::string> events;
  const void* handle = nullptr;
  // Tags each event with whether the set's handle is still registered at that moment.
  void Note(const std::string& what) {
    events.push_back(what + (OFX::IsLiveHandle(handle) ? " (set live)" : " (set gone)"));
  }
};

// Logs from its destructor, so its entry shows when its last owner released it.
struct Marker {
  Marker(Log* log, std::string what) : log(log), what(std::move(what)) {}
  ~Marker() { log->Note(what); }
  Log* log;
  std::string what;
};

class LoggedNode : public project::AbstractPluginUITreeNode {
 public:
  explicit LoggedNode(Log* log) : AbstractPluginUITreeNode(nullptr, L"root", std::string(), 0), log_(log) {}
  ~LoggedNode() override { log_->Note("root"); }
  NodeKind NodeType() const override { return KindRoot; }

 private:
  Log* log_;
};

class LoggedProperty : public P::Time {
 public:
  explicit LoggedProperty(Log* log) : log_(log) {}
  ~LoggedProperty() override { log_->Note("property"); }

 private:
  Log* log_;
};

// All four parts go while the set's handle is still registered, in the order tree root, property
// manager, parameters, property set. Only afterwards is the handle unregistered.
TEST(ParamSet, DestructionOrder) {
  Log log;
  {
    auto set = std::make_unique<OFX::ParamSet>();
    log.handle = static_cast<const OFX::AbstractHandle*>(set.get());
    set->GetTreeRoot() = std::make_shared<LoggedNode>(&log);
    // The custom deleter logs at the moment the set's last reference to the manager is released.
    set->GetPropertyManager() = std::shared_ptr<project::PropertyManager>(
        new project::PropertyManager(), [&log](project::PropertyManager* manager) {
          log.Note("property manager");
          delete manager;
        });
    // A parameter stand-in: owns a marker, points at nothing.
    auto marker = std::make_shared<Marker>(&log, "parameter");
    // Uses the aliasing constructor: the entry shares ownership of the marker but points at null.
    // After the local reference is reset, the vector is the marker's only owner.
    set->Parameters().push_back(std::shared_ptr<OFX::AbstractParameter>(marker, nullptr));
    marker.reset();
    set->GetPropertySet().AddDoubleProperty(std::make_shared<LoggedProperty>(&log));
  }
  const std::vector<std::string> expected = {
      "root (set live)",
      "property manager (set live)",
      "parameter (set live)",
      "property (set live)",
  };
  EXPECT_EQ(log.events, expected);
  EXPECT_FALSE(OFX::IsLiveHandle(log.handle));
}

TEST(ParamSet, OwnerIsSetAndReadInPlace) {
  OFX::ParamSet set;
  // Never dereferenced; the test only compares it.
  auto* fakeOwner = reinterpret_cast<OFX::PluginContextInstance*>(uintptr_t{0x1000});
  set.SetOwnerInstance(fakeOwner);
  EXPECT_EQ(set.GetOwnerInstance(), fakeOwner);
  EXPECT_EQ(set.Impl().owner, fakeOwner);
  // Cleared before the set goes out of scope.
  set.SetOwnerInstance(nullptr);
}

}  // namespace
