// Writing a project file: assets, compositions, layers, masks and their
// properties, with paths relative to the file's folder.
#include "siblings/project/project/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFileFormat.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"
#include "siblings/project/xml/XmlNode.h"
#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

using namespace projectfile;

namespace {

// Gives the path relative to `folder` in generic form with forward slashes. It falls back to the
// path as given when `relative` fails, returns empty, or climbs out of the folder. For example,
// with folder /p, the path /p/img/a.png is written as "img/a.png", while /q/a.png would become
// "../q/a.png" and is written as "/q/a.png" instead.
std::string RelativePath(const std::wstring& path, const std::filesystem::path& folder) {
  const std::filesystem::path p(path);
  std::error_code error;
  const std::filesystem::path relative = std::filesystem::relative(p, folder, error);
  if (!error && !relative.empty() && *relative.begin() != "..") return relative.generic_u8string();
  return p.generic_u8string();
}

// Points and vectors are written as "x y" and anything else as a single number; boost::get<float>
// throws boost::bad_get when the value holds some other alternative.
std::string PairText(const PropertyValue& value) {
  if (const auto* p = boost::get<Point2D>(&value)) return Text(p->x) + " " + Text(p->y);
  if (const auto* v = boost::get<Vector2D>(&value)) return Text(v->x) + " " + Text(v->y);
  return Text(boost::get<float>(value));
}

// Static values as attributes; the properties again as a PropertyManager
// only when some of them are animated.
template <size_t N>
void WriteBoundedProperties(XmlDocument& document, XmlNode& node, const PropertyManager& properties,
                            const PropertyBounds (&bounds)[N], bool skipZeroHandles = false) {
  // Set once any listed property is not static. The check runs before the zero-handle skip below,
  // so an animated handle still counts even when its static value is left out.
  bool animated = false;
  for (const PropertyBounds& b : bounds) {
    animated = animated || !properties.IsStatic(b.property);
    const PropertyValue value = properties.StaticValue(b.property);
    // Only properties other than "position" may be skipped, and only when they hold a Vector2D of
    // exactly (0, 0); Point2D values are always written.
    if (skipZeroHandles && std::string(b.property) != "position") {
      const auto* v = boost::get<Vector2D>(&value);
      if (v && v->x == 0.0f && v->y == 0.0f) continue;
    }
    // The static value is written even for an animated property, so the attribute is always
    // present unless it was skipped above.
    node.SetAttribute(b.attribute, XmlString(PairText(value)));
  }
  // Serializes the whole manager, not just the animated properties, into the same node as the
  // attributes.
  if (animated) properties.Serialize(document, node);
}

// Writes one Mask element under `parent`: its flags, its bounded properties, then one Point child
// per path point in path order.
void WriteMask(XmlDocument& document, XmlNode& parent, const Mask& mask) {
  XmlNode node = parent.AppendChild("Mask");
  node.SetAttribute("Name", XmlString(mask.Name()));
  const int blend = mask.BlendMode();
  // The test against 7 matches the length of kMaskBlendNames. Any value outside it writes the name
  // at MaskBlendAdd instead of indexing past the table; feather modes outside 0..2 likewise fall
  // back to MaskFeatherCentred.
  node.SetAttribute("Blend", kMaskBlendNames[blend >= 0 && blend < 7 ? blend : MaskBlendAdd]);
  const int feather = mask.FeatherMode();
  node.SetAttribute("FeatherMode", kMaskFeatherNames[feather >= 0 && feather < 3 ? feather : MaskFeatherCentred]);
  node.SetAttribute("Inverted", mask.IsInverted() ? "1" : "0");
  node.SetAttribute("Visible", mask.IsVisible() ? "1" : "0");
  node.SetAttribute("Closed", mask.Path()->IsClosed() ? "1" : "0");
  WriteBoundedProperties(document, node, *mask.Properties(), kMaskBounds);
  for (const auto& point : mask.Path()->Points()) {
    XmlNode child = node.AppendChild("Point");
    // Handles that are both zero are left out; Linear is written only where
    // the reader would guess otherwise.
    WriteBoundedProperties(document, child, *point->Properties(), kPathPointBounds, true);
    // After the zero skip a point has one handle, both or neither. The two steps below add the
    // missing one, so the file holds both or neither. For example, left (0, 0) and right (3, 1):
    // only RightHandle survives, handles is true, and LeftHandle "0 0" is added back.
    const bool handles = child.HasAttribute("LeftHandle") || child.HasAttribute("RightHandle");
    if (handles && !child.HasAttribute("LeftHandle"))
      child.SetAttribute("LeftHandle", XmlString(PairText(point->Properties()->StaticValue("leftHandle"))));
    if (handles && !child.HasAttribute("RightHandle"))
      child.SetAttribute("RightHandle", XmlString(PairText(point->Properties()->StaticValue("rightHandle"))));
    // Linear is written as "1" for a linear point with handles and as "0" for a non-linear point
    // without them; the other two combinations write nothing.
    if (point->IsLinear() == handles) child.SetAttribute("Linear", point->IsLinear() ? "1" : "0");
  }
}

// Writes one layer element: common attributes first, then kind-specific ones, the layer's property
// manager, model files, masks and effects, in that order.
void WriteLayer(XmlDocument& document, XmlNode& parent, const AbstractLayer& layer, const AssetList& assets,
                const std::filesystem::path& folder) {
  const char* element = layer.Kind() == LayerKindAsset    ? "AssetLayer"
                        : layer.Kind() == LayerKindCamera ? "CameraLayer"
                        : layer.Kind() == LayerKindLight  ? "LightLayer"
                        : layer.Kind() == LayerKindText   ? "TextLayer"
                        : layer.Kind() == LayerKindGrade  ? "GradeLayer"
                        : layer.Kind() == LayerKindModel3D ? "ModelLayer"
                                                          : nullptr;
  // A layer of any kind not listed above writes nothing at all, not even its ID, so it is dropped
  // from the file.
  if (!element) return;
  XmlNode node = parent.AppendChild(element);
  node.SetAttribute("ID", XmlString(layer.ID().ToString()));
  node.SetAttribute("Name", XmlString(layer.Name()));
  node.SetAttribute("Start", XmlString(std::to_string(layer.StartFrame())));
  node.SetAttribute("End", XmlString(std::to_string(layer.EndFrame())));
  // Only layers with an asset reference get Asset and SourceOffset; the asset is named by its ID,
  // which matches the ID written on the asset's own element.
  if (const auto* reference = layer.Reference()) {
    node.SetAttribute("Asset", XmlString(reference->AssetID().ToString()));
    node.SetAttribute("SourceOffset", XmlString(std::to_string(reference->OffsetFrames())));
  }
  if (layer.Kind() == LayerKindText) {
    const auto& box = static_cast<const TextLayer&>(layer).Text();
    node.SetAttribute("Text", XmlString(box->Text()));
    // Only the first format is written, so a text with several formats keeps only the first one's
    // font, size and colour in the file.
    if (!box->Formats().empty()) {
      const auto& format = *box->Formats().front();
      node.SetAttribute("Font", XmlString(format.FontFamily()));
      node.SetAttribute("Size", XmlString(std::to_string(format.Size())));
      node.SetAttribute("Color", XmlString(ColorText(format.Color())));
    }
  }
  if (layer.Kind() == LayerKindGrade) {
    const auto& grade = static_cast<const GradeLayer&>(layer);
    node.SetAttribute("Width", XmlString(std::to_string(grade.Width())));
    node.SetAttribute("Height", XmlString(std::to_string(grade.Height())));
  }
  if (layer.Kind() == LayerKindModel3D) {
    const auto& model = static_cast<const Model3DLayer&>(layer);
    // A model layer's size is looked up through the project's asset list rather than read from the
    // layer alone.
    node.SetAttribute("Width", XmlString(std::to_string(model.Width(assets))));
    node.SetAttribute("Height", XmlString(std::to_string(model.Height(assets))));
    if (model.IncludeInDepthMap()) node.SetAttribute("InDepthMap", "1");
    if (model.HasDepthLayer()) node.SetAttribute("DepthLayer", XmlString(model.DepthLayerID().ToString()));
  }
  // Written only when on, so that files of cameras without it read as before.
  if (layer.Kind() == LayerKindCamera && static_cast<const CameraLayer&>(layer).HasDepthOfField())
    node.SetAttribute("DepthOfField", "1");
  if (layer.Kind() == LayerKindLight) {
    const int type = static_cast<const LightLayer&>(layer).LightSourceType();
    // Type 0 and any value above 4 leave the attribute out; kLightNames[0] is empty and is never
    // written.
    if (type >= 1 && type <= 4) node.SetAttribute("Type", kLightNames[type]);
  }
  const int blend = layer.BlendMode();
  // Blend is always present and falls back to "normal" outside 0..4, whereas Dimension is simply
  // left out when its value is outside 0..2.
  node.SetAttribute("Blend", blend >= 0 && blend < 5 ? kBlendNames[blend] : "normal");
  const int dimension = layer.DimensionMode();
  if (dimension >= 0 && dimension < 3) node.SetAttribute("Dimension", kDimensionNames[dimension]);
  node.SetAttribute("ThreeD", layer.Is3D() ? "1" : "0");
  node.SetAttribute("Visible", layer.IsVisible() ? "1" : "0");
  node.SetAttribute("MotionBlur", layer.IsMotionBlurEnabled() ? "1" : "0");
  if (layer.HasParentLayer()) node.SetAttribute("Parent", XmlString(layer.ParentLayerID().ToString()));
  // Unlike masks, a layer always serializes its full property manager, animated or not.
  layer.Properties()->Serialize(document, node);
  if (layer.Kind() == LayerKindModel3D) {
    for (const auto& instance : static_cast<const Model3DLayer&>(layer).Model3DAssetInstances()) {
      // The instance resolves its model through the asset list; an instance whose model cannot be
      // found writes no Model element.
      const auto model = instance->Model(assets);
      // A model made in memory has no file to name.
      if (!model || model->Filename().empty()) continue;
      XmlNode modelNode = node.AppendChild("Model");
      modelNode.SetAttribute("Path", XmlString(RelativePath(model->Filename(), folder)));
    }
  }
  // Camera and light layers write no masks even when they hold some; null mask entries are
  // skipped.
  if (layer.Kind() != LayerKindCamera && layer.Kind() != LayerKindLight)
    for (const auto& mask : layer.Masks())
      if (mask) WriteMask(document, node, *mask);
  for (const auto& effect : layer.Effects()) {
    // Effects without a plugin are dropped. The plugin is identified only by its reverse domain
    // name, followed by the effect's properties.
    if (!effect || !effect->Plugin()) continue;
    XmlNode effectNode = node.AppendChild("Effect");
    effectNode.SetAttribute("Plugin", XmlString(effect->Plugin()->ReverseDomainName()));
    effect->Properties()->Serialize(document, effectNode);
  }
}

}  // namespace

// Builds the whole document in memory and returns it as text; `folder` is only used to make asset
// and model paths relative. Layers are written inside their composition's Layers element.
std::string WriteProjectFile(const Project& project, const std::filesystem::path& folder) {
  XmlDocument document;
  XmlNode root = document.CreateRoot(kRootName);
  root.SetAttribute("Version", XmlString(std::to_string(kProjectFileVersion)));
  root.SetAttribute("Name", XmlString(project.Name()));
  XmlNode assets = root.AppendChild("Assets");
  for (const auto& asset : project.Assets().Assets()) {
    // Left empty here and assigned by each handled case; the default case never reaches the ID and
    // Name lines below.
    XmlNode node;
    switch (asset->Kind()) {
      case AssetKindSolid: {
        const auto& solid = static_cast<const SolidAsset&>(*asset);
        node = assets.AppendChild("Solid");
        node.SetAttribute("Width", XmlString(std::to_string(solid.Width())));
        node.SetAttribute("Height", XmlString(std::to_string(solid.Height())));
        node.SetAttribute("Color", XmlString(ColorText(solid.Color())));
        break;
      }
      case AssetKindImage: {
        const auto& image = static_cast<const ImageAsset&>(*asset);
        node = assets.AppendChild("Image");
        node.SetAttribute("Path", XmlString(RelativePath(image.FilePath(), folder)));
        node.SetAttribute("Width", XmlString(std::to_string(image.Width())));
        node.SetAttribute("Height", XmlString(std::to_string(image.Height())));
        break;
      }
      case AssetKindMedia:
        node = assets.AppendChild("Media");
        node.SetAttribute("Path", XmlString(RelativePath(static_cast<const MediaAsset&>(*asset).FilePath(), folder)));
        break;
      case AssetKindComposition: {
        const auto& composition = static_cast<const CompositionAsset&>(*asset);
        const AudioVideoSettings& s = composition.Settings();
        node = assets.AppendChild("Composition");
        node.SetAttribute("Width", XmlString(std::to_string(s.Width())));
        node.SetAttribute("Height", XmlString(std::to_string(s.Height())));
        node.SetAttribute("FrameRate", XmlString(Text(s.FrameRate())));
        node.SetAttribute("Frames", XmlString(std::to_string(s.FrameCount())));
        node.SetAttribute("PixelAspect", XmlString(Text(s.PixelAspectRatioValue())));
        const CompositionRenderSettings& r = composition.RenderSettings();
        XmlNode render = node.AppendChild("RenderSettings");
        render.SetAttribute("MotionBlur", r.MotionBlurEnabled() ? "1" : "0");
        render.SetAttribute("ShutterAngle", XmlString(Text(r.ShutterAngle())));
        render.SetAttribute("ShutterPhase", XmlString(Text(r.ShutterPhase())));
        render.SetAttribute("Samples", XmlString(std::to_string(r.MaxNumOfSamples())));
        render.SetAttribute("Adaptive", r.UseAdaptiveSamples() ? "1" : "0");
        render.SetAttribute("Fog", r.FogEnabled() ? "1" : "0");
        // The falloff is written as its integer value, not as a name.
        render.SetAttribute("FogFalloff", XmlString(std::to_string(static_cast<int>(r.FogFalloff()))));
        render.SetAttribute("FogColor", XmlString(ColorText(r.FogColor())));
        render.SetAttribute("FogDensity", XmlString(Text(r.FogDensity())));
        render.SetAttribute("FogNear", XmlString(Text(r.FogNearDistance())));
        render.SetAttribute("FogFar", XmlString(Text(r.FogFarDistance())));
        XmlNode layers = node.AppendChild("Layers");
        for (const auto& layer : composition.Layers())
          WriteLayer(document, layers, *layer, project.Assets(), folder);
        break;
      }
      default:
        // Skips the ID and Name lines too, so an asset of any other kind leaves no element in the
        // file.
        continue;
    }
    // ID and Name are added after the kind-specific attributes, on every asset element that was
    // created.
    node.SetAttribute("ID", XmlString(asset->ID().ToString()));
    node.SetAttribute("Name", XmlString(asset->Name()));
  }
  return document.ToString();
}

void SaveProjectFile(const Project& project, const std::filesystem::path& file) {
  // The text is built before the stream is opened, so an exception while building it leaves any
  // existing file untouched.
  const std::string text = WriteProjectFile(project, file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Binary mode writes the text byte for byte with no newline translation. Both a failed open and
  // a failed write throw ProjectFileError with the file's name.
  if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())))
    throw ProjectFileError("cannot write " + file.string());
}

}  // namespace kavo::project
