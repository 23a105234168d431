#pragma once
// Types of the engine, the renderer and the audio engine that the project's
// plug-in interfaces name but never look into.
struct tagKavoTexture;
struct tagKavoBehaviorSC;
struct tagKavoGeometryMC;
class QIcon;

namespace kavo::lumo {
class LumoTextData;
namespace lib {
class Renderer;
}
}  // namespace kavo::lumo

namespace tesmer {
class Tesmer;
}

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::project {
class Project;
class AbstractAsset;
class AbstractLayer;
class CompositionAsset;
class VisualObject;
class PropertyManager;
class AbstractPluginUITreeNode;
class AbstractPluginInstance;
class AbstractPluginManager;
class EffectInstance;
class Transition;
class XmlDocument;
class XmlNode;
}  // namespace kavo::project
