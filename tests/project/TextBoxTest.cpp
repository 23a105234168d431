/*
 * Tests TextBox and its chain of TextToken objects. The chain covers how text turns into
 * line-start and character tokens, and how a line start answers with the format of the character
 * after it. It also covers how formats and observers are held weakly, and how frame and point
 * modes size the box. Copies are checked to duplicate tokens while keeping paragraph, cursor and
 * editing settings. Two tests build chains of hundreds of thousands of tokens to show that
 * releasing them does not recurse once per link.
 */
#include <gtest/gtest.h>

#include "siblings/project/properties/ChangeObserver.h"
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
  // Each of the three lines, including the empty middle one, opens with its own line start, so
  // "ab\n\nc" gives six tokens and the newlines themselves become no character tokens.
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(characters, L"abc");
  EXPECT_EQ(box->Text(), L"ab\n\nc");
  EXPECT_EQ(box->TokenCount(), 6u);
  // A default-constructed box has no tokens at all, not even a first line start.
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
  // Skips over 'x' to reach the first of the two adjacent line starts.
  const auto second = first->Next()->Next();
  EXPECT_EQ(second->Format(), lineFormat);     // followed by another line start
  EXPECT_EQ(second->Next()->Format(), lineFormat);  // last token
  EXPECT_EQ(first->Next()->Format(), big);
}

TEST(TextBoxTest, TokensHoldTheRestOfTheirChainAndALongChainGoesWithoutDeepRecursion) {
  const auto format = TextTokenFormat::Create(12);
  std::shared_ptr<TextToken> head;
  {
    const auto box = TextBox::FromText(L"ab", format);
    // After the block only head refers to the chain, so destroying the box must not unlink its
    // tokens.
    head = box->Tokens();
  }
  // The box is gone: its first token still reaches every other.
  ASSERT_TRUE(head->Next());
  EXPECT_EQ(head->Next()->Character(), L'a');
  ASSERT_TRUE(head->Next()->Next());
  EXPECT_EQ(head->Next()->Next()->Character(), L'b');
  EXPECT_EQ(head->Next()->Next()->Next(), nullptr);

  // A chain far longer than the stack could unwind link by link, held by its
  // head alone; a token in the middle that someone else holds survives it.
  std::shared_ptr<TextToken> middle;
  {
    auto last = std::make_shared<TextToken>(TextTokenLineStart, 0, format);
    head = last;
    for (int i = 0; i < 300000; ++i) {
      auto t = std::make_shared<TextToken>(TextTokenCharacter, L'x', format);
      last->SetNext(t);
      last = t;
      // The loop makes 300000 characters, indices 0 to 299999; middle is index 150000, so it and
      // the tokens after it number 150000.
      if (i == 150000) middle = t;
    }
  }
  // Dropping the head releases the line start and the 150000 characters before middle, which a
  // link-by-link recursive release would have to unwind.
  head.reset();
  // A count of 1 shows the released predecessor no longer holds middle, leaving only this local
  // reference.
  ASSERT_EQ(middle.use_count(), 1);
  size_t rest = 0;
  // Walks raw pointers, so counting takes no extra references.
  for (const TextToken* t = middle.get(); t; t = t->NextPointer()) ++rest;
  EXPECT_EQ(rest, 300000u - 150000u);
}

TEST(TextBoxTest, FormatThatIsGoneAnswersEmpty) {
  // The format's only strong owner is a temporary that dies with this statement; the token keeps
  // it weakly, so Format() answers null.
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
  // In frame mode size comes from the normalised corners, not the tokens: 100 - (-100) = 200 wide
  // and 50 - (-50) = 100 high.
  EXPECT_FLOAT_EQ(box.Width(), 200.0f);
  EXPECT_FLOAT_EQ(box.Height(), 100.0f);
  box.SetIndentations(4.0f, 6.0f);
  EXPECT_FLOAT_EQ(box.TopIndentation(), 4.0f);
  EXPECT_FLOAT_EQ(box.BottomIndentation(), 6.0f);

  // A copy has its own tokens over the same formats.
  const TextBox copy(box);
  // Different first-token pointers show the copy built new tokens rather than sharing the chain.
  EXPECT_NE(copy.Tokens(), box.Tokens());
  EXPECT_EQ(copy.Text(), box.Text());
  EXPECT_EQ(copy.Tokens()->Next()->Format(), small);
  // The copy keeps frame mode and bounds, so it answers the frame's 100 rather than the measured
  // 40.
  EXPECT_FLOAT_EQ(copy.Height(), 100.0f);
}

TEST(TextBoxTest, WrappingModesAnswerTheFrameSize) {
  const auto format = TextTokenFormat::Create(10);
  const auto box = TextBox::FromText(L"abcd", format);
  box->SetBounds(0.0f, 0.0f, 300.0f, 80.0f);
  // Only TextBoxPoint measures the tokens, four size-10 characters giving 20 by 10; every other
  // mode tried answers the 300 by 80 frame.
  for (int mode : {0, 1, 2, 7}) {
    box->SetMode(mode);
    EXPECT_FLOAT_EQ(box->Width(), mode == TextBoxPoint ? 20.0f : 300.0f) << mode;
    EXPECT_FLOAT_EQ(box->Height(), mode == TextBoxPoint ? 10.0f : 80.0f) << mode;
  }
}

TEST(TextBoxTest, SetFormatReachesTheLineStartBeforeAndNotifies) {
  const auto plain = TextTokenFormat::Create(10);
  const auto bold = TextTokenFormat::Create(30);
  const auto box = TextBox::FromText(L"ab", plain);
  const auto start = box->Tokens();
  const auto a = start->Next();
  const auto b = a->Next();
  const auto startObserver = std::make_shared<ChangeObserver>();
  const auto aObserver = std::make_shared<ChangeObserver>();
  start->SetObserver(startObserver);
  a->SetObserver(aObserver);
  // The first character gives its line start the format too.
  a->SetFormat(bold);
  EXPECT_EQ(start->OwnFormat(), bold);
  EXPECT_EQ(a->OwnFormat(), bold);
  // Each token whose own format changed notified its own observer exactly once.
  EXPECT_EQ(startObserver->NotificationCount(), 1);
  EXPECT_EQ(aObserver->NotificationCount(), 1);
  // A later one does not; a line start keeps it to itself.
  b->SetFormat(plain);
  EXPECT_EQ(start->OwnFormat(), bold);
  start->SetFormat(plain);
  EXPECT_EQ(a->OwnFormat(), bold);
  // The start's second notification comes from its own SetFormat call.
  EXPECT_EQ(startObserver->NotificationCount(), 2);
  // The observer is held weakly.
  {
    auto passing = std::make_shared<ChangeObserver>();
    // passing dies when the block ends, so the notification below meets an expired weak reference
    // and must simply skip it.
    b->SetObserver(passing);
  }
  b->NotifyObservers();

  // A new character token is linked to nothing and answers its format.
  const auto loose = TextToken::CreateCharacter(L'z', plain);
  EXPECT_EQ(loose->Kind(), TextTokenCharacter);
  EXPECT_EQ(loose->Format(), plain);
  EXPECT_EQ(loose->Next(), nullptr);
  EXPECT_EQ(loose->Previous(), nullptr);
}

TEST(TextBoxTest, CopyKeepsParagraphSettingsCursorAndComposition) {
  const auto format = TextTokenFormat::Create(10);
  const auto box = TextBox::FromText(L"ab\ncd", format);
  auto second = box->Tokens();
  while (second->Next()->Kind() != TextTokenLineStart) second = second->Next();
  second = second->Next();
  second->SetAlignment(TextAlignJustifyAll);
  second->SetIndentations(1.0f, 2.0f, 3.0f);
  second->SetSpacing(4.0f, 5.0f);
  box->SetCursor(second->Next());
  box->SetEditingMode(true);
  // U+10300 lies outside the Basic Multilingual Plane, so in UTF-16 this string is a surrogate
  // pair followed by 'x'.
  box->SetPreEditString(u"\U00010300x");
  box->SetPreEditFormat(format);
  box->SetVerticalAlignment(TextBox::AlignBottom);

  const TextBox copy(*box);
  // Three steps from the copy's first token pass 'a' and 'b' and land on the second line start.
  auto copied = copy.Tokens()->Next()->Next()->Next();
  ASSERT_EQ(copied->Kind(), TextTokenLineStart);
  EXPECT_EQ(copied->Alignment(), TextAlignJustifyAll);
  EXPECT_EQ(copied->LeftIndentation(), 1.0f);
  EXPECT_EQ(copied->RightIndentation(), 2.0f);
  EXPECT_EQ(copied->FirstLineIndentation(), 3.0f);
  EXPECT_EQ(copied->SpaceBefore(), 4.0f);
  EXPECT_EQ(copied->SpaceAfter(), 5.0f);
  // The copied cursor points into the copy's own chain, at the token after the copied line start.
  EXPECT_EQ(copy.Cursor(), copied->Next());
  EXPECT_TRUE(copy.IsEditingMode());
  EXPECT_EQ(copy.PreEditString(), u"\U00010300x");
  EXPECT_EQ(copy.PreEditFormat(), format);
  EXPECT_EQ(copy.VerticalAlignment(), TextBox::AlignBottom);
}

TEST(TextBoxTest, LongTextsAreReleasedWithoutDeepRecursion) {
  const auto box = TextBox::FromText(std::wstring(200000, L'x'), TextTokenFormat::Create(12));
  // One line start plus 200000 characters; destroying the box when the test ends exercises the
  // release of a very long chain.
  EXPECT_EQ(box->TokenCount(), 200001u);
}

}  // namespace
}  // namespace kavo::project
