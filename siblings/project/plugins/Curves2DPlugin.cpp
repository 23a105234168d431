/*
 * Implements the built-in curves effect's fixed identity and its controls. The constructor builds
 * the timeline property set: an integer channel choice, one curve string per channel starting as
 * the identity curve, and a mix percentage. It also builds a UI tree with a combo box for the
 * channel and a slider for mix. Both lookups ignore the location and hand back the same shared
 * objects. Growth is always zero and Render always answers kRenderNotAvailable.
 */
#include "siblings/project/plugins/Curves2DPlugin.h"

#include "siblings/project/i18n/Translate.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::project {

namespace {
// Translation context shared by tr and trUtf8, so every string of this plug-in is looked up under
// one name.
const char* const kContext = "Curves2DPlugin";
// One curve per channel: control points "x,y" joined with ";" in 0..1.
const wchar_t* const kIdentityCurve = L"0,0;1,1";
// Curve property names, in the same order as the combo box entries Master, Red, Green and Blue.
const char* const kCurveNames[] = {"curveMaster", "curveRed", "curveGreen", "curveBlue"};
// Values the combo box stores in "channel" for its four entries; they stay inside the property's
// 0..3 range.
const int kChannelValues[] = {0, 1, 2, 3};
}  // namespace

const zytl::ZyID& Curves2DPlugin::PluginID() {
  // Function-local static: parsed once on the first call; every later call returns the same
  // object.
  static const zytl::ZyID id = zytl::ZyID::FromString("5c0f2a9e-3b1d-4e7a-8f62-c4d9a17b0e35");
  return id;
}

std::shared_ptr<Curves2DPlugin> Curves2DPlugin::Create(AbstractPluginManager::Callbacks* callbacks,
                                                       unsigned int logging) {
  return std::make_shared<Curves2DPlugin>(callbacks, logging);
}

QString Curves2DPlugin::tr(const char* text, const char* disambiguation, int n) {
  return Translate(kContext, text, disambiguation, n);
}

// Same path as tr, with the same context, so the two give identical results.
QString Curves2DPlugin::trUtf8(const char* text, const char* disambiguation, int n) {
  return Translate(kContext, text, disambiguation, n);
}

Curves2DPlugin::Curves2DPlugin(AbstractPluginManager::Callbacks* callbacks, unsigned int logging)
    : callbacks_(callbacks),
      logging_(logging),
      properties_(std::make_shared<PropertyManager>()),
      globalProperties_(std::make_shared<PropertyManager>()),
      ui_(PluginUINode::CreateRoot()) {
  // The channel defaults to 0 (Master), is limited to 0..3 and cannot be animated.
  properties_->CreateProperty("channel", 0, PropertyValueRange(0, 3), PropertyManager::NotAnimatable);
  // Channel keyframes are never interpolated in time, so a value jumps between channels instead of
  // passing through the ones in between.
  properties_->KeyFrames("channel")->SetCanTemporallyInterpolate(false);
  // The "|"-joined entry list is matched to kChannelValues by position; the labels are translated
  // once, when the plug-in is built.
  ui_->AppendChild(std::make_shared<PluginUIComboBox>(ui_, tr("Channel").toStdWString(), "channel", 0,
                                                      (tr("Master") + '|' + tr("Red") + '|' + tr("Green") + '|' +
                                                       tr("Blue")).toStdWString(),
                                                      kChannelValues));
  // Each of the four curves starts as the identity curve and can be animated; no value range is
  // given for the strings.
  for (const char* name : kCurveNames)
    properties_->CreateProperty(name, std::wstring(kIdentityCurve), PropertyManager::Animatable);
  // Mix defaults to 100 and is limited to 0..100; it is the only control besides the channel that
  // gets a UI node.
  properties_->CreateProperty("mix", 100.0f, PropertyValueRange(0.0f, 100.0f), PropertyManager::Animatable);
  ui_->AppendChild(std::make_shared<PluginUISliderFloat>(ui_, tr("Mix").toStdWString(), L"%", "mix", 1, 0.0f,
                                                         100.0f, 0.0f, 100.0f, 1));
}

Curves2DPlugin::~Curves2DPlugin() = default;

const zytl::ZyID& Curves2DPlugin::ID() const { return PluginID(); }

const std::string& Curves2DPlugin::ReverseDomainName() const {
  static const std::string rdn = "com.torvenix.Curves";
  return rdn;
}

const std::wstring& Curves2DPlugin::Path() const {
  static const std::wstring path;  // built in: no file
  return path;
}

std::wstring Curves2DPlugin::Name() const { return tr("Curves").toStdWString(); }
std::wstring Curves2DPlugin::Keywords() const { return tr("curves,color,colour,levels").toStdWString(); }
std::wstring Curves2DPlugin::Author() const { return L"Torvenix"; }
std::wstring Curves2DPlugin::Copyright() const { return L"Torvenix"; }
std::wstring Curves2DPlugin::CategoryPath() const { return tr("Color").toStdWString(); }

const AbstractPlugin::VersionInfo& Curves2DPlugin::Version() const {
  static const VersionInfo version{1, 0, 0, 0};
  return version;
}

// The location argument is ignored, so the timeline and every other location share one property
// set.
const std::shared_ptr<PropertyManager>& Curves2DPlugin::Properties(PluginLocation) const { return properties_; }
const std::shared_ptr<PropertyManager>& Curves2DPlugin::GlobalProperties() const { return globalProperties_; }
const std::shared_ptr<AbstractPluginUITreeNode>& Curves2DPlugin::UI(PluginLocation) const { return ui_; }

// Every growth pointer that is non-null is set to zero; null pointers are skipped, and the result
// is always 0.
int Curves2DPlugin::GetRenderGrowth(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, tagKavoTexture&, int,
                                    int, float, float, bool, float*, int, int, int, int, int, int* growthLeft,
                                    int* growthRight, int* growthTop, int* growthBottom) {
  // Colour curves never move pixels.
  for (int* g : {growthLeft, growthRight, growthTop, growthBottom})
    if (g) *g = 0;
  return 0;
}

int Curves2DPlugin::Render(EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int, tagKavoTexture&,
                           tagKavoTexture&, int, int, float, int, float, bool, float*, float*, float*, float*,
                           float*, int, int, int, int, int, int, int, int, int) {
  // No drawing happens here and no argument is read.
  return kRenderNotAvailable;
}

}  // namespace kavo::project
