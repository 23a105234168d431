#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/EffectLookup.h"
#include "app/HostContext.h"
#include "app/JobSupport.h"
#include "app/TerminalText.h"
#include "engine/manager/PluginManager.h"
#include "engine/version/Version.h"
#include "foundation/dialogs/ScriptedDialogs.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/packages/OFXSearchFolders.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AssetVisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace pendrel::host {
namespace {


const char* kInfoUsage =
    "usage: pendrel-host info [--help] [--plugins DIR] [EFFECT]\n"
    "\n"
    "Without EFFECT, prints the engine's version, the GL context in use and the\n"
    "plug-in folders. With EFFECT (a plug-in's name, identifier or the name a\n"
    "project gives it), prints the name a project file's <Effect Plugin=\"...\">\n"
    "takes and lists the effect's parameters: name, type, default and range,\n"
    "which is what \"render --set NAME=VALUE\" accepts, after its About text and\n"
    "Options button when it has them; a parameter the plug-in declares secret\n"
    "(one an editor never shows) is marked \"(hidden)\" after its type, and --set\n"
    "still takes it. An OpenFX position (a point or an x or y placed on the\n"
    "picture) is given and shown in pixels from the picture's bottom-left, as\n"
    "the plug-in reads it; a line \"Position NAME\" after the table says that a\n"
    "project stores it from the picture's middle. For an OpenFX effect it also sets up\n"
    "one instance in a small project, as render does, and says whether the\n"
    "plug-in created it; an After Effects effect is put on a layer of a small\n"
    "composition of four layers, and sees that composition.\n"
    "\n"
    "  --plugins DIR   plug-in folder (default: the example plug-ins of the build)\n"
    "  --help          show this text\n";

// `folder`: the one --plugins gave, else empty (the example plug-ins).
int PrintEngine(const std::string& folder) {
  HostContext context;
  std::printf("Pendrel engine %s\n", kavo::pendrel::EngineVersion().c_str());
  std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("GL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  if (folder.empty())
    std::printf("Example plug-in folder: %s\n", PENDREL_EXAMPLES_DIR);
  else
    std::printf("Plug-in folder: %s\n", Printable(folder).c_str());
  const std::string scanned = folder.empty() ? std::string(PENDREL_EXAMPLES_DIR) : folder;
  // The folders the manager's OpenFX scan walks, in its order (edition 2000,
  // as this host creates the manager).
  std::printf("OpenFX folders:\n");
  for (const std::wstring& folder : kavo::pendrel::OFX::OFXSearchFolders(WidePath("info", scanned), 2000)) {
    std::printf("  %s\n", Printable(folder).c_str());
  }
  return 0;
}

namespace project = kavo::project;

// Whether the plug-in created the OpenFX instance `instance` keeps.
bool Created(const project::AbstractPluginInstance& instance) {
  const auto ofx = std::dynamic_pointer_cast<kavo::pendrel::OFX::PluginContextInstance>(instance.PluginData());
  return ofx && ofx->IsCreated();
}

// An OpenFX effect's instance, set up as render sets it up: a 2D effect on
// the one layer of a composition, a transition between two clips of a
// sequence. Answers whether the plug-in created it, and the effect's
// parameters as the instance has them (positions in its project's pixels);
// the instance is let go (and destroyed) before this returns.
bool SetUpOpenFXInstance(kavo::pendrel::PluginManager& manager,
                         const std::shared_ptr<project::AbstractPlugin>& plugin, std::vector<Parameter>& parameters) {
  const int width = 320, height = 240, frames = 50;
  auto projectObject = std::make_shared<project::Project>(L"Info");
  auto image = project::ImageAsset::Create(L"Input", width, height, L"");
  projectObject->Assets().Add(image);
  manager.SetCurrentUIProject(projectObject);
  if (plugin->Type() == project::AbstractPlugin::TypeVideoTransition) {
    auto sequence = project::EditorSequence::Create(project::AudioVideoSettings(width, height, 25.0, 2 * frames));
    projectObject->SetSequence(sequence);
    auto outgoing = project::AssetVisualObject::Create(L"From", image->ID(), 0, frames + frames / 2);
    auto incoming = project::AssetVisualObject::Create(L"To", image->ID(), frames, 2 * frames);
    sequence->AddVisualObject(outgoing);
    sequence->AddVisualObject(incoming);
    auto transition = std::make_shared<project::Transition>(zytl::ZyID(), plugin, &manager, outgoing->ID(),
                                                            incoming->ID(), 0, frames / 2);
    plugin->SetupInstance(transition.get());
    const bool created = Created(*transition);
    parameters = UserParameters(*plugin, transition.get());
    plugin->ShutdownInstance(transition.get());
    return created;
  }
  auto composition =
      project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(width, height, 25.0, frames));
  projectObject->Assets().Add(composition);
  auto layer = project::AssetLayer::Create(L"Input", image, 0, frames);
  composition->AddLayer(layer);
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), plugin, &manager, layer->ID(),
                                                            composition->ID());
  SetUpLayerEffect(*plugin, *instance);
  const bool created = Created(*instance);
  parameters = UserParameters(*plugin, instance.get());
  plugin->ShutdownInstance(instance.get());
  return created;
}

// The effect's About text, as a message box would show it: asked with
// scripted dialogs, so nothing waits for a screen. Empty when it has none.
std::string AboutText(project::AbstractPlugin& plugin) {
  auto dialogs = std::make_shared<kavo::pendrel::ScriptedDialogs>();
  const std::shared_ptr<kavo::pendrel::Dialogs> previous = kavo::pendrel::SetDialogs(dialogs);
  try {
    plugin.About(false);
  } catch (...) {
  }
  kavo::pendrel::SetDialogs(previous);
  // "message: TITLE / TEXT", the title being the effect's name.
  const std::string prefix = "message: " + kavo::platform::WideToUtf8(plugin.Name()) + " / ";
  for (const std::string& shown : dialogs->Shown())
    if (shown.rfind(prefix, 0) == 0) return shown.substr(prefix.size());
  return std::string();
}

// An After Effects effect on the first layer of a 320 x 240, 25 fps
// composition that also holds a camera, a null the first layer hangs from
// and a light; the first layer has a mask of four corners. The plug-in hears that it was put on its layer, as the application
// tells it, then the instance goes.
void SetUpAEInstance(kavo::pendrel::PluginManager& manager, const std::shared_ptr<project::AbstractPlugin>& plugin) {
  const int width = 320, height = 240, frames = 50;
  auto projectObject = std::make_shared<project::Project>(L"Info");
  auto image = project::ImageAsset::Create(L"Input", width, height, L"");
  projectObject->Assets().Add(image);
  auto composition =
      project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(width, height, 25.0, frames));
  projectObject->Assets().Add(composition);
  manager.SetCurrentUIProject(projectObject);
  auto layer = project::AssetLayer::Create(L"Input", image, 0, frames);
  auto camera = project::CameraLayer::Create(L"Camera", 0, frames);
  auto null = project::PointLayer::Create(L"Null");
  null->SetFrames(25, frames);
  null->Properties()->SetStaticValue("position", project::Point3D(40.0f, -20.0f, 0.0f));
  null->Properties()->SetStaticValue("rotationZ", 90.0f);
  composition->AddLayer(layer);
  composition->AddLayer(camera);
  composition->AddLayer(null);
  composition->AddLayer(project::LightLayer::Create(L"Light", 0, frames));
  layer->SetParentLayer(null->ID());
  // Path coordinates are from the layer's centre.
  auto outline = std::make_shared<project::MotionPath>();
  for (const auto& corner : {project::Point2D(-80, -60), project::Point2D(80, -60), project::Point2D(80, 60),
                             project::Point2D(-80, 60)})
    outline->AddPoint(std::make_shared<project::PathPoint>(corner));
  layer->AddMask(std::make_shared<project::Mask>(outline));
  auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            zytl::ZyID(), plugin, &manager, layer->ID(),
                                                            composition->ID());
  plugin->SetupInstance(instance.get());
  plugin->NotifySetParent(instance.get());
  std::fflush(stdout);
  plugin->ShutdownInstance(instance.get());
}

int PrintEffect(const std::string& folder, const std::string& nameOrID) {
  HostContext context;
  LoadedPlugins plugins("info", folder);
  const std::shared_ptr<kavo::project::AbstractPlugin> plugin = plugins.Require(nameOrID);
  std::printf("%s: %s, identifier %s\n", Printable(plugin->Name()).c_str(), KindName(plugin->Type()).c_str(),
              plugin->ID().ToString().c_str());
  // What a project file names it by: the identifier above is a digest that
  // a project's effect does not take.
  std::printf("In a project: <Effect Plugin=\"%s\">\n",
              Printable(plugin->ReverseDomainName()).c_str());
  if (IsApplicationDrawn(*plugin))
    std::printf("Drawn by the application's curves tool: this host cannot render it.\n");
  const std::string optionsButton = plugin->OptionsButtonName();
  if (!optionsButton.empty())
    std::printf("Options button: %s\n", Printable(kavo::platform::Utf8ToWide(optionsButton)).c_str());
  const std::string about = AboutText(*plugin);
  if (!about.empty()) std::printf("About: %s\n", Printable(kavo::platform::Utf8ToWide(about)).c_str());
  std::vector<Parameter> parameters;
  if (plugin->IsOFX()) {
    std::fflush(stdout);
    const bool created = SetUpOpenFXInstance(plugins.Manager(), plugin, parameters);
    std::printf("OpenFX instance: %s\n", created ? "created" : "not created (the plug-in refused it)");
  } else if (plugin->IsAE() && !IsApplicationDrawn(*plugin)) {
    std::printf("After Effects instance on layer \"Input\" of a 320 x 240, 25 fps composition:\n");
    std::fflush(stdout);
    SetUpAEInstance(plugins.Manager(), plugin);
  }

  if (!plugin->IsOFX()) parameters = UserParameters(*plugin);
  if (parameters.empty()) {
    std::printf("The effect has no parameters.\n");
  } else {
    std::printf("Parameters (render --set NAME=VALUE):\n");
    std::vector<std::vector<std::string>> rows = {{"NAME", "TYPE", "DEFAULT", "RANGE"}};
    for (const Parameter& p : parameters) {
      std::string type =
          p.hostDriven ? p.type + " (set by the host)" : p.settable ? p.type : p.type + " (not settable)";
      // Declared secret: an editor shows no control for it, --set still takes it.
      if (p.hidden) type += " (hidden)";
      rows.push_back({Printable(p.name), type, Printable(p.defaultValue), Printable(p.range)});
    }
    PrintTable(rows);
    // A combo box's items by the value --set takes, as the table has no
    // room for them.
    for (const Parameter& p : parameters) {
      if (p.choices.empty()) continue;
      std::string line = "Choices of " + Printable(p.name) + ":";
      for (size_t i = 0; i < p.choices.size(); ++i)
        line += (i == 0 ? " " : ", ") + std::to_string(p.choices[i].value) + " " + Printable(p.choices[i].label);
      std::printf("%s\n", line.c_str());
    }
    // Given and shown from the picture's bottom-left, as the plug-in reads
    // them; a project keeps them from its middle.
    for (const Parameter& p : parameters) {
      if (p.positionAxes.empty()) continue;
      const std::string stored = p.positionAxes == "xy"  ? "x - width/2, y - height/2"
                                 : p.positionAxes == "x" ? "x - width/2"
                                                         : "y - height/2";
      std::printf("Position %s: a project stores it from the middle of the effect's picture, y up: %s\n",
                  Printable(p.name).c_str(), stored.c_str());
    }
    // A project keeps an OpenFX parameter under its escaped key: the name
    // it must write, where that differs.
    std::string keys;
    for (const Parameter& p : parameters)
      if (plugin->IsOFX() && !p.key.empty() && p.key != p.name && p.key.find(':') == std::string::npos)
        keys += (keys.empty() ? "" : ", ") + Printable(p.name) + " as <Name>" + Printable(p.key) + "</Name>";
    if (!keys.empty()) std::printf("In a project: %s\n", keys.c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int InfoCommand(const Arguments& args) {
  std::string folder;
  std::string effect;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kInfoUsage, stdout);
      return 0;
    }
    if (a == "--plugins") {
      if (i + 1 >= args.size()) {
        ReportError("info: --plugins needs a folder");
        return 2;
      }
      folder = args[++i];
    } else if (a.rfind("-", 0) == 0 || !effect.empty()) {
      ReportError("info: unknown argument '" + a + "'");
      return 2;
    } else {
      effect = a;
    }
  }
  return GuardJob("info", [&] {
    return effect.empty() ? PrintEngine(folder) : PrintEffect(folder.empty() ? PENDREL_EXAMPLES_DIR : folder, effect);
  });
}

}  // namespace pendrel::host
