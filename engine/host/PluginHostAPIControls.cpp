// Parameter user-interface callbacks: each creator makes one property in the
// file's property set and appends its node(s) to the current node.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/params/ComboBoxItems.h"
#include "foundation/ui/ComboBoxNode.h"
#include "engine/host/params/ControlBuilder.h"
#include "engine/host/params/ControlFlags.h"
#include "engine/host/params/ParamText.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUICustomControls.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel {

namespace {

using params::CreateControl;
using params::NodeList;
using params::PropertyRequest;
using params::TypeFromFlags;
using params::UINodePtr;
using project::PropertyManager;
using project::PropertyValue;
using project::PropertyValueRange;

// Fallback passed to every Guarded call in this file and returned by the early checks; EndGroup,
// SetHistogramViewMode and CreateControl failures can return other codes.
constexpr int kFailed = KavoErrorException;

// Tolerates a null host by yielding a null file, so Label and Units can run before any host check
// has been made.
const PluginFile* FileOf(KavoHost* h) { return h ? h->pluginFile : nullptr; }

// Labels are translated through the host's file; with a null host the translation is still asked
// for, with a null file.
std::wstring Label(KavoHost* h, const kv_wchar* label) { return params::TranslateText(FileOf(h), label); }

// No units: no text, rather than the translation of nothing.
std::wstring Units(KavoHost* h, const kv_wchar* units) {
  return units ? params::TranslateText(FileOf(h), units) : std::wstring();
}

// A slider's property: its default within its range, typed by the flags.
template <class T>
PropertyRequest SliderRequest(int flags, T min, T max, T def) {
  // Default and bounds are wrapped as PropertyValue of T, so a float slider stores float values
  // and an int slider int values. For example, CreateIntSlider with min 0, max 100, def 50 gives
  // default 50 and range 0 to 100; def is not clamped here.
  PropertyRequest request;
  request.defaultValue = PropertyValue(def);
  request.range = PropertyValueRange(PropertyValue(min), PropertyValue(max));
  request.type = TypeFromFlags(flags);
  return request;
}

// Only the sliders take units; "px" (exactly) makes a property scale-based.
bool IsPixelUnits(const kv_wchar* units) { return units && params::TextView(units) == u"px"; }

// Only the float slider uses this: 7 decimals become 3, and -2 becomes 0.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, 3); }

// A node class whose constructor takes just the common four arguments.
template <class Node>
int CreateSimple(KavoHost* h, const kv_wchar* label, const char* name, int flags, PropertyRequest request) {
  // The builder lambda captures text and name by reference, so it stays valid only while this call
  // is running.
  const std::wstring text = Label(h, label);
  return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
    // The parent comes from CreateControl; flags reach the node unchanged.
    return NodeList{std::make_shared<Node>(parent, text, name, flags)};
  });
}

// Editors whose initial text is translated like a label.
template <class Node>
int CreateTextEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags, const kv_wchar* text) {
  // The default value is the translated text, not the raw text. Label, single-line and multi-line
  // editors all take this path.
  PropertyRequest request;
  request.defaultValue = PropertyValue(params::TranslateText(FileOf(h), text));
  request.type = TypeFromFlags(flags);
  return CreateSimple<Node>(h, label, name, flags, request);
}

// Unlike the label, the filter and the default path are read as raw text and never translated.
// Save and Open pickers differ only in the mode handed to the node.
int CreateFilePicker(KavoHost* h, const kv_wchar* label, const char* name, int flags, const kv_wchar* filter,
                     const kv_wchar* defaultPath, project::PluginUIFilePicker::Mode mode) {
  const std::wstring text = Label(h, label);
  const std::wstring filterText = params::ReadText(filter);
  PropertyRequest request;
  request.defaultValue = PropertyValue(params::ReadText(defaultPath));
  request.type = TypeFromFlags(flags);
  return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
    return NodeList{std::make_shared<project::PluginUIFilePicker>(parent, text, name, flags, mode, filterText)};
  });
}

// A bool property of type 1 that only anchors a control drawing other properties.
PropertyRequest AnchorProperty() {
  // The type is fixed rather than taken from flags, so the caller's flags cannot make this anchor
  // animatable.
  PropertyRequest request;
  request.defaultValue = PropertyValue(false);
  request.type = PropertyManager::NotAnimatable;
  return request;
}

// The wheels node receives the names of the properties it draws, while its own property is only
// the anchor.
int CreateColorWheelsNode(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                          const project::PluginUIColorWheels::PropertyNames& names) {
  const std::wstring text = Label(h, label);
  return CreateControl(h, name, flags, AnchorProperty(), nullptr, [&](const UINodePtr& parent, PropertyManager&) {
    return NodeList{std::make_shared<project::PluginUIColorWheels>(parent, text, name, flags, names)};
  });
}

}  // namespace

// Allowed only while the file is initializing properties. The new group is appended under the
// current node and then made current, so later creators nest inside it until EndGroup. Fails if no
// current node exists.
int PluginHostAPI::BeginGroup(KavoHost* h, const kv_wchar* label) {
  return hostapi::Guarded(kFailed, [&] {
    if (!h || !h->pluginFile || !h->initializingProperties) return kFailed;
    const UINodePtr current = h->pluginFile->CurrentUINode();
    if (!current) return kFailed;
    const UINodePtr group = project::PluginUINode::CreatePropertyGroup(current, Label(h, label));
    current->AppendChild(group);
    h->pluginFile->SetCurrentUINode(group);
    return static_cast<int>(KavoSuccess);
  });
}

// Moves the current node back to its parent. At the root, it returns KavoErrorEndGroupAtRoot
// instead of kFailed, so an unbalanced call is reported on its own. For example, Begin, Begin,
// End, End, End: the third End finds the root current.
int PluginHostAPI::EndGroup(KavoHost* h) {
  return hostapi::Guarded(kFailed, [&] {
    if (!h || !h->pluginFile || !h->initializingProperties) return kFailed;
    h->pluginFile->Properties();
    const UINodePtr current = h->pluginFile->CurrentUINode();
    const UINodePtr parent = current ? current->ParentNode() : nullptr;
    if (!current || current == h->pluginFile->UI() || !parent) return static_cast<int>(KavoErrorEndGroupAtRoot);
    h->pluginFile->SetCurrentUINode(parent);
    return static_cast<int>(KavoSuccess);
  });
}

// The display range equals the value range, and the call adds no other behaviour.
int PluginHostAPI::CreateFloatSlider(KavoHost* h, const kv_wchar* label, const kv_wchar* units, const char* name,
                                     int flags, float min, float max, float def, int decimals) {
  return CreateFloatSliderWithDisplayRange(h, label, units, name, flags, min, max, min, max, def, decimals);
}

// The value range bounds the property, while displayMin and displayMax go only to the node.
int PluginHostAPI::CreateFloatSliderWithDisplayRange(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                                                     const char* name, int flags, float min, float max,
                                                     float displayMin, float displayMax, float def, int decimals) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring text = Label(h, label);
    const std::wstring unitText = Units(h, units);
    const PropertyRequest request = SliderRequest(flags, min, max, def);
    // The result is kept so that scale registration happens only after the control was created
    // successfully.
    const int result =
        CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
          return NodeList{std::make_shared<project::PluginUISliderFloat>(parent, text, unitText, name, flags, min,
                                                                         max, displayMin, displayMax,
                                                                         ClampDecimals(decimals))};
        });
    // The test uses the raw units pointer, not the translated text. Only float sliders register;
    // an int slider with "px" units does not.
    if (result == KavoSuccess && IsPixelUnits(units)) h->pluginFile->RegisterScaleBasedProperty(name);
    return result;
  });
}

// Same delegation as the float slider, with no decimals and no pixel registration.
int PluginHostAPI::CreateIntSlider(KavoHost* h, const kv_wchar* label, const kv_wchar* units, const char* name,
                                   int flags, int min, int max, int def) {
  return CreateIntSliderWithDisplayRange(h, label, units, name, flags, min, max, min, max, def);
}

int PluginHostAPI::CreateIntSliderWithDisplayRange(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                                                   const char* name, int flags, int min, int max, int displayMin,
                                                   int displayMax, int def) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring text = Label(h, label);
    const std::wstring unitText = Units(h, units);
    const PropertyRequest request = SliderRequest(flags, min, max, def);
    return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
      return NodeList{std::make_shared<project::PluginUISliderInt>(parent, text, unitText, name, flags, min, max,
                                                                   displayMin, displayMax)};
    });
  });
}

// The button stores only an anchor bool, with applyFlags cleared as the preset control also does.
int PluginHostAPI::CreateButton(KavoHost* h, const kv_wchar* label, const char* name, int flags) {
  return hostapi::Guarded(kFailed, [&] {
    PropertyRequest request = AnchorProperty();
    request.applyFlags = false;
    return CreateSimple<project::PluginUIButton>(h, label, name, flags, request);
  });
}

// The type follows the flags, so unlike the button's anchor the checkbox value can be animatable.
int PluginHostAPI::CreateCheckBox(KavoHost* h, const kv_wchar* label, const char* name, int flags, bool def) {
  return hostapi::Guarded(kFailed, [&] {
    PropertyRequest request;
    request.defaultValue = PropertyValue(def);
    request.type = TypeFromFlags(flags);
    return CreateSimple<project::PluginUICheckBox>(h, label, name, flags, request);
  });
}

// A label node over a text property whose default is the translated text.
int PluginHostAPI::CreateLabel(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                               const kv_wchar* text) {
  return hostapi::Guarded(kFailed, [&] { return CreateTextEditor<project::PluginUILabel>(h, label, name, flags, text); });
}

// Single-line string editor; the default text is translated first.
int PluginHostAPI::CreateSingleLineEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                          const kv_wchar* text) {
  return hostapi::Guarded(kFailed,
                          [&] { return CreateTextEditor<project::PluginUIString>(h, label, name, flags, text); });
}

// Multi-line string editor; same default handling as the single-line one.
int PluginHostAPI::CreateMultiLineEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                         const kv_wchar* text) {
  return hostapi::Guarded(
      kFailed, [&] { return CreateTextEditor<project::PluginUIMultiLineString>(h, label, name, flags, text); });
}

// The picker node runs in Save mode.
int PluginHostAPI::CreateSaveFilePathEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                            const kv_wchar* filter, const kv_wchar* defaultPath) {
  return hostapi::Guarded(kFailed, [&] {
    return CreateFilePicker(h, label, name, flags, filter, defaultPath, project::PluginUIFilePicker::Save);
  });
}

// The picker node runs in Open mode.
int PluginHostAPI::CreateOpenFilePathEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                            const kv_wchar* filter, const kv_wchar* defaultPath) {
  return hostapi::Guarded(kFailed, [&] {
    return CreateFilePicker(h, label, name, flags, filter, defaultPath, project::PluginUIFilePicker::Open);
  });
}

// The default path is read raw, and there is no filter.
int PluginHostAPI::CreateDirectoryPath(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                       const kv_wchar* defaultPath) {
  return hostapi::Guarded(kFailed, [&] {
    PropertyRequest request;
    request.defaultValue = PropertyValue(params::ReadText(defaultPath));
    request.type = TypeFromFlags(flags);
    return CreateSimple<project::PluginUIDirectoryPicker>(h, label, name, flags, request);
  });
}

int PluginHostAPI::CreateComboBox(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                  const kv_wchar* items, const int* values, int defaultIndex) {
  return hostapi::Guarded(kFailed, [&] {
    // Items arrive as one text and are split into a list; its size decides how many values are
    // read.
    std::vector<std::wstring> itemTexts = params::SplitItems(params::ReadText(items));
    // Picks the value for defaultIndex. If none is found, it fails before any property or node is
    // created.
    const std::optional<int> def = params::DefaultItemValue(values, itemTexts.size(), defaultIndex);
    if (!def) return kFailed;
    // One value per item is the plug-in's contract; the node keeps its own copy.
    std::vector<int> itemValues(values, values + itemTexts.size());
    // Each item is translated separately after splitting, then the items are joined again for the
    // node.
    for (std::wstring& item : itemTexts) item = params::TranslateText(FileOf(h), item);
    const std::wstring joined = params::JoinItems(itemTexts);
    const std::wstring text = Label(h, label);

    PropertyRequest request;
    request.defaultValue = PropertyValue(*def);
    request.type = TypeFromFlags(flags);
    // A null name becomes an empty string for the keyframe lookup and the node, while
    // CreateControl still receives the raw pointer.
    const std::string propertyName = name ? name : "";
    return CreateControl(
        h, name, flags, request,
        [&](PropertyManager& properties) { properties.KeyFrames(propertyName)->SetCanTemporallyInterpolate(false); },
        [&](const UINodePtr& parent, PropertyManager&) {
          return NodeList{std::make_shared<params::ComboBoxNode>(parent, text, propertyName, flags, joined,
                                                                 std::move(itemValues))};
        });
  });
}

// The request sets no range. The node's bounds are read back from whatever range the property
// manager holds for name.
int PluginHostAPI::CreatePoint(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x, float y) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring text = Label(h, label);
    PropertyRequest request;
    request.defaultValue = PropertyValue(project::Point2D(x, y));
    request.type = TypeFromFlags(flags);
    return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager& properties) {
      const PropertyValueRange range = properties.Range(name);
      return NodeList{std::make_shared<project::PluginUIPoint>(parent, text, name, flags, range.MinPoint2D(),
                                                               range.MaxPoint2D())};
    });
  });
}

int PluginHostAPI::CreatePoint3D(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x, float y,
                                 float z) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring text = Label(h, label);
    PropertyRequest request;
    request.defaultValue = PropertyValue(project::Point3D(x, y, z));
    request.type = TypeFromFlags(flags);
    // Same read-back of bounds as CreatePoint, in three dimensions.
    return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager& properties) {
      const PropertyValueRange range = properties.Range(name);
      return NodeList{std::make_shared<project::PluginUIPoint3D>(parent, text, name, flags, range.MinPoint3D(),
                                                                 range.MaxPoint3D(), true)};
    });
  });
}

// With multiTurn the range uses the Degrees min and max. Otherwise it runs from 0 to 359.9, below
// a full turn.
int PluginHostAPI::CreateAngle(KavoHost* h, const kv_wchar* label, const char* name, int flags, bool multiTurn,
                               float defDegrees) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring text = Label(h, label);
    const PropertyValueRange range =
        multiTurn ? PropertyValueRange(PropertyValueRange::Min::Degrees(), PropertyValueRange::Max::Degrees())
                  : PropertyValueRange(PropertyValue(0.0f), PropertyValue(359.9f));
    // boost::get throws if a bound isn't a float. The numeric bounds are copied out for the node.
    const float minimum = boost::get<float>(range.Minimum());
    const float maximum = boost::get<float>(range.Maximum());
    PropertyRequest request;
    request.defaultValue = PropertyValue(defDegrees);
    request.range = range;
    request.type = TypeFromFlags(flags);
    return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
      return NodeList{
          std::make_shared<project::PluginUIAngle>(parent, text, name, flags, minimum, maximum, multiTurn)};
    });
  });
}

int PluginHostAPI::CreateColorPicker(KavoHost* h, const kv_wchar* label, const char* name, int flags, float r,
                                     float g, float b) {
  return hostapi::Guarded(kFailed, [&] {
    PropertyRequest request;
    // Only r, g and b come from the caller; alpha is fixed at 1.0.
    request.defaultValue = PropertyValue(project::KavoColor(r, g, b, 1.0f, false));
    request.type = TypeFromFlags(flags);
    return CreateSimple<project::PluginUIColorPicker>(h, label, name, flags, request);
  });
}

int PluginHostAPI::CreateLayerPicker(KavoHost* h, const kv_wchar* label, const char* name, int flags) {
  return hostapi::Guarded(kFailed, [&] {
    // Checked here because name builds a std::string and pluginFile is used after CreateControl.
    if (!h || !h->pluginFile || !name) return kFailed;
    const std::wstring text = Label(h, label);
    const std::string propertyName(name);
    // The companion's name is the picker's name with the suffix appended.
    const std::string companion = propertyName + params::kIgnoreInvisibleSuffix;
    // The hidden companion exists unless kNoIgnoreInvisible is set, and its property and node are
    // created under the same condition.
    const bool withCompanion = (flags & params::kNoIgnoreInvisible) == 0;
    // Kept outside the builder so its name can be read once creation has succeeded.
    UINodePtr picker;

    PropertyRequest request;
    request.defaultValue = PropertyValue(zytl::ZyID());
    // The default is a default-constructed ZyID, never animatable.
    request.type = PropertyManager::NotAnimatable;
    const int result = CreateControl(
        h, name, flags, request,
        [&](PropertyManager& properties) {
          // The companion bool is created through the property callback, next to the picker's own
          // property.
          if (withCompanion) properties.CreateProperty(companion, PropertyValue(false), PropertyManager::NotAnimatable);
        },
        [&](const UINodePtr& parent, PropertyManager&) {
          picker = std::make_shared<project::PluginUILayerPicker>(parent, text, propertyName, flags);
          NodeList nodes{picker};
          // The checkbox is hidden through kHidden but still gets its own node beside the picker.
          if (withCompanion)
            nodes.push_back(std::make_shared<project::PluginUICheckBox>(parent, L"Ignore Invisible Layers", companion,
                                                                        flags | params::kHidden));
          return nodes;
        });
    // On failure this returns before picker is read, since the builder may not have set it.
    if (result != KavoSuccess) return result;
    // The file keeps the text it is given: hand it the node's own copy of the
    // name, which lives as long as the tree, never the plug-in's pointer.
    if (h->pluginFile->Type() == project::AbstractPlugin::TypeBehavior && (flags & params::kParentingChain))
      h->pluginFile->RegisterParentingChainLayerPicker(picker->Name().c_str());
    // Layer attachment registers for any plug-in type, unlike the behaviour-only parenting chain
    // above.
    if (flags & params::kLayerAttachment) h->pluginFile->AttacheCustomViewerControlToLayerPicker(picker->Name().c_str());
    return result;
  });
}

// The orientation default is built from a, b and c, with its type taken from the flags.
int PluginHostAPI::CreateOrientation(KavoHost* h, const kv_wchar* label, const char* name, int flags, float a,
                                     float b, float c) {
  return hostapi::Guarded(kFailed, [&] {
    PropertyRequest request;
    request.defaultValue = PropertyValue(project::Orientation3D(a, b, c));
    request.type = TypeFromFlags(flags);
    return CreateSimple<project::PluginUIOrientation>(h, label, name, flags, request);
  });
}

// The text becomes the property default, read raw. d and i1 to i4 go only to the node, not to the
// property.
int PluginHostAPI::CreateCustomUIControl(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                         const kv_wchar* text, double d, int i1, int i2, int i3, int i4) {
  return hostapi::Guarded(kFailed, [&] {
    const std::wstring labelText = Label(h, label);
    PropertyRequest request;
    request.defaultValue = PropertyValue(params::ReadText(text));
    request.type = TypeFromFlags(flags);
    return CreateControl(h, name, flags, request, nullptr, [&](const UINodePtr& parent, PropertyManager&) {
      return NodeList{
          std::make_shared<project::PluginUICustomControl>(parent, labelText, name, flags, d, i1, i2, i3, i4)};
    });
  });
}

// Nine names fill twelve slots. Slots 0 to 3 get n1, n2, n2, n3; slots 4 to 7 get n4, n5, n5, n6;
// slots 8 to 11 get n7, n8, n8, n9.
int PluginHostAPI::CreateColorWheels(KavoHost* h, const kv_wchar* label, const char* name, int flags, const char* n1,
                                     const char* n2, const char* n3, const char* n4, const char* n5, const char* n6,
                                     const char* n7, const char* n8, const char* n9) {
  return hostapi::Guarded(kFailed, [&] {
    // The middle name of each group of three serves twice.
    const char* given[9] = {n1, n2, n3, n4, n5, n6, n7, n8, n9};
    static constexpr int kOrder[12] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8};
    project::PluginUIColorWheels::PropertyNames names;
    for (int i = 0; i < 12; ++i) names.Names[i] = params::ReadName(given[kOrder[i]]);
    return CreateColorWheelsNode(h, label, name, flags, names);
  });
}

// Each of the twelve names fills its own slot, in order.
int PluginHostAPI::CreateColorWheelsV2(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                       const char* n1, const char* n2, const char* n3, const char* n4,
                                       const char* n5, const char* n6, const char* n7, const char* n8,
                                       const char* n9, const char* n10, const char* n11, const char* n12) {
  return hostapi::Guarded(kFailed, [&] {
    const char* given[12] = {n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11, n12};
    project::PluginUIColorWheels::PropertyNames names;
    for (int i = 0; i < 12; ++i) names.Names[i] = params::ReadName(given[i]);
    return CreateColorWheelsNode(h, label, name, flags, names);
  });
}

int PluginHostAPI::CreateHistogram(KavoHost* h, const kv_wchar* label, const char* name, int flags, const char* n1,
                                   const char* n2, const char* n3, const char* n4, const char* n5, const char* n6,
                                   const char* n7, const char* n8, const char* n9, const char* n10, const char* n11,
                                   const char* n12, const char* n13, const char* n14, const char* n15,
                                   const char* n16, const char* n17, const char* n18, const char* n19,
                                   const char* n20, const char* n21, const char* n22, const char* n23,
                                   const char* n24, const char* n25) {
  return hostapi::Guarded(kFailed, [&] {
    const char* given[25] = {n1,  n2,  n3,  n4,  n5,  n6,  n7,  n8,  n9,  n10, n11, n12, n13,
                             n14, n15, n16, n17, n18, n19, n20, n21, n22, n23, n24, n25};
    std::array<project::PluginUIHistogram::PropertyNames, 5> names;
    // Twenty-five names fill five groups of five. i / 5 picks the group and i % 5 the slot, so n13
    // (i = 12) lands in names[2].Names[2].
    for (int i = 0; i < 25; ++i) names[i / 5].Names[i % 5] = params::ReadName(given[i]);
    const std::wstring text = Label(h, label);
    return CreateControl(h, name, flags, AnchorProperty(), nullptr, [&](const UINodePtr& parent, PropertyManager&) {
      return NodeList{std::make_shared<project::PluginUIHistogram>(parent, text, name, flags, names)};
    });
  });
}

// The host check happens before Guarded and returns KavoErrorNoHostCallbacks. No property is
// created; the mode is forwarded to the host callbacks for this instance.
int PluginHostAPI::SetHistogramViewMode(KavoHost* h, const char* name, int mode) {
  if (!h || !h->manager || !h->manager->HostCallbacks()) return KavoErrorNoHostCallbacks;
  return hostapi::Guarded(kFailed, [&] {
    h->manager->HostCallbacks()->SetHistogramViewMode(h->instance, params::ReadName(name), mode);
    return static_cast<int>(KavoSuccess);
  });
}

// There is no flags parameter, and the control always uses kHostOwned. filePathsName is required,
// while a null save or delete name goes through ReadName.
int PluginHostAPI::CreatePresetControl(KavoHost* h, const kv_wchar* label, const char* name, const char* saveName,
                                       const char* deleteName, const char* filePathsName) {
  return hostapi::Guarded(kFailed, [&] {
    if (!filePathsName) return kFailed;
    const std::wstring text = Label(h, label);
    const std::string save = params::ReadName(saveName);
    const std::string remove = params::ReadName(deleteName);
    // The instance's selection; the lists themselves are the file's, shared
    // by every instance.
    PropertyRequest request;
    // The selection starts at 0, not animatable, with applyFlags cleared.
    request.defaultValue = PropertyValue(0);
    request.type = PropertyManager::NotAnimatable;
    request.applyFlags = false;
    // If the file has no global properties, this throws, which ends the creation.
    auto createLists = [&](PropertyManager&) {
      const std::shared_ptr<PropertyManager> global = h->pluginFile->GlobalPluginProperties();
      if (!global) throw std::runtime_error("no global properties");
      // The same name is used twice: for the instance's selection property and for the global list
      // property.
      global->CreateProperty(name, PropertyValue(std::wstring()), PropertyManager::NotAnimatable);
      global->CreateProperty(filePathsName, PropertyValue(std::wstring()), PropertyManager::NotAnimatable);
      // Runs only after both global properties exist.
      h->pluginFile->UpdatePresetList();
    };
    // kHostOwned stands in for plug-in flags both in the request and on the node.
    return CreateControl(h, name, params::kHostOwned, request, createLists,
                         [&](const UINodePtr& parent, PropertyManager&) {
                           return NodeList{std::make_shared<project::PluginUIPreset>(
                               parent, text, name, params::kHostOwned, save, remove)};
                         });
  });
}

}  // namespace kavo::pendrel
