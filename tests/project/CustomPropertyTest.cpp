// CustomProperty in its handler form, and XmlByteArray's Base64 text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/values/CustomProperty.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/xml/XmlByteArray.h"

namespace kavo::project {
namespace {

// Values are heap ints; counts every operation and the values alive.
class CountingHandler : public CustomProperty::Handler {
 public:
  // live rises in Make and falls in Dispose, so it returns to 0 only when every value has been
  // disposed exactly once.
  int live = 0, copies = 0, disposals = 0, compares = 0;
  void* CreateDefault() override { return Make(0); }
  void* Copy(void* data) override {
    ++copies;
    return Make(*static_cast<int*>(data));
  }
  void* Interpolate(void* a, void* b, float t) override {
    const int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
    // A linear blend truncated by the cast; for example, 0 and 10 at t = 0.25 give 2.5, which
    // becomes 2.
    return Make(static_cast<int>(x + (y - x) * t));
  }
  bool Equal(void* a, void* b) override {
    ++compares;
    return *static_cast<int*>(a) == *static_cast<int*>(b);
  }
  void Dispose(void*& data) override {
    ++disposals;
    --live;
    delete static_cast<int*>(data);
    // Nulls the caller's pointer through the reference parameter.
    data = nullptr;
  }
  XmlString ToText(void* data) override { return XmlString(std::to_string(*static_cast<int*>(data))); }
  // std::stoi throws on text that is not a number.
  void* FromText(const XmlString& text) override { return Make(std::stoi(text.ToStdString())); }
  void* Make(int v) {
    ++live;
    return new int(v);
  }
};

TEST(CustomPropertyHandler, CopiesOwnTheirDataAndDisposeOfIt) {
  auto handler = std::make_shared<CountingHandler>();
  {
    // Takes the value made here. The copy on the next line gets its own heap int through Copy,
    // hence the distinct pointers and live at 2.
    CustomProperty a(handler, handler->Make(5));
    CustomProperty b = a;
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(handler->live, 2);
    EXPECT_EQ(a, b);
    // The move hands the data over without a copy or a disposal, leaving the source empty.
    CustomProperty moved = std::move(b);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(handler->live, 2);
    moved = a;  // the old data goes, a copy comes
    EXPECT_EQ(handler->live, 2);
    EXPECT_EQ(handler->disposals, 1);
    // Self-assignment disposes nothing and copies nothing, so live stays at 2.
    moved = moved;
    EXPECT_EQ(handler->live, 2);
  }
  // Leaving the scope disposes a and moved, bringing live back to 0.
  EXPECT_EQ(handler->live, 0);

  // A borrowed value never disposes; its copies do.
  int* owned = static_cast<int*>(handler->Make(9));
  {
    // Borrow wraps the pointer without taking it, so the int is disposed by hand after the scope.
    const CustomProperty view = CustomProperty::Borrow(handler, owned);
    EXPECT_FALSE(view.OwnsData());
    {
      const CustomProperty copy = view;
      EXPECT_TRUE(copy.OwnsData());
      EXPECT_EQ(handler->live, 2);
    }
  }
  // Only the borrowed int is left.
  EXPECT_EQ(handler->live, 1);
  void* data = owned;
  handler->Dispose(data);
  EXPECT_EQ(handler->live, 0);
}

TEST(CustomPropertyHandler, EqualityAndProperties) {
  auto handler = std::make_shared<CountingHandler>();
  auto other = std::make_shared<CountingHandler>();
  {
    const CustomProperty a(handler, handler->Make(1)), b(handler, handler->Make(1)), c(handler, handler->Make(2));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, CustomProperty(other, other->Make(1))) << "another handler";
    // A handler-form value never equals a tag-form one.
    EXPECT_NE(a, CustomProperty("tag", {1}));
    EXPECT_EQ(CustomProperty("tag", {1, 2}), CustomProperty("tag", {1, 2})) << "the tag form stays";
    // Two null data pointers under the same handler compare equal.
    EXPECT_EQ(CustomProperty(handler, nullptr), CustomProperty(handler, nullptr));

    // Through a property manager: every value kept is a copy of its own.
    PropertyManager p;
    p.CreateProperty("arb", PropertyValue(a));
    const int before = handler->live;
    // The manager may keep copies of its own, so live can grow, and only a lower bound is checked.
    p.SetStaticValue("arb", PropertyValue(c));
    EXPECT_EQ(boost::get<CustomProperty>(p.StaticValue("arb")), c);
    const auto copied = p.Copy();
    EXPECT_EQ(boost::get<CustomProperty>(copied->StaticValue("arb")), c);
    EXPECT_GE(handler->live, before);
  }
  // Once the manager, its copy and the values have gone, no value of either handler is alive.
  EXPECT_EQ(handler->live, 0);
  EXPECT_EQ(other->live, 0);
}

TEST(XmlByteArray, Base64BothWays) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{0, 1, 254, 255}, "AAH+/w=="},
      {{0xFB, 0xFF}, "+/8="},
  };
  for (const Case& c : cases) {
    // Each case is encoded from its bytes and decoded from its text. The byte vectors cover
    // lengths of 0 through 4, so every remainder against whole groups of three comes up.
    EXPECT_EQ(XmlByteArray(c.bytes.data(), c.bytes.size()).ToXmlString().ToStdString(), c.text);
    const XmlByteArray back{XmlString(c.text)};
    EXPECT_TRUE(back.IsValid()) << c.text;
    EXPECT_EQ(back.Bytes(), c.bytes) << c.text;
  }
  // Whitespace around the text is skipped when decoding.
  const XmlByteArray spaced{XmlString("  Zm9v\n")};
  EXPECT_EQ(spaced.Bytes(), (std::vector<uint8_t>{'f', 'o', 'o'}));
  // A bad character or bad padding makes the array invalid and empty, not partly filled.
  for (const char* bad : {"Zm9v!", "Z===", "@@@@"}) {
    const XmlByteArray b{XmlString(bad)};
    EXPECT_FALSE(b.IsValid()) << bad;
    EXPECT_EQ(b.Size(), 0u) << bad;
  }
  // Every byte value.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // A round trip over all 256 byte values.
  EXPECT_EQ(XmlByteArray{XmlByteArray(all.data(), all.size()).ToXmlString()}.Bytes(), all);
}

}  // namespace
}  // namespace kavo::project
