// The plug-in file's presets: listing the preset folder, applying a preset
// to an instance, saving an instance's values and deleting a preset.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/dialogs/Dialogs.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginFilePrivate.h"
#include "engine/presets/InstanceImageSize.h"
#include "engine/presets/PresetFile.h"
#include "engine/presets/PresetFolders.h"
#include "engine/presets/PresetList.h"
#include "engine/util/PercentEncode.h"
#include "engine/util/ShiftedTime.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/util/ScopeExit.h"
#include "platform/text/Utf.h"
#include "siblings/project/i18n/Translate.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/xml/XmlDocument.h"

namespace kavo::pendrel {

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;
using project::PropertyManager;
using project::PropertyValue;

// The global property holding the shown names as one "|"-joined list whose first entry is the
// translated word "Preset". kPresetFiles is built with a leading "|" so that its entries line up
// with these names by index.
constexpr char kPresetList[] = "pluginPreset";
constexpr char kPresetFiles[] = "pluginPresetFilePaths";
constexpr char kLutExtension[] = ".cube";
constexpr char kUnableToSave[] = "Error: Unable to save preset!";

// The host's own controls, which a preset never sets.
bool IsNeverApplied(const std::string& name) {
  // These are exact, case-sensitive names. kPresetList is among them because on an instance it
  // holds the selected preset's index.
  static const char* const kNames[] = {"pluginPreset",
                                       "pluginPresetSave",
                                       "pluginPresetDelete",
                                       "KV_Persistant_Message_Info",
                                       "KV_Persistant_Message_Warning",
                                       "KV_Persistant_Message_Error"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

std::string Tr(const char* text) { return project::Translate("PluginFile", text).toStdString(); }

// The error_code overload makes an unreadable path count as absent instead of throwing;
// IsDirectory below works the same way.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Values of one alternative, compared as the property stores them.
bool SameValue(const PropertyValue& a, const PropertyValue& b) { return a.which() == b.which() && a == b; }

// Scales a value of the preset by the ratios of the target picture to the
// preset's: points by both, scale-based floats by the height.
template <class Scale>
void ScaleProperty(PropertyManager& properties, const std::string& name, Scale scale) {
  // The static value and every key frame go through the same scale, so an animated point moves
  // along with its rest value.
  properties.SetStaticValue(name, scale(properties.StaticValue(name)));
  if (const auto keys = properties.KeyFrames(name))
    for (const auto& key : keys->KeyFrames()) key->SetValue(scale(key->Value()));
}

// The kind of each property is taken from its default value. A stored value of another alternative
// is returned unchanged by the lambdas. For example, a preset saved at 1920 x 1080 applied to a
// 1280 x 720 picture gives ratios of about 0.667 each, so point (960, 540) becomes (640, 360).
void RescalePreset(PropertyManager& preset, const PluginFile& file, float widthRatio, float heightRatio) {
  for (const std::string& name : preset.PropertyNames()) {
    const PropertyValue defaultValue = preset.DefaultValue(name);
    if (defaultValue.which() == project::kPoint2D) {
      ScaleProperty(preset, name, [&](const PropertyValue& v) -> PropertyValue {
        const auto* p = boost::get<project::Point2D>(&v);
        if (!p) return v;
        project::Point2D scaled = *p;
        scaled.x *= widthRatio;
        scaled.y *= heightRatio;
        return scaled;
      });
    } else if (defaultValue.which() == project::kFloat && file.IsScaleBasedProperty(name)) {
      ScaleProperty(preset, name, [&](const PropertyValue& v) -> PropertyValue {
        const auto* f = boost::get<float>(&v);
        return f ? PropertyValue(*f * heightRatio) : v;
      });
    }
  }
}

// The "Plugin" text of a preset file; empty when it has none or is no preset.
std::string PresetOwner(const std::string& path) {
  try {
    // An unreadable file reads as empty text; any exception from parsing is caught below and also
    // gives empty.
    const project::XmlDocument document = project::XmlDocument::FromString(ReadWholeFile(path));
    const project::XmlNode plugin = document.Root().ChildNode("Plugin");
    return plugin ? plugin.Text().ToStdString() : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// The GL context of the caller is put aside while a modal dialog runs and
// is current again on every way out.
struct DialogContextScope {
  OFX::ScopedContextSwitch release{std::weak_ptr<OFX::AbstractContextPair>()};
};

}  // namespace

// Rebuilds both global lists from the preset folder. SavePreset and DeletePreset call it after
// writing or removing a file. The indexes that SetPreset and DeletePreset use are positions in
// these lists.
void PluginFile::UpdatePresetList() {
  const std::shared_ptr<PropertyManager> global = d_->globalProperties;
  // A plug-in without the two preset properties has no preset menu, so nothing is written.
  if (!global || !global->HasProperty(kPresetList) || !global->HasProperty(kPresetFiles)) return;
  const std::wstring presetWord = Utf8ToWide(Tr("Preset"));
  auto store = [&](const std::wstring& names, const std::wstring& files) {
    global->SetStaticValue(kPresetList, PropertyValue(names));
    global->SetStaticValue(kPresetFiles, PropertyValue(files));
  };

  const std::string& rdn = d_->reverseDomainName;
  const std::optional<std::string> folder =
      d_->manager ? PresetFolder(d_->manager->PluginPresetsPath(), rdn) : std::nullopt;
  // With no manager, no folder for this name, or a folder not created yet, the list holds only the
  // "Preset" word.
  if (!folder || !IsDirectory(*folder)) {
    store(presetWord, std::wstring());
    return;
  }
  const std::string extension = PresetExtension(d_->manager->HostEdition());
  // Plug-ins whose reverse domain name ends in ".LUT" also list the .cube files of their folder.
  // The test is case-sensitive, so ".lut" does not count.
  const bool lut = rdn.size() >= 4 && rdn.compare(rdn.size() - 4, 4, ".LUT") == 0;

  std::vector<std::string> presetFiles;
  std::vector<std::string> cubeFiles;
  std::error_code ec;
  // Listing stops at the first iteration error; the files found up to then are still listed.
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    // An entry whose status cannot be read is skipped, like a folder.
    if (!it->is_regular_file(statusError)) continue;
    const std::string fileName = it->path().filename().string();
    if (HasExtension(fileName, extension))
      presetFiles.push_back(fileName);
    else if (lut && HasExtension(fileName, kLutExtension))
      cubeFiles.push_back(fileName);
  }
  // Cube files are appended after the preset files, before sorting.
  presetFiles.insert(presetFiles.end(), cubeFiles.begin(), cubeFiles.end());

  std::vector<ListedPreset> listed;
  if (!presetFiles.empty()) {
    const PresetLocale locale = UserPresetLocale();
    for (const std::string& fileName : presetFiles) {
      const std::string path = JoinPath(*folder, fileName);
      // One unreadable or malformed preset is reported and skipped, and the rest are still listed.
      try {
        const std::string text =
            HasExtension(fileName, kLutExtension) ? LutPresetText(path, rdn) : ReadWholeFile(path);
        // ListedPresetName gives nothing for a preset whose Plugin text names another plug-in, so
        // such a file stays out of the list.
        if (std::optional<std::string> name = ListedPresetName(text, rdn, locale))
          listed.push_back({std::move(*name), fileName});
      } catch (const std::exception& e) {
        ReportPresetLoadError(path, e.what());
      }
    }
  }
  // No preset of this plug-in (any more): the lists must not keep one that
  // was just deleted.
  if (listed.empty()) {
    store(presetWord, std::wstring());
    return;
  }
  // Name and file travel together in each ListedPreset, so the two lists keep the same order after
  // sorting.
  SortAndNumberPresets(listed);
  std::wstring names = presetWord;
  std::wstring files;
  for (const ListedPreset& preset : listed) {
    std::wstring name = Utf8ToWide(preset.name);
    // A shown name must not hold the list separator: it would split into two entries and put every
    // later name out of line with its file.
    std::replace(name.begin(), name.end(), L'|', L'/');
    names += L"|" + name;
    files += L"|" + Utf8ToWide(preset.fileName);
  }
  store(names, files);
}

// index counts from 1, since entry 0 of the name list is the "Preset" word. time is where the
// preset's values take effect.
void PluginFile::SetPreset(KavoHost* host, project::AbstractPluginInstance* instance, int index, int time) {
  if (index <= 0 || !instance || !d_->manager) return;
  const std::shared_ptr<PropertyManager> global = d_->globalProperties;
  if (!global || !global->HasProperty(kPresetList) || !global->HasProperty(kPresetFiles)) return;
  const std::vector<std::wstring> names =
      SplitPresetList(project::ValueAtTimeAs<std::wstring>(*global, kPresetList, 0));
  const std::vector<std::wstring> files =
      SplitPresetList(project::ValueAtTimeAs<std::wstring>(*global, kPresetFiles, 0));
  // An index past either list, such as a selection left over after a deletion, does nothing.
  if (static_cast<size_t>(index) >= names.size() || static_cast<size_t>(index) >= files.size()) return;

  const std::string& rdn = d_->reverseDomainName;
  const std::optional<std::string> folder = PresetFolder(d_->manager->PluginPresetsPath(), rdn);
  const std::string fileName = WideToUtf8(files[index]);
  // The file name comes from a property value, not from the folder, so it is checked before being
  // joined to the folder.
  if (!folder || !IsPlainPathComponent(fileName)) return;
  const std::string path = JoinPath(*folder, fileName);
  if (!Exists(path)) return;
  const PresetContent content =
      ReadPresetContent(HasExtension(fileName, kLutExtension) ? LutPresetText(path, rdn) : ReadWholeFile(path));

  // The ratios are the target's size over the size the preset was saved for.
  const ImageSize target = InstanceImageSize(d_->manager, instance);
  RescalePreset(*content.properties, *this, static_cast<float>(target.width) / static_cast<float>(content.width),
                static_cast<float>(target.height) / static_cast<float>(content.height));
  // Rescaling above changed only the parsed content; the file on disk is left as it is.
  const PropertyManager& preset = *content.properties;
  const std::shared_ptr<PropertyManager> properties = instance->Properties();
  if (!properties) return;

  const std::string transaction = "Set Preset: " + WideToUtf8(names[index]);
  // All changes of one preset form a single transaction, which the ScopeExit ends on every way out
  // of the function.
  PluginHostAPI::BeginTransaction(host, transaction.c_str());
  zytl::ScopeExit endTransaction([&] { PluginHostAPI::EndTransaction(host); });
  for (const std::string& name : properties->PropertyNames()) {
    if (IsNeverApplied(name) || !preset.HasProperty(name)) continue;
    if (properties->DefaultValue(name).which() == project::kID) continue;  // layers are the project's own
    const auto ownKeys = properties->KeyFrames(name);
    const auto presetKeys = preset.KeyFrames(name);
    const bool ownAnimated = ownKeys && !ownKeys->IsEmpty();
    const bool presetAnimated = presetKeys && !presetKeys->IsEmpty();
    // When both are animated, the instance's keys from time onward are deleted first. The preset's
    // keys then replace them, while earlier keys stay.
    if (ownAnimated && presetAnimated) {
      for (int keyTime : ownKeys->Locations())
        if (keyTime >= time) PluginHostAPI::DeleteKeyFrame(host, name.c_str(), keyTime);
    }
    if (presetAnimated) {
      for (const auto& key : presetKeys->KeyFrames())
        PluginHostAPI::SetPropertyValue(host, name, ShiftedTime(time, key->Time()), key->Value(), 0, true);
      continue;
    }
    const PropertyValue value = preset.StaticValue(name);
    // An unanimated property that already holds an equal value is skipped, so the transaction gets
    // no change that does nothing. An animated one always gets the static value set at time.
    if (!ownAnimated && SameValue(properties->StaticValue(name), value)) continue;
    PluginHostAPI::SetPropertyValue(host, name, time, value, 0, false);
  }
}

// Returns the saved preset's index in the rebuilt list, or -1 when nothing was saved or the file
// could not be found in the list.
int PluginFile::SavePreset(project::AbstractPluginInstance* instance) {
  DialogContextScope contextScope;
  const std::shared_ptr<Dialogs> dialogs = CurrentDialogs();
  if (!instance || !instance->Properties()) return -1;
  const std::string& rdn = d_->reverseDomainName;
  const std::optional<std::string> folder =
      d_->manager ? PresetFolder(d_->manager->PluginPresetsPath(), rdn) : std::nullopt;
  if (!folder) {
    // A plug-in whose name would lead out of the preset folder gets none.
    dialogs->ShowCritical(Tr(kUnableToSave));
    return -1;
  }

  const std::optional<std::string> name = dialogs->GetText(Tr("Save Preset"), Tr("Preset name:"));
  // A cancelled dialog and an empty name both end the save.
  if (!name || name->empty()) return -1;
  // Characters in kPresetNameSpecials are percent-encoded, so a name such as "a/b" yields one file
  // name. ListedPresetName decodes it again for display.
  const std::string fileName = PercentEncode(*name, kPresetNameSpecials);
  const std::string mainFile = fileName + PresetExtension(d_->manager->HostEdition());
  const std::string mainPath = JoinPath(*folder, mainFile);
  std::vector<std::string> legacyFolders;
  // Copies for the sibling application go only under roots that already exist; such a root is
  // never created here.
  for (const std::string& root : LegacyPresetRoots())
    if (IsDirectory(root)) legacyFolders.push_back(JoinPath(root, rdn));

  // A failed folder creation is shown, but the save goes on and reports its own error if the write
  // then fails.
  if (!CreatePresetFolders(*folder)) dialogs->ShowCritical(Tr(kUnableToSave));
  for (const std::string& legacy : legacyFolders) CreatePresetFolders(legacy);

  std::vector<std::string> legacyPaths;
  for (const std::string& legacy : legacyFolders) legacyPaths.push_back(JoinPath(legacy, fileName + kLegacyPresetExtension));
  const std::string overwrite = "\n" + Tr("Do you want to override it?");
  // If the main file exists and the user declines to override it, the save ends. If only the
  // legacy copies exist and are declined, just those copies are dropped and the main file is still
  // written.
  if (Exists(mainPath)) {
    if (!dialogs->AskYesNo(Tr("Preset already exists.") + overwrite)) return -1;
  } else if (std::any_of(legacyPaths.begin(), legacyPaths.end(), Exists)) {
    if (!dialogs->AskYesNo(Tr("Lorrix Preset already exists.") + overwrite)) legacyPaths.clear();
  }

  // Layers belong to the project the preset was saved in: a preset keeps
  // none.
  const std::shared_ptr<PropertyManager> copy = instance->Properties()->Copy();
  // animated records whether any non-layer property keeps key frames. It becomes the file's
  // isAnimated attribute, which the list shows as " (Animated)".
  bool animated = false;
  for (const std::string& property : copy->PropertyNames()) {
    const auto keys = copy->KeyFrames(property);
    // Layer properties are reset to their default, with their keys cleared, in the copy that is
    // written.
    if (copy->DefaultValue(property).which() == project::kID) {
      if (keys) keys->Clear();
      copy->SetStaticValue(property, copy->DefaultValue(property));
    } else if (keys && !keys->IsEmpty()) {
      animated = true;
    }
  }
  const ImageSize size = InstanceImageSize(d_->manager, instance);
  // The stored size is the instance's picture at save time, which SetPreset later divides into the
  // target's size.
  const std::string text = PresetText(rdn, fileName, size.width, size.height, *copy, animated);
  // error holds an errno value, so generic_category turns it into the system's text.
  if (const int error = WritePresetFile(mainPath, text); error != 0) {
    // The system's reason on a line of its own: a name too long, a folder
    // the user may not write.
    dialogs->ShowCritical(Tr(kUnableToSave) + "\n" + std::generic_category().message(error));
    return -1;
  }
  // The sibling application's copies are a courtesy: a failure costs nothing here.
  for (const std::string& legacyPath : legacyPaths) WritePresetFile(legacyPath, text);

  UpdatePresetList();
  // Found by its file: the shown name may have been numbered or marked.
  const std::vector<std::wstring> files =
      SplitPresetList(project::ValueAtTimeAs<std::wstring>(*d_->globalProperties, kPresetFiles, 0));
  const std::wstring saved = Utf8ToWide(mainFile);
  // The search starts at 1, since entry 0 is never a preset file.
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i] == saved) return static_cast<int>(i);
  return -1;
}

// Deletes the preset selected by the instance's own kPresetList index. Returns true when at least
// one file was removed.
bool PluginFile::DeletePreset(project::AbstractPluginInstance* instance) {
  DialogContextScope contextScope;
  const std::shared_ptr<Dialogs> dialogs = CurrentDialogs();
  const std::shared_ptr<PropertyManager> global = d_->globalProperties;
  if (!instance || !instance->Properties() || !global || !global->HasProperty(kPresetList) ||
      !global->HasProperty(kPresetFiles) || !instance->Properties()->HasProperty(kPresetList))
    return false;
  const int index = project::ValueAtTimeAs<int>(*instance->Properties(), kPresetList, 0);
  // Index 0 is the "Preset" word itself, not a preset.
  if (index <= 0) return false;
  const std::vector<std::wstring> names =
      SplitPresetList(project::ValueAtTimeAs<std::wstring>(*global, kPresetList, 0));
  if (static_cast<size_t>(index) >= names.size()) return false;
  const std::vector<std::wstring> files =
      SplitPresetList(project::ValueAtTimeAs<std::wstring>(*global, kPresetFiles, 0));
  // A missing file entry gives an empty name, which the checks after the question refuse.
  const std::string fileName =
      static_cast<size_t>(index) < files.size() ? WideToUtf8(files[index]) : std::string();

  const std::string& rdn = d_->reverseDomainName;
  const std::optional<std::string> folder =
      d_->manager ? PresetFolder(d_->manager->PluginPresetsPath(), rdn) : std::nullopt;
  if (!folder) {
    dialogs->ShowCritical(Tr("Error: Unable to delete preset!"));
    return false;
  }
  if (HasExtension(fileName, kLutExtension)) {
    // The LUT is the user's own file, only offered as a preset.
    dialogs->ShowCritical(Tr("A LUT file offered as a preset cannot be deleted here."));
    return false;
  }

  const std::string question =
      project::Translate("PluginFile", "Are you sure you want to delete the '%1' preset?")
          .arg(QString::fromStdWString(names[index]))
          .toStdString() +
      "\n" + Tr("You cannot undo this action.");
  if (!dialogs->AskYesNo(question)) return false;
  if (static_cast<size_t>(index) >= files.size() || !IsPlainPathComponent(fileName)) return false;

  bool removed = false;
  std::error_code ec;
  const std::string mainPath = JoinPath(*folder, fileName);
  // The list is rebuilt at once, so the entry disappears even if the legacy removal below fails.
  if (Exists(mainPath) && fs::remove(mainPath, ec)) {
    removed = true;
    UpdatePresetList();
  }
  // The sibling application's copy of the same name, when it is this
  // plug-in's: a file of that name may well be another's.
  if (const std::optional<std::string> express = ExpressLegacyPresetRoot()) {
    const std::string legacyPath = JoinPath(JoinPath(*express, rdn), fileName);
    // The copy is removed only when its Plugin text equals this plug-in's name. A file that cannot
    // be read gives empty text and is kept.
    if (Exists(legacyPath) && PresetOwner(legacyPath) == rdn && fs::remove(legacyPath, ec)) {
      removed = true;
      UpdatePresetList();
    }
  }
  return removed;
}

}  // namespace kavo::pendrel
