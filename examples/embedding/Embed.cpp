// pendrel-embed PROJECT FRAME OUT.png PLUGIN-FOLDER
// An application embedding the engine: loads the plug-ins of a folder, opens
// a project file, draws one frame of its first composition to OUT.png, then
// halves the first float value of the first effect that has one and draws
// the frame again, to OUT-changed.png.
#include <GL/glew.h>

#include <QImage>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/host/PluginContextInstance.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace project = kavo::project;
namespace lumo = kavo::lumo::lib;
using kavo::pendrel::PluginManager;

namespace {

struct Effect {
  std::shared_ptr<project::AbstractPlugin> plugin;
  std::shared_ptr<project::EffectInstance> instance;
  std::shared_ptr<project::PropertyManager> stored;  // what the file holds
  std::string layer;
};

// Draws `frame` and writes it to `path`: the canvas holds it premultiplied,
// top row first.
void DrawFrame(const std::shared_ptr<project::Project>& document,
               const std::shared_ptr<project::CompositionAsset>& composition, int frame, lumo::Renderer& renderer,
               const std::string& path) {
  const int time = composition->Settings().FrameToTime(frame);
  auto material = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), composition, document, frame, time, time, frame, frame,
      composition->Settings().FrameCount(), 0, &renderer, nullptr, lumo::CreateMaskDataList(),
      lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  if (lumo::RenderCompositionMaterialAlone(material, renderer, 2) != 0)
    throw std::runtime_error("the frame drew no picture");

  const lumo::Canvas& canvas = *renderer.Surface()->CurrentCanvas();
  QImage picture(static_cast<int>(canvas.PixelWidth()), static_cast<int>(canvas.PixelHeight()),
                 QImage::Format_RGBA8888_Premultiplied);
  GLuint framebuffer = 0;
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, canvas.Texture()->Target(),
                         canvas.Texture()->Name(), 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, picture.width(), picture.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, previous);
  glDeleteFramebuffers(1, &framebuffer);
  if (!picture.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("cannot write " + path);
  std::printf("Wrote %s\n", path.c_str());
}

// Halves the first float value, not animated, of the first effect that has
// one: a plain static value set on the instance's properties, as an
// application's editor sets it.
bool ChangeOneValue(const std::vector<Effect>& effects) {
  for (const Effect& effect : effects) {
    const auto properties = effect.instance->Properties();
    for (const std::string& name : properties->PropertyNames()) {
      const project::PropertyValue value = properties->StaticValue(name);
      const float* number = boost::get<float>(&value);
      const auto keys = properties->KeyFrames(name);
      if (!number || (keys && !keys->KeyFrames().empty())) continue;
      properties->SetStaticValue(name, project::PropertyValue(*number / 2));
      std::printf("Set %s of %s on layer '%s' from %g to %g\n", name.c_str(),
                  effect.plugin->ReverseDomainName().c_str(), effect.layer.c_str(), *number, *number / 2);
      return true;
    }
  }
  std::printf("No effect has a float value to change\n");
  return false;
}

int Run(const std::string& file, int frame, const std::string& out, const std::string& folder) {
  // 1. A GL context current on this thread for every call into the engine.
  const kavo::platform::GLContextHandles context = kavo::platform::CreateAndMakeCurrentHeadless();
  if (!context.context) throw std::runtime_error("no GL context");
  {
    // 2. The plug-in manager over the folder.
    project::SimpleCallbacks callbacks;
    const std::wstring plugins = kavo::platform::Utf8ToWide(folder);
    std::shared_ptr<PluginManager> manager = PluginManager::Create(
        nullptr, plugins, plugins + L"/presets", L"Pendrel Embedding Example", 2000, &callbacks,
        PluginManager::LoadNative | PluginManager::LoadOFX | PluginManager::LoadAEList, PluginManager::LogErrors,
        false, false, nullptr);

    // 3. The project: each Effect element becomes an instance of the
    // plug-in of that identifier, with the file's values.
    std::vector<Effect> effects;
    auto makeEffect = [&](const std::string& id, const std::shared_ptr<project::PropertyManager>& values,
                          const std::shared_ptr<project::AbstractLayer>& layer)
        -> std::shared_ptr<project::EffectInstance> {
      for (const auto& plugin : manager->Plugins()) {
        if (plugin->ReverseDomainName() != id || plugin->Type() != project::AbstractPlugin::Type2D) continue;
        auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                                  project::NewObjectID(), plugin, manager.get(),
                                                                  layer->ID(), layer->ParentCompositionID());
        instance->SetRenderInstance(true);
        if (values)
          for (const std::string& name : values->PropertyNames())
            if (instance->Properties()->HasProperty(name) &&
                instance->Properties()->DefaultValue(name).which() == values->StaticValue(name).which())
              instance->Properties()->SetStaticValue(name, values->StaticValue(name));
        effects.push_back({plugin, instance, values, kavo::platform::WideToUtf8(layer->Name())});
        return instance;
      }
      return nullptr;  // the reader refuses the file, naming the plug-in
    };
    std::shared_ptr<project::Project> document = project::LoadProjectFile(file, makeEffect);
    std::shared_ptr<project::CompositionAsset> composition;
    for (const auto& asset : document->Assets().Assets())
      if ((composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset))) break;
    if (!composition) throw std::runtime_error(file + " holds no composition");

    // 4. The project handed over; each effect set up on its layer.
    manager->SetCurrentRenderProject(document, false);
    manager->SetCurrentUIProject(document);
    for (Effect& effect : effects) {
      if (effect.plugin->IsOFX()) effect.instance->SetInComposition(true);
      effect.plugin->SetupInstance(effect.instance.get());
      if (effect.plugin->IsOFX()) {
        // The values the file holds are the project's; the others follow
        // the project's size from their defaults.
        if (auto ofx = std::dynamic_pointer_cast<kavo::pendrel::OFX::PluginContextInstance>(effect.instance->PluginData());
            ofx && effect.stored)
          ofx->KeepStoredValues(effect.stored->PropertyNames());
        effect.plugin->NotifySetParent(effect.instance.get());
      }
    }

    // 5. The renderer.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    kavo::lumo::LumoRendererOptions options;
    options.settings.qualityIndex = 2;
    options.settings.maxWidth = maxSide;
    options.settings.maxHeight = maxSide;
    std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    renderer->SetProject(document);
    manager->SetLumoRenderer(renderer);
    manager->SetLumoTextData(renderer->TextData());

    // 6. The frame; then an effect value changed, and the frame again.
    DrawFrame(document, composition, frame, *renderer, out);
    if (ChangeOneValue(effects))
      DrawFrame(document, composition, frame, *renderer, out.substr(0, out.rfind('.')) + "-changed.png");
    // 7. Shutting down: the effects, the renderer, the manager, then the
    // context.
    for (Effect& effect : effects) effect.plugin->ShutdownInstance(effect.instance.get());
    renderer.reset();
    manager.reset();
  }
  kavo::platform::ReleaseGLContext();
  kavo::platform::DestroyGLContext(context.context);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pendrel-embed PROJECT FRAME OUT.png PLUGIN-FOLDER\n");
    return 2;
  }
  try {
    return Run(argv[1], std::stoi(argv[2]), argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pendrel-embed: %s\n", e.what());
    return 1;
  }
}
