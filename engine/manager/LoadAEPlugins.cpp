#include <exception>
#include <fstream>
#include <set>

#include "ae/plugin/AEPluginFile.h"
#include "engine/adapters/PluginAE2DEffect.h"
#include "engine/manager/AEDiscovery.h"
#include "engine/manager/PluginManager.h"
#include "engine/manager/PluginManagerPrivate.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::Utf8ToWide;

const wchar_t* const kAEKey = L"SOFTWARE\\Adobe\\After Effects";
// The buffer the registry value was read into on Windows, in UTF-16 units.
constexpr size_t kRegistryBufferUnits = 16383;

}  // namespace

std::wstring AEFilterFileName(const std::wstring& pluginFolder) { return pluginFolder + L"/AEList.ini"; }

bool AddAEFilterLine(AEFilter& filter, const std::string& line, std::string* error) {
  const bool exclusion = !line.empty() && line[0] == '~';
  try {
    std::regex pattern(exclusion ? line.substr(1) : line, std::regex::ECMAScript);
    (exclusion ? filter.exclusions : filter.inclusions).push_back(std::move(pattern));
    return true;
  } catch (const std::regex_error& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

bool MatchesAEFilter(const AEFilter& filter, const std::string& reverseDomainName) {
  for (const std::regex& pattern : filter.exclusions)
    if (std::regex_match(reverseDomainName, pattern)) return false;
  for (const std::regex& pattern : filter.inclusions)
    if (std::regex_match(reverseDomainName, pattern)) return true;
  return false;
}

std::wstring ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName) {
  const auto value = kavo::platform::RegistryQueryValue(L"HKEY_LOCAL_MACHINE\\" + keyPath, valueName);
  if (!value || value->kind != kavo::platform::RegistryValue::Kind::String) return std::wstring();
  std::wstring text = value->text.substr(0, value->text.find(L'\0'));
  // A value that fills the buffer keeps its last unit for the terminator.
  std::u16string units(kRegistryBufferUnits, u'\0');
  const size_t kept = kavo::platform::CopyToUtf16Buffer(text, units.data(), units.size());
  return kavo::platform::Utf16ToWide(std::u16string_view(units.data(), kept));
}

std::vector<std::wstring> ReadAEPluginFolders() {
  std::set<std::wstring> folders;
  for (const std::wstring& subkey : kavo::platform::RegistrySubKeys(std::wstring(L"HKEY_LOCAL_MACHINE\\") + kAEKey)) {
    if (subkey.empty() || subkey.size() > 255) continue;
    const std::wstring key = std::wstring(kAEKey) + L"\\" + subkey;
    folders.insert(ReadRegistryString(key, L"PluginInstallPath"));
    folders.insert(ReadRegistryString(key, L"CommonPluginInstallPath"));
  }
  return std::vector<std::wstring>(folders.begin(), folders.end());
}

void PluginManager::LoadAEPlugins(const std::wstring& pluginFolder, int loadFlags) {
  AEFilter filter;
  if (loadFlags & LoadAECameraTracker) AddAEFilterLine(filter, "com.TheFoundry.CameraTracker", nullptr);
  if (loadFlags & LoadAEList) {
    const std::wstring fileName = AEFilterFileName(pluginFolder);
    std::ifstream in(kavo::platform::WideToUtf8(fileName), std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
      std::string error;
      // One bad line must not cost every other plug-in: it is reported and left out.
      if (!AddAEFilterLine(filter, line, &error)) {
        LogErrorValue(L"Invalid pattern in " + fileName + L": ", Utf8ToWide(line));
        LogErrorValue(L"  due to exception: ", Utf8ToWide(error));
      }
    }
  }

  std::vector<std::wstring> folders = ReadAEPluginFolders();
  folders.insert(folders.begin(), pluginFolder);
  for (const std::wstring& folder : folders) {
    for (const std::wstring& path : AEPluginFile::GetPluginPaths(folder)) {
      try {
        auto file = std::make_shared<AEPluginFile>(path, this);
        if (!MatchesAEFilter(filter, file->ReverseDomainName()) || file->Type() != project::AbstractPlugin::Type2D)
          continue;
        bool known = false;
        {
          std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
          for (const auto& plugin : d_->plugins) known = known || plugin->ReverseDomainName() == file->ReverseDomainName();
        }
        if (known) {
          LogInfoValue(L"Already registered, skipped: ", path);
          continue;
        }
        LogInfoValue(L"Loading After Effects plugin: ", path);
        RegisterPlugin(PluginAE2DEffect::Create(file), false);
        LogInfo(L"Loaded");
      } catch (const std::exception& e) {
        LogErrorValue(L"Could not load plugin: ", path);
        LogErrorValue(L"  due to exception: ", Utf8ToWide(e.what()));
      }
    }
  }
}

}  // namespace kavo::pendrel
