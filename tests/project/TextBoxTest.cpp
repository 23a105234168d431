#include <gtest/gtest.h>

#include "siblings/project/text/TextBox.h"

namespace kavo::project {
namespace {

TEST(TextBoxTest, FromTextMakesALineStartPerLine) {
  const auto format = TextTokenFormat::Create(20);
  const auto box = TextBox::FromText(L"ab\n\nc", format);
  std::vector<int> kinds;
  std::wstring characters;
  for (auto token = box->Tokens(); token; token = token->Next()) {
    kinds.push_back(token->Kind());
    if (token->Kind() == TextTokenCharacter) characters += token->Character();
  }
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(characters, L"abc");
  EXPECT_EQ(box->Text(), L"ab\n\nc");
  EXPECT_EQ(box->TokenCount(), 6u);
  EXPECT_EQ(TextBox().Tokens(), nullptr);
}

TEST(TextBoxTest, LineStartAnswersTheFormatOfTheCharacterAfterIt) {
  const auto lineFormat = TextTokenFormat::Create(10);
  const auto big = TextTokenFormat::Create(64);
  TextBox box;
  box.Append(TextTokenLineStart, 0, lineFormat);
  box.Append(TextTokenCharacter, L'x', big);
  box.Append(TextTokenLineStart, 0, lineFormat);
  box.Append(TextTokenLineStart, 0, lineFormat);
  const auto first = box.Tokens();
  EXPECT_EQ(first->Format(), big);             // followed by a character
  EXPECT_EQ(first->OwnFormat(), lineFormat);
  const auto second = first->Next()->Next();
  EXPECT_EQ(second->Format(), lineFormat);     // followed by another line start
  EXPECT_EQ(second->Next()->Format(), lineFormat);  // last token
  EXPECT_EQ(first->Next()->Format(), big);
}

TEST(TextBoxTest, FormatThatIsGoneAnswersEmpty) {
  TextToken token(TextTokenCharacter, L'a', TextTokenFormat::Create(12));
  EXPECT_EQ(token.Format(), nullptr);
  EXPECT_EQ(token.Next(), nullptr);
}

TEST(TextBoxTest, SizeIsTheFrameInFrameModeElseMeasuredFromTheLines) {
  const auto small = TextTokenFormat::Create(10);
  const auto large = TextTokenFormat::Create(30);
  TextBox box;
  box.Append(TextTokenLineStart, 0, small);
  box.Append(TextTokenCharacter, L'a', small);
  box.Append(TextTokenCharacter, L'b', large);  // line 1 is 30 high, 5 + 15 wide
  box.Append(TextTokenLineStart, 0, small);
  box.Append(TextTokenCharacter, L'c', small);  // line 2 is 10 high
  EXPECT_FLOAT_EQ(box.Height(), 40.0f);
  EXPECT_FLOAT_EQ(box.Width(), 20.0f);

  box.SetMode(TextBoxFrame);
  box.SetBounds(100.0f, 50.0f, -100.0f, -50.0f);  // corners in any order
  EXPECT_FLOAT_EQ(box.MinX(), -100.0f);
  EXPECT_FLOAT_EQ(box.MaxY(), 50.0f);
  EXPECT_FLOAT_EQ(box.Width(), 200.0f);
  EXPECT_FLOAT_EQ(box.Height(), 100.0f);
  box.SetIndentations(4.0f, 6.0f);
  EXPECT_FLOAT_EQ(box.TopIndentation(), 4.0f);
  EXPECT_FLOAT_EQ(box.BottomIndentation(), 6.0f);

  // A copy has its own tokens over the same formats.
  const TextBox copy(box);
  EXPECT_NE(copy.Tokens(), box.Tokens());
  EXPECT_EQ(copy.Text(), box.Text());
  EXPECT_EQ(copy.Tokens()->Next()->Format(), small);
  EXPECT_FLOAT_EQ(copy.Height(), 100.0f);
}

TEST(TextBoxTest, LongTextsAreReleasedWithoutDeepRecursion) {
  const auto box = TextBox::FromText(std::wstring(200000, L'x'), TextTokenFormat::Create(12));
  EXPECT_EQ(box->TokenCount(), 200001u);
}

}  // namespace
}  // namespace kavo::project
