// The controls parameters build for the application and where they go, and
// the group, page, push-button and custom parameters' own behaviour.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ofx/params/CustomParameter.h"
#include "ofx/params/GroupParameter.h"
#include "ofx/params/PageParameter.h"
#include "ofx/params/PushButtonParameter.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"
#include "tests/ofx/support/TestIntParameter.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using Node = project::AbstractPluginUITreeNode;

namespace {

// "label key kind flags", children indented below their parent.
void Describe(const Node& node, int depth, std::vector<std::string>& out) {
  // Walks only the children, so the root itself is never printed; each child's line is indented
  // two spaces per level and is followed by its own subtree, giving a depth-first listing in child
  // order.
  for (const auto& child : node.Children()) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    char hex[8];
    // Flags are printed as at least two lowercase hex digits, so 0x42 becomes "42" and 0x0 becomes
    // "00"; snprintf truncates anything that would overflow the eight-byte buffer.
    std::snprintf(hex, sizeof hex, "%02x", child->Flags());
    line += kavo::platform::WideToUtf8(child->Label()) + " [" + child->Name() + "] " +
            std::to_string(child->NodeType()) + " 0x" + hex;
    out.push_back(line);
    Describe(*child, depth + 1, out);
  }
}

// Flattens a parameter set's control tree into the "label [key] kind 0xflags" lines that Describe
// produces, so a whole tree can be compared with one EXPECT_EQ.
std::vector<std::string> Tree(OFX::ParamSet& set) {
  std::vector<std::string> out;
  Describe(*set.GetTreeRoot(), 0, out);
  return out;
}

// Builds one expected line in exactly Describe's format, so the two must be changed together;
// depth adds two spaces per level, as Describe does.
std::string Line(const std::string& label, const std::string& key, Node::NodeKind kind, int flags,
                 int depth = 0) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", flags);
  return std::string(static_cast<size_t>(depth) * 2, ' ') + label + " [" + key + "] " + std::to_string(kind) +
         " 0x" + hex;
}

TEST(ParameterControls, NodesKeysAndFlagsUnderTheRightParent) {
  ParamWorld world;
  // Defined before the group it names as parent, and the expected tree shows it at the top level
  // rather than under "Group", so a parent is only found if it already exists.
  auto early = world.Define<TestIntParameter>("Early");  // defined before its group
  ASSERT_EQ(early->SetString(kOfxParamPropParent, 0, "Group"), kOfxStatOK);
  auto group = world.Define<OFX::GroupParameter>("Group");
  ASSERT_EQ(group->SetString(kOfxPropShortLabel, 0, "Short"), kOfxStatOK);
  auto plain = world.Define<TestIntParameter>("Plain");
  ASSERT_EQ(plain->SetString(kOfxParamPropParent, 0, "Group"), kOfxStatOK);
  auto secret = world.Define<TestIntParameter>("Secret");
  ASSERT_EQ(secret->SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  ASSERT_EQ(secret->SetString(kOfxParamPropParent, 0, "Group"), kOfxStatOK);
  auto disabled = world.Define<TestIntParameter>("Disabled");
  ASSERT_EQ(disabled->SetInt(kOfxParamPropEnabled, 0, 0), kOfxStatOK);
  ASSERT_EQ(disabled->SetInt(kOfxParamPropAnimates, 0, 0), kOfxStatOK);
  auto noUndo = world.Define<TestIntParameter>("No Undo");
  ASSERT_EQ(noUndo->SetInt(kOfxParamPropCanUndo, 0, 0), kOfxStatOK);
  ASSERT_EQ(noUndo->SetString(kOfxPropLongLabel, 0, "Cannot undo"), kOfxStatOK);
  auto hostGroup = world.Define<OFX::GroupParameter>("Host Group");
  // Marked host-controlled before Instantiate, so the flag is in place when the parameter is
  // copied into the context and the instance.
  hostGroup->SetHostControlled();
  auto hosted = world.Define<TestIntParameter>("Hosted");
  ASSERT_EQ(hosted->SetString(kOfxParamPropParent, 0, "Host Group"), kOfxStatOK);
  hosted->SetHostControlled();
  // The name holds '!', which the expected key escapes as "_21" (its byte in hex), just as a space
  // becomes "_20" in "No_20Undo".
  auto button = world.Define<OFX::PushButtonParameter>("Go!");
  ASSERT_EQ(button->SetString(kOfxPropLabel, 0, "Go"), kOfxStatOK);
  auto hiddenButton = world.Define<OFX::PushButtonParameter>("Hidden Button");
  ASSERT_EQ(hiddenButton->SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  ASSERT_EQ(hiddenButton->SetInt(kOfxParamPropCanUndo, 0, 0), kOfxStatOK);
  auto data = world.Define<OFX::CustomParameter>("Data");
  auto hiddenData = world.Define<OFX::CustomParameter>("Hidden Data");
  ASSERT_EQ(hiddenData->SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  ASSERT_EQ(hiddenData->SetInt(kOfxParamPropCanUndo, 0, 0), kOfxStatOK);
  // A page is defined but gets no line in the expected tree, and the property check later shows
  // pages make no property either.
  world.Define<OFX::PageParameter>("Page");
  world.Instantiate();

  // Eleven lines: the host-controlled group has none and its child "Hosted" sits at the top level;
  // the group is shown by its short label with an empty key; a long label replaces the name
  // ("Cannot undo"); and only Plain and Secret are indented under "Group".
  const std::vector<std::string> expected = {
      Line("Early", "Early", Node::KindSliderInt, 0x01),
      Line("Short", "", Node::KindGroup, 0x00),
      Line("Plain", "Plain", Node::KindSliderInt, 0x01, 1),
      Line("Secret", "Secret", Node::KindSliderInt, 0x03, 1),
      Line("Disabled", "Disabled", Node::KindSliderInt, 0x02),
      Line("Cannot undo", "No_20Undo", Node::KindSliderInt, 0x40),
      Line("Hosted", "Hosted", Node::KindSliderInt, 0x03),
      Line("Go", "Go_21", Node::KindButton, 0x00),
      Line("Hidden Button", "Hidden_20Button", Node::KindButton, 0x42),
      Line("Data", "Data", Node::KindString, 0x03),
      Line("Hidden Data", "Hidden_20Data", Node::KindString, 0x42),
  };
  // The tree is read from the context's parameter set, and the property checks below also use the
  // context.
  EXPECT_EQ(Tree(world.context), expected);

  // The group keeps its node weakly; the host-controlled group has none.
  auto& contextGroup = world.ContextParameter<OFX::GroupParameter>("Group");
  ASSERT_NE(contextGroup.UINode(), nullptr);
  EXPECT_EQ(contextGroup.UINode()->Label(), L"Short");
  EXPECT_EQ(world.ContextParameter<OFX::GroupParameter>("Host Group").UINode(), nullptr);
  // Dropping the root releases the nodes, and because the group holds its node only weakly its
  // UINode() then reports null.
  world.context.GetTreeRoot().reset();
  EXPECT_EQ(contextGroup.UINode(), nullptr);

  // Properties: animatable unless the parameter does not animate; buttons
  // are static bools; groups and pages make none.
  const auto& properties = *world.context.GetPropertyManager();
  // Keys here are the escaped forms from the tree, e.g. "Go!" is looked up as "Go_21".
  EXPECT_EQ(properties.PropertyType("Plain"), project::PropertyManager::Animatable);
  EXPECT_EQ(properties.PropertyType("Disabled"), project::PropertyManager::NotAnimatable);
  EXPECT_EQ(properties.PropertyType("Go_21"), project::PropertyManager::NotAnimatable);
  EXPECT_FALSE(project::DefaultValueAs<bool>(properties, "Go_21"));
  EXPECT_EQ(project::DefaultValueAs<std::wstring>(properties, "Data"), L"");
  // Each of the ten non-group nodes in the tree makes one property, and one more property belongs
  // to the project itself.
  EXPECT_EQ(properties.PropertyNames().size(), 11u) << "ten controls and the project size";
}

// Once host-controlled, the plug-in may no longer change Secret or Enabled, and the flag and the
// refusal carry over to the instance copy; reads of those properties still succeed.
TEST(ParameterControls, HostControlledIsReadOnlyForThePluginAndSurvivesCopies) {
  ParamWorld world;
  auto transition = world.Define<TestIntParameter>("Transition");
  transition->SetHostControlled();
  EXPECT_EQ(transition->SetInt(kOfxParamPropSecret, 0, 0), kOfxStatErrBadHandle);
  EXPECT_EQ(transition->SetInt(kOfxParamPropEnabled, 0, 1), kOfxStatErrBadHandle);
  world.Instantiate();
  auto& instance = world.Get<TestIntParameter>("Transition");
  EXPECT_TRUE(instance.IsHostControlled());
  EXPECT_EQ(instance.SetInt(kOfxParamPropSecret, 0, 0), kOfxStatErrBadHandle);
  int secret = -1;
  // Only the write is refused; the instance still answers reads of the same property with
  // kOfxStatOK.
  EXPECT_EQ(instance.GetInt(kOfxParamPropSecret, 0, &secret), kOfxStatOK);
}

// The names need no escaping, so these pre-made properties use exactly the keys the parameters
// would have made; in that case every parameter kind shown here gets no control at all.
TEST(ParameterControls, ExistingPropertyLeavesTheParameterWithoutControl) {
  ParamWorld world;
  world.Define<TestIntParameter>("Level");
  world.Define<OFX::CustomParameter>("Data");
  world.Define<OFX::PushButtonParameter>("Go");
  world.context.GetPropertyManager()->CreateProperty("Level", 1.0f);
  world.context.GetPropertyManager()->CreateProperty("Data", 1.0f);
  world.context.GetPropertyManager()->CreateProperty("Go", 1.0f);
  world.Instantiate();
  // No node was made, not even for the custom or push-button parameter.
  EXPECT_TRUE(world.context.GetTreeRoot()->Children().empty());
}

TEST(ParameterControls, LabelsAreShownAsWideTextAndIllFormedBytesAsReplacements) {
  ParamWorld world;
  auto level = world.Define<TestIntParameter>("Level");
  // The label ends with two bytes that start a character but stop before it is complete; the
  // expected text shows that fragment turned into one U+FFFD while the well-formed characters
  // before it convert normally.
  ASSERT_EQ(level->SetString(kOfxPropLabel, 0, "Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80 \xE2\x82"), kOfxStatOK);
  world.Instantiate();
  ASSERT_EQ(world.context.GetTreeRoot()->Children().size(), 1u);
  EXPECT_EQ(world.context.GetTreeRoot()->Children()[0]->Label(), L"Gr\u00F6\u00DFe \U0001F600 \uFFFD");
}

// Group, page and push-button parameters carry no value or keys, so every value, key and copy call
// on the instance is refused with kOfxStatErrBadHandle.
TEST(GroupPagePushButton, HoldNoValue) {
  ParamWorld world;
  world.Define<OFX::GroupParameter>("Group");
  world.Define<OFX::PageParameter>("Page");
  world.Define<OFX::PushButtonParameter>("Button");
  world.Instantiate();
  for (const char* name : {"Group", "Page", "Button"}) {
    SCOPED_TRACE(name);
    OFX::Parameter* parameter = nullptr;
    // Finds the instance parameter by its name, so the calls below go to the instance's copy and
    // not to the descriptor.
    for (const auto& p : world.instance->GetParamSet().Parameters())
      if (ParamWorld::AsParameter(p).Name() == name) parameter = &ParamWorld::AsParameter(p);
    ASSERT_NE(parameter, nullptr);
    int value = 0;
    double frames = 0;
    unsigned int count = 0;
    int index = 0;
    EXPECT_EQ(ParamGetValue(parameter, &value), kOfxStatErrBadHandle);
    EXPECT_EQ(ParamGetValueAtTime(parameter, 1.0, &value), kOfxStatErrBadHandle);
    EXPECT_EQ(ParamSetValue(parameter, 1), kOfxStatErrBadHandle);
    EXPECT_EQ(ParamSetValueAtTime(parameter, 1.0, 1), kOfxStatErrBadHandle);
    EXPECT_EQ(ParamGetDerivative(parameter, 1.0, &frames), kOfxStatErrBadHandle);
    EXPECT_EQ(ParamGetIntegral(parameter, 0.0, 1.0, &frames), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->GetNumKeys(&count), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->GetKeyTime(0, &frames), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->GetKeyIndex(0, 0, &index), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->DeleteKey(0), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->DeleteAllKeys(), kOfxStatErrBadHandle);
    EXPECT_EQ(parameter->CopyFrom(parameter, 0, nullptr), kOfxStatErrBadHandle);
    // RescalePosition is the one call here that still reports success for these kinds.
    EXPECT_TRUE(parameter->RescalePosition(world.effect.get(), 1, 1, 2, 2, false));
  }
}

TEST(GroupPagePushButton, CopiesCarryTheirOwnProperties) {
  ParamWorld world;
  auto group = world.Define<OFX::GroupParameter>("Group");
  ASSERT_EQ(group->SetInt(kOfxParamPropGroupOpen, 0, 0), kOfxStatOK);
  auto page = world.Define<OFX::PageParameter>("Page");
  const char* children[] = {"a", "b", "c"};
  ASSERT_EQ(page->SetStringN(kOfxParamPropPageChild, 3, children), kOfxStatOK);
  // Only the first two names are set as the page order; the instance later reports a dimension of
  // 0, so this property is not carried into the copy while the page children are.
  ASSERT_EQ(page->SetStringN(kOfxPluginPropParamPageOrder, 2, children), kOfxStatOK);
  auto button = world.Define<OFX::PushButtonParameter>("Button");
  ASSERT_EQ(button->SetDouble(kOfxParamPropInteractSizeAspect, 0, 2.5), kOfxStatOK);
  world.Instantiate();

  int open = -1;
  ASSERT_EQ(world.Get<OFX::GroupParameter>("Group").GetInt(kOfxParamPropGroupOpen, 0, &open), kOfxStatOK);
  EXPECT_EQ(open, 0);
  auto& instancePage = world.Get<OFX::PageParameter>("Page");
  int count = 0;
  ASSERT_EQ(instancePage.GetDimension(kOfxParamPropPageChild, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  const char* second = nullptr;
  ASSERT_EQ(instancePage.GetString(kOfxParamPropPageChild, 1, &second), kOfxStatOK);
  EXPECT_STREQ(second, "b");
  ASSERT_EQ(instancePage.GetDimension(kOfxPluginPropParamPageOrder, &count), kOfxStatOK);
  // The page children came through with all three entries (the second is "b"), but the page order
  // came through empty.
  EXPECT_EQ(count, 0) << "the page order is not copied";
  double aspect = 0;
  ASSERT_EQ(world.Get<OFX::PushButtonParameter>("Button").GetDouble(kOfxParamPropInteractSizeAspect, 0, &aspect),
            kOfxStatOK);
  EXPECT_EQ(aspect, 2.5);
  const char* type = nullptr;
  // The type property is copied too, so the instance still identifies itself as a push button.
  ASSERT_EQ(world.Get<OFX::PushButtonParameter>("Button").GetString(kOfxParamPropType, 0, &type), kOfxStatOK);
  EXPECT_STREQ(type, kOfxParamTypePushButton);
}

// Each test starts from a custom parameter named "Data" that has already been instantiated, with
// its interpolation-callback property set.
class CustomValues : public ::testing::Test {
 protected:
  void SetUp() override {
    auto data = world.Define<OFX::CustomParameter>("Data");
    // The address of an int member stands in for the callback; it is never called here, only
    // compared after copying to show the pointer is kept unchanged.
    ASSERT_EQ(data->SetPointer(kOfxParamPropCustomInterpCallbackV1, 0, &callback_), kOfxStatOK);
    world.Instantiate();
  }

  // Returns the instance's copy, which is where the value calls in these tests go.
  OFX::CustomParameter& Data() { return world.Get<OFX::CustomParameter>("Data"); }

  ParamWorld world;
  int callback_ = 0;
};

TEST_F(CustomValues, FourByteCharacterRoundTrips) {
  const char* text = "a\xF0\x9F\x98\x80z \xC3\xA9";
  ASSERT_EQ(ParamSetValue(&Data(), text), kOfxStatOK);
  // The value is kept in the project as a wide string, so the UTF-8 text is converted on the way
  // in and back to UTF-8 on the way out.
  const std::wstring stored = project::StaticValueAs<std::wstring>(world.Properties(), "Data");
  EXPECT_EQ(stored, L"a\U0001F600z \u00E9");
  // Five characters in all: 'a', the 4-byte character, 'z', a space and the accented letter.
  EXPECT_EQ(stored.size(), 5u) << "one wchar_t for the 4-byte character";
  char* read = nullptr;
  ASSERT_EQ(ParamGetValue(&Data(), &read), kOfxStatOK);
  EXPECT_STREQ(read, text);
}

TEST_F(CustomValues, IllFormedTextIsRefusedAndTheValueKept) {
  // A wide string cannot keep these bytes: refused rather than changed.
  ASSERT_EQ(ParamSetValue(&Data(), "kept"), kOfxStatOK);
  // "ok" followed by the first two bytes of a four-byte sequence, then a terminator, so the text
  // ends in the middle of a character.
  const char truncated[] = {'o', 'k', '\xF0', '\x9F', '\0'};
  // Refused with kOfxStatErrValue instead of being stored with replacement characters, which is
  // unlike labels, where bad bytes become U+FFFD.
  EXPECT_EQ(ParamSetValue(&Data(), truncated), kOfxStatErrValue);
  EXPECT_EQ(project::StaticValueAs<std::wstring>(world.Properties(), "Data"), L"kept");
  // Bytes that can never begin a character are refused the same way, and the stored value is still
  // "kept".
  EXPECT_EQ(ParamSetValue(&Data(), "\xFF\xFE"), kOfxStatErrValue);
  EXPECT_EQ(project::StaticValueAs<std::wstring>(world.Properties(), "Data"), L"kept");
}

TEST_F(CustomValues, ReadsShareOneBufferAndNullPointersAnswerThree) {
  // Two string keys, at times 0 and 1.
  ASSERT_EQ(ParamSetValueAtTime(&Data(), 0.0, "first"), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&Data(), 1.0, "other"), kOfxStatOK);
  char* first = nullptr;
  char* second = nullptr;
  ASSERT_EQ(ParamGetValueAtTime(&Data(), 0.0, &first), kOfxStatOK);
  ASSERT_EQ(ParamGetValueAtTime(&Data(), 1.0, &second), kOfxStatOK);
  // Each read returns a pointer into the same buffer, so a caller must copy the text before the
  // next read if it still needs it.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "other") << "the first string is overwritten by the second read";
  // Text values hold from key to key.
  ASSERT_EQ(ParamGetValueAtTime(&Data(), 0.9, &first), kOfxStatOK);
  EXPECT_STREQ(first, "first");
  // Null output or input pointers are answered with kOfxStatErrUnknown, not a crash.
  EXPECT_EQ(ParamGetValue(&Data(), static_cast<char**>(nullptr)), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValue(&Data(), static_cast<const char*>(nullptr)), kOfxStatErrUnknown);
  double out = 0;
  // Derivative and integral have no meaning for text, so both are refused with
  // kOfxStatErrBadHandle.
  EXPECT_EQ(ParamGetDerivative(&Data(), 0.0, &out), kOfxStatErrBadHandle);
  EXPECT_EQ(ParamGetIntegral(&Data(), 0.0, 1.0, &out), kOfxStatErrBadHandle);
}

TEST_F(CustomValues, CopiesKeepDefaultAndCallback) {
  auto& context = world.ContextParameter<OFX::CustomParameter>("Data");
  ASSERT_EQ(context.SetString(kOfxParamPropDefault, 0, "seed"), kOfxStatOK);
  // A fresh copy of the context descriptor after its default was changed, so the result shows what
  // a copy takes from its source at that moment.
  auto copy = context.CreateInstance(&world.instance->GetParamSet(), false);
  const char* defaultText = nullptr;
  ASSERT_EQ(copy->GetString(kOfxParamPropDefault, 0, &defaultText), kOfxStatOK);
  EXPECT_STREQ(defaultText, "seed");
  void* pointer = nullptr;
  ASSERT_EQ(copy->GetPointer(kOfxParamPropCustomInterpCallbackV1, 0, &pointer), kOfxStatOK);
  // The copy holds the same address that SetUp stored, not a copy of what it points to.
  EXPECT_EQ(pointer, &callback_);
}

TEST_F(CustomValues, AStoredValueOfAnotherKindThrowsBadGet) {
  ParamWorld odd;
  odd.Define<OFX::CustomParameter>("Data");
  // The property is created with an int before Instantiate, so the parameter finds a value of
  // another kind under its key.
  odd.context.GetPropertyManager()->CreateProperty("Data", 3);
  odd.Instantiate();
  char* text = nullptr;
  // The text read asks for a wide string from the stored value, and the mismatch surfaces as
  // boost::bad_get rather than as an OpenFX status.
  EXPECT_THROW(ParamGetValue(&odd.Get<OFX::CustomParameter>("Data"), &text), boost::bad_get);
}

}  // namespace
