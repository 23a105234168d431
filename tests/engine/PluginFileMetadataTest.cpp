// How a plug-in's texts become its name, keywords, category path, reverse
// domain name and translation context.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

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

const std::string kPath = std::string(PENDREL_TESTPLUGINS_DIR) + "/testplugin/testplugin.kvpl";
const std::wstring kWidePath = kavo::platform::Utf8ToWide(kPath);

// The texts "PluginInfo" gives; null members keep the plug-in's own.
struct InfoTexts {
  const char16_t* name = nullptr;
  const char16_t* category = nullptr;
  const char* domain = nullptr;
};

class TestPlugin {
 public:
  TestPlugin() : handle_(dlopen(kPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(dlerror());
    reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
    setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
  }
  ~TestPlugin() {
    setHooks_(nullptr, nullptr, nullptr);
    dlclose(handle_);
  }
  // Loads the plug-in giving `texts` from "PluginInfo".
  std::unique_ptr<PluginFile> Load(const InfoTexts& texts, PluginManager* manager = nullptr) {
    texts_ = texts;
    setHooks_(
        [](void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
          const auto* t = static_cast<const InfoTexts*>(user);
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
};

TEST(PluginFileMetadata, NameAndKeywordsFromBraceGroups) {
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
  };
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
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    contexts.push_back(context ? context : "");
    if (!sourceText || !*sourceText) return QString();
    QString text = QString::fromUtf8(context) + "/" + QString::fromUtf8(sourceText);
    if (n >= 0) text += "#" + QString::number(n);
    return text;
  }
  mutable std::vector<std::string> contexts;
};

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
    EXPECT_EQ(file->CategoryPath(), ctx + L"/Blur|" + ctx + L"/Soft");
    EXPECT_EQ(file->Author(), L"Pendrel tests") << "author and copyright are not translated";
    EXPECT_EQ(file->Translate(std::string("Amount")), std::string(c.context) + "/Amount");
    EXPECT_EQ(file->Translate(std::wstring(L"Frames"), 3), ctx + L"/Frames#3");
  }
}

TEST(PluginFileMetadata, Edition1500RewritesTheDomainButNotTheContext) {
  TranslatorScope scope;
  TestPlugin plugin;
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
    auto manager = PluginManager::Create(nullptr, L"", L"", L"Test Host", c.edition, nullptr, 0,
                                         PluginManager::LogNothing, false, false, nullptr);
    InfoTexts texts;
    texts.domain = c.domain;
    auto file = plugin.Load(texts, manager.get());
    EXPECT_EQ(file->ReverseDomainName(), c.expected);
    EXPECT_EQ(file->ReverseDomainName().size(), c.expected.size());
    const std::string domain = c.domain;
    const std::string context = "Effect_" + domain.substr(domain.rfind('.') == std::string::npos ? 0 : domain.rfind('.') + 1);
    EXPECT_EQ(file->Translate(std::string("x")), context + "/x");
    EXPECT_EQ(file->GetPluginManager(), manager.get());
  }
}

}  // namespace
