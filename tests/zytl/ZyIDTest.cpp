/*
 * Tests ZyID's text form and value semantics. It covers the null identifier's all-zero text,
 * parsing into Data1, Data2, Data3 and Data4, and lower-case output from ToString and ToWString.
 * It also checks the runtime_error message for malformed text, and that equality, ordering and
 * hashing each notice a change in any field group.
 */
#include "foundation/zytl/ZyID.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <unordered_set>

using zytl::ZyID;

namespace {

TEST(ZyIDTest, NullIdentifierText) {
  const ZyID null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(null.ToWString(), L"00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(ZyID::FromString("00000000-0000-0000-0000-000000000000").IsNull());
}

TEST(ZyIDTest, FromStringFillsFieldsAndRoundTripsInLowerCase) {
  // Upper-case input parses, the output is lower case, and parsing that output gives back an equal
  // identifier.
  const ZyID id = ZyID::FromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(id.Data1, 0x6f9619ffu);
  EXPECT_EQ(id.Data2, 0x8b86u);
  EXPECT_EQ(id.Data3, 0xd011u);
  EXPECT_EQ(id.Data4[0], 0xb4);
  EXPECT_EQ(id.Data4[7], 0xff);
  EXPECT_FALSE(id.IsNull());
  EXPECT_EQ(id.ToString(), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
  EXPECT_EQ(id.ToWString(), L"6f9619ff-8b86-d011-b42d-00c04fc964ff");
  EXPECT_EQ(ZyID::FromString(id.ToString()), id);
}

TEST(ZyIDTest, InvalidTextThrowsTheConstructionError) {
  // Rejected forms: empty text, non-hex words, braces, one digit short, a non-hex digit, and a
  // space where a dash belongs.
  for (const char* text : {"", "not a uuid", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
                           "6f9619ff-8b86-d011-b42d-00c04fc964f", "6f9619ff-8b86-d011-b42d-00c04fc964fg",
                           "6f9619ff 8b86-d011-b42d-00c04fc964ff"}) {
    SCOPED_TRACE(text);
    try {
      ZyID::FromString(text);
      // Reached only when FromString returns without throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot construct ZyID from string");
    }
  }
}

TEST(ZyIDTest, EqualityOrderingAndHashingSeeEveryField) {
  // Each variant raises one field group of base by one, in turn: Data1, Data2, Data3, the first
  // Data4 byte and the last Data4 byte.
  const ZyID base = ZyID::FromString("00000001-0002-0003-0405-060708090a0b");
  const ZyID variants[] = {
      ZyID::FromString("00000002-0002-0003-0405-060708090a0b"),
      ZyID::FromString("00000001-0003-0003-0405-060708090a0b"),
      ZyID::FromString("00000001-0002-0004-0405-060708090a0b"),
      ZyID::FromString("00000001-0002-0003-0505-060708090a0b"),
      ZyID::FromString("00000001-0002-0003-0405-060708090a0c"),
  };
  std::unordered_set<ZyID> hashed{base};
  std::map<ZyID, int> ordered{{base, 0}};
  for (const ZyID& v : variants) {
    EXPECT_NE(v, base);
    EXPECT_FALSE(v == base);
    EXPECT_TRUE(base < v);  // the order of the text form
    EXPECT_FALSE(v < base);
    hashed.insert(v);
    ordered[v] = 1;
  }
  // Six keys in each container show that neither hashing nor ordering merges a variant with base.
  EXPECT_EQ(hashed.size(), 6u);
  EXPECT_EQ(ordered.size(), 6u);
  ZyID copy(base);
  EXPECT_EQ(copy, base);
  EXPECT_FALSE(copy < base);
  EXPECT_EQ(std::hash<ZyID>()(copy), std::hash<ZyID>()(base));
}

}  // namespace
