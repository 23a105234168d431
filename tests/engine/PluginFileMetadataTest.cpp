// How a plug-in's texts become its name, keywords, category path, reverse
// domain name and translation context.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/text/Utf.h"

namespace {

using kavo::pendrel::PluginFile;
using kavo::pendrel::PluginManager;

// Loads the test plug-in library directly with dlopen and installs a hook that edits the info
// record the plug-in fills for "PluginInfo". It then checks how PluginFile turns those texts into
// a name, keywords, category path, reverse domain name and translations. TestPlugin owns the
// library handle and keeps, as members, the texts or edit the hook reads through its user pointer,
// so each Load replaces the previous hook state. A recording QTranslator shows which translation
// context the lookups use. Further cases cover pointers into the host's buffers, the cap on texts
// the plug-in keeps in its own memory, and a very large name.
const std::string kPath = std::string(PENDREL_TESTPLUGINS_DIR) + "/testplugin/testplugin.kvpl";
// PluginFile takes a wide path, and the log lines compared below carry it in this form.
const std::wstring kWidePath = kavo::platform::Utf8ToWide(kPath);

// The texts "PluginInfo" gives; null members keep the plug-in's own.
struct InfoTexts {
  const char16_t* name = nullptr;
  const char16_t* category = nullptr;
  const char* domain = nullptr;
};

class TestPlugin {
 public:
  // RTLD_NOW resolves every symbol at open, so an unresolved symbol fails here with dlerror's text
  // as the exception.
  TestPlugin() : handle_(dlopen(kPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(dlerror());
    // Resets the plug-in's test state before any case installs hooks.
    reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
    setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
  }
  ~TestPlugin() {
    // The hooks are cleared before closing because their user pointers point at this object's
    // members.
    setHooks_(nullptr, nullptr, nullptr);
    dlclose(handle_);
  }
  // Loads the plug-in; `edit` changes what "PluginInfo" gives, at its end.
  using InfoEdit = std::function<void(tagKavoPluginInfo*)>;
  std::unique_ptr<PluginFile> LoadEdited(InfoEdit edit, PluginManager* manager = nullptr) {
    // Kept in a member so the pointer handed to the hook stays valid after this call returns.
    edit_ = std::move(edit);
    // The hook calls the stored edit on the info record after the plug-in has filled it.
    setHooks_([](void* user, KavoHost*, tagKavoAPI*,
                 tagKavoPluginInfo* info) { (*static_cast<InfoEdit*>(user))(info); },
              nullptr, &edit_);
    return std::make_unique<PluginFile>(kWidePath, manager);
  }
  // Loads the plug-in giving `texts` from "PluginInfo".
  std::unique_ptr<PluginFile> Load(const InfoTexts& texts, PluginManager* manager = nullptr) {
    texts_ = texts;
    setHooks_(
        [](void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
          const auto* t = static_cast<const InfoTexts*>(user);
          // A null member leaves the plug-in's own text; the const_casts only match the record's
          // non-const field types.
          if (t->name) info->name = const_cast<kv_wchar*>(t->name);
          if (t->category) info->categoryPath = const_cast<kv_wchar*>(t->category);
          if (t->domain) info->reverseDomainName = const_cast<char*>(t->domain);
        },
        nullptr, &texts_);
    return std::make_unique<PluginFile>(kWidePath, manager);
  }

 private:
  void* handle_;
  KvTestSetHooksProc setHooks_;
  InfoTexts texts_;
  InfoEdit edit_;
};

TEST(PluginFileMetadata, NameAndKeywordsFromBraceGroups) {
  // Brace groups are removed from the name, and their contents, trimmed, become space-joined
  // keywords; empty groups add no keyword. An unclosed "{" and everything after it stay in the
  // name, and a "}" before any "{" is plain text. A group ends at the first "}", so "{a{b}c}"
  // gives the keyword "a{b" and the name "c}".
  const struct {
    const char16_t* text;
    const wchar_t* name;
    const wchar_t* keywords;
  } cases[] = {
      {u"Glow {light} {bloom}", L"Glow", L"light bloom"},
      {u"Plain Name", L"Plain Name", L""},
      {u"Blur {soft", L"Blur {soft", L""},
      {u"A{x}B{y}", L"AB", L"x y"},
      {u"  Spaced  {  k  } ", L"Spaced", L"k"},
      {u"{only}", L"", L"only"},
      {u"Close} {open", L"Close} {open", L""},
      {u"X{}Y", L"XY", L""},
      {u"", L"", L""},
      {u"Gl\u00f6w {\U0001F600}", L"Gl\u00f6w", L"\U0001F600"},
      {u"{a{b}c}", L"c}", L"a{b"},
      {u"{}{}{}x{}{", L"x{", L""},
      {u"a{1}b{2}c{3", L"abc{3", L"1 2"},
  };
  // One opened library serves all cases, and each Load replaces the texts the hook gives.
  TestPlugin plugin;
  for (const auto& c : cases) {
    SCOPED_TRACE(kavo::platform::Utf16ToUtf8(c.text));
    InfoTexts texts;
    texts.name = c.text;
    auto file = plugin.Load(texts);
    EXPECT_EQ(file->Name(), c.name);
    EXPECT_EQ(file->Keywords(), c.keywords);
  }
}

TEST(PluginFileMetadata, CategoryPathKeepsInnerEmptyLevelsOnly) {
  // Leading "|" characters are dropped, while an inner empty level and a trailing "|" are kept.
  const struct {
    const char16_t* text;
    const wchar_t* path;
  } cases[] = {
      {u"A||B", L"A||B"}, {u"|A", L"A"},     {u"A|", L"A|"},         {u"", L""},
      {u"A|B|C", L"A|B|C"}, {u"||A", L"A"}, {u"Blur|Sharp", L"Blur|Sharp"},
  };
  TestPlugin plugin;
  for (const auto& c : cases) {
    SCOPED_TRACE(kavo::platform::Utf16ToUtf8(c.text));
    InfoTexts texts;
    texts.category = c.text;
    EXPECT_EQ(plugin.Load(texts)->CategoryPath(), c.path);
  }
}

// Answers every lookup with "<context>/<text>" and remembers the contexts.
class RecordingTranslator : public QTranslator {
 public:
  // Records the context of every call, even one with an empty source text, which gets an empty
  // QString. Otherwise it answers "context/text", with "#n" added when n is not negative, so the
  // tests can read both the context and the count back from the result.
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    contexts.push_back(context ? context : "");
    if (!sourceText || !*sourceText) return QString();
    QString text = QString::fromUtf8(context) + "/" + QString::fromUtf8(sourceText);
    if (n >= 0) text += "#" + QString::number(n);
    return text;
  }
  // Mutable because QTranslator declares translate as const.
  mutable std::vector<std::string> contexts;
};

// A QCoreApplication must exist for installTranslator to take effect. argc and argv are declared
// before app so they are built first and outlive it, since QCoreApplication keeps references to
// them.
struct TranslatorScope {
  TranslatorScope() : app(argc, argv) { QCoreApplication::installTranslator(&translator); }
  ~TranslatorScope() { QCoreApplication::removeTranslator(&translator); }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QCoreApplication app;
  RecordingTranslator translator;
};

TEST(PluginFileMetadata, TextsAreTranslatedInTheContextOfTheLastDomainComponent) {
  // The context is "Effect_" followed by the text after the last ".", or the whole domain when it
  // has no dot. An empty domain, or one ending in ".", gives only "Effect_", and UTF-8 bytes pass
  // through unchanged.
  const struct {
    const char* domain;
    const char* context;
  } cases[] = {
      {"org.pendrel.tests.TestPlugin", "Effect_TestPlugin"},
      {"NoDots", "Effect_NoDots"},
      {"", "Effect_"},
      {"trailing.", "Effect_"},
      {"a.b.\xc3\xa9t\xc3\xa9", "Effect_\xc3\xa9t\xc3\xa9"},
  };
  TranslatorScope scope;
  TestPlugin plugin;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    InfoTexts texts;
    texts.name = u"Glow {light}";
    texts.category = u"Blur|Soft";
    texts.domain = c.domain;
    auto file = plugin.Load(texts);
    const std::wstring ctx = kavo::platform::Utf8ToWide(c.context);
    EXPECT_EQ(file->Name(), ctx + L"/Glow");
    EXPECT_EQ(file->Keywords(), ctx + L"/light");
    // Each category level is translated on its own and the results are joined again with "|".
    EXPECT_EQ(file->CategoryPath(), ctx + L"/Blur|" + ctx + L"/Soft");
    EXPECT_EQ(file->Author(), L"Pendrel tests") << "author and copyright are not translated";
    EXPECT_EQ(file->Translate(std::string("Amount")), std::string(c.context) + "/Amount");
    // The count is passed through to the translator, which appends "#3".
    EXPECT_EQ(file->Translate(std::wstring(L"Frames"), 3), ctx + L"/Frames#3");
  }
}

TEST(PluginFileMetadata, Edition1500RewritesTheDomainButNotTheContext) {
  TranslatorScope scope;
  TestPlugin plugin;
  // Under edition 1500 the domain becomes a fixed prefix. The last component is appended for the
  // long domain but not for the short ones, including the one of exactly eighteen characters. The
  // other editions keep the domain as given.
  const struct {
    kavo::pendrel::KavoHostEdition edition;
    const char* domain;
    std::string expected;
  } cases[] = {
      {1500, "org.pendrel.tests.TestPlugin", "com.torvenix.kavo.studios.TestPlugin"},
      {1500, "short.Name", "com.torvenix.kavo.studios."},
      {1500, "", "com.torvenix.kavo.studios."},
      {1500, "exactly.eighteen.c", "com.torvenix.kavo.studios."},
      {1000, "org.pendrel.tests.TestPlugin", "org.pendrel.tests.TestPlugin"},
      {2000, "short.Name", "short.Name"},
      {2500, "short.Name", "short.Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.edition << " " << c.domain);
    // A manager is made for each case so it carries that case's edition.
    auto manager = PluginManager::Create(nullptr, L"", L"", L"Test Host", c.edition, nullptr, 0,
                                         PluginManager::LogNothing, false, false, nullptr);
    InfoTexts texts;
    texts.domain = c.domain;
    auto file = plugin.Load(texts, manager.get());
    EXPECT_EQ(file->ReverseDomainName(), c.expected);
    EXPECT_EQ(file->ReverseDomainName().size(), c.expected.size());
    const std::string domain = c.domain;
    // The context is built from the domain the plug-in gave, not from the rewritten one, so
    // translations do not change with the edition.
    const std::string context = "Effect_" + domain.substr(domain.rfind('.') == std::string::npos ? 0 : domain.rfind('.') + 1);
    EXPECT_EQ(file->Translate(std::string("x")), context + "/x");
    EXPECT_EQ(file->GetPluginManager(), manager.get());
  }
}

// The plug-in fills a host buffer to its last unit and hands back a pointer
// inside it (or inside another of the host's buffers): the text is read up
// to that buffer's end and never past it.
TEST(PluginFileMetadata, APointerInsideAHostBufferIsReadOnlyToThatBuffersEnd) {
  // The test plug-in leaves the name, category and domain in the host's
  // buffers (author and copyright are its own).
  constexpr size_t kName = KAVO_NAME_BUFFER_BYTES / 2, kCategory = KAVO_CATEGORY_BUFFER_BYTES / 2;
  // The name and category buffers hold 16-bit units, so their unit counts are half their byte
  // sizes; the domain buffer holds single bytes.
  constexpr size_t kDomain = KAVO_RDN_BUFFER_BYTES;
  // Fills each buffer to its last unit with no terminator, so the text can end only where the
  // buffer ends.
  auto fillAll = [](tagKavoPluginInfo* info) {
    for (size_t i = 0; i < kName; ++i) info->name[i] = u'n';
    for (size_t i = 0; i < kCategory; ++i) info->categoryPath[i] = u'c';
    for (size_t i = 0; i < kDomain; ++i) info->reverseDomainName[i] = 'd';
  };
  struct Case {
    const char* what;
    std::function<void(tagKavoPluginInfo*)> point;
    std::wstring name, category;
    std::string domain;
  };
  // In "one unit in" the name starts at unit 1, leaving kName - 1 units, yet kName - 2 are
  // expected: the buffer's last unit is never read as text. Category offset 7 gives kCategory - 8
  // and domain offset 3 gives kDomain - 4 the same way.
  const std::vector<Case> cases = {
      {"one unit in",
       [](tagKavoPluginInfo* i) {
         i->name += 1;
         i->categoryPath += 7;
         i->reverseDomainName += 3;
       },
       std::wstring(kName - 2, L'n'), std::wstring(kCategory - 8, L'c'), std::string(kDomain - 4, 'd')},
      {"last unit",
       [](tagKavoPluginInfo* i) {
         i->name += kName - 1;
         i->reverseDomainName += kDomain - 1;
       },
       L"", std::wstring(kCategory - 1, L'c'), ""},
      {"into another field's buffer",
       [](tagKavoPluginInfo* i) {
         // Pointing 10 units into the category buffer reads to that buffer's end, giving kCategory
         // - 11 units.
         i->name = i->categoryPath + 10;
         i->author = i->categoryPath + kCategory - 3;
       },
       std::wstring(kCategory - 11, L'c'), std::wstring(kCategory - 1, L'c'), std::string(kDomain - 1, 'd')},
      {"not on a unit boundary",
       [](tagKavoPluginInfo* i) {
         // A one-byte shift leaves 2*kName - 1 bytes, so kName - 1 whole units start inside the
         // buffer, and less the last one, kName - 2 are read.
         i->name = reinterpret_cast<kv_wchar*>(reinterpret_cast<char*>(i->name) + 1);
       },
       // Each unit is the high byte of one 'n' and the low byte of the next.
       std::wstring(kName - 2, static_cast<wchar_t>(0x6E00)), std::wstring(kCategory - 1, L'c'),
       std::string(kDomain - 1, 'd')},
  };
  TestPlugin plugin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fills first and then moves the pointers, so every case starts from fully filled buffers.
    auto file = plugin.LoadEdited([&](tagKavoPluginInfo* info) {
      fillAll(info);
      c.point(info);
    });
    EXPECT_EQ(file->Name(), c.name);
    EXPECT_EQ(file->CategoryPath(), c.category);
    EXPECT_EQ(file->ReverseDomainName(), c.domain);
  }
}

// Texts the plug-in keeps in its own memory are read up to the cap; a longer
// one is cut (never inside a surrogate pair or a UTF-8 sequence) and the cut
// is logged with the file's path.
TEST(PluginFileMetadata, TextsOfThePluginsOwnAreCutAtTheCapAndTheCutIsLogged) {
  // The log lines below state this cap as 4096 units.
  constexpr size_t kCap = PluginFile::kMaxInfoTextUnits;
  const std::u16string pair = u"\U0001F600";
  struct Case {
    const char* what;
    std::u16string author;
    std::string domain;
    std::wstring expectedAuthor;
    std::string expectedDomain;
    bool logged;
  };
  // When the cut would split the surrogate pair at units kCap-1 and kCap, the cut moves back
  // before the pair, leaving kCap-1 units. A two-byte UTF-8 sequence straddling the cap is dropped
  // whole the same way. When the pair or sequence ends exactly at the cap it is kept, yet the
  // longer text is still logged as cut.
  const std::vector<Case> cases = {
      {"exactly the cap", std::u16string(kCap, u'a'), std::string(kCap, 'd'), std::wstring(kCap, L'a'),
       std::string(kCap, 'd'), false},
      {"one over", std::u16string(kCap + 1, u'a'), std::string(kCap + 1, 'd'), std::wstring(kCap, L'a'),
       std::string(kCap, 'd'), true},
      {"far over", std::u16string(1 << 20, u'a'), std::string(1 << 20, 'd'), std::wstring(kCap, L'a'),
       std::string(kCap, 'd'), true},
      {"pair across the cut", std::u16string(kCap - 1, u'a') + pair + u"b", std::string(kCap - 1, 'd') + "\xc3\xa9x",
       std::wstring(kCap - 1, L'a'), std::string(kCap - 1, 'd'), true},
      {"pair before the cut", std::u16string(kCap - 2, u'a') + pair + u"b",
       std::string(kCap - 2, 'd') + "\xc3\xa9x", std::wstring(kCap - 2, L'a') + L"\U0001F600",
       std::string(kCap - 2, 'd') + "\xc3\xa9", true},
  };
  TestPlugin plugin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto manager = PluginManager::Create(nullptr, L"", L"", L"Test Host", 2000, nullptr, 0,
                                         PluginManager::LogErrors, false, false, nullptr);
    // Lets the manager's own background load finish before this file is loaded against it.
    manager->WaitOnPluginLoad();
    auto file = plugin.LoadEdited(
        [&](tagKavoPluginInfo* info) {
          // The case's strings live in the vector for the whole loop, so these pointers stay valid
          // while PluginFile reads them.
          info->author = const_cast<kv_wchar*>(c.author.c_str());
          info->reverseDomainName = const_cast<char*>(c.domain.c_str());
        },
        manager.get());
    EXPECT_EQ(file->Author(), c.expectedAuthor);
    EXPECT_EQ(file->ReverseDomainName(), c.expectedDomain);
    const std::wstring log = manager->Log();
    const std::wstring authorLine = L"Plugin author text cut to 4096 units: " + kWidePath + L"\n";
    const std::wstring domainLine = L"Plugin reverse domain name text cut to 4096 units: " + kWidePath + L"\n";
    // The whole log is printed on failure to show what was written instead.
    EXPECT_EQ(log.find(authorLine) != std::wstring::npos, c.logged) << kavo::platform::WideToUtf8(log);
    EXPECT_EQ(log.find(domainLine) != std::wstring::npos, c.logged) << kavo::platform::WideToUtf8(log);
  }
}

// A name of a million brace groups, kept by the plug-in: cut at the cap,
// then split in one pass.
TEST(PluginFileMetadata, AHugeNameOfBraceGroupsIsCutThenSplit) {
  std::u16string name;
  while (name.size() < (1u << 20)) name += u"{k}";
  TestPlugin plugin;
  auto file = plugin.LoadEdited([&](tagKavoPluginInfo* info) { info->name = const_cast<kv_wchar*>(name.c_str()); });
  // 4096 units hold 1365 whole groups; the last "{" has no "}" left.
  EXPECT_EQ(file->Name(), L"{");
  std::wstring keywords;
  // Keywords are joined by single spaces, with none before the first.
  for (int i = 0; i < 1365; ++i) keywords += i ? L" k" : L"k";
  EXPECT_EQ(file->Keywords(), keywords);
}

}  // namespace
