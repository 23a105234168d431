#pragma once
// A composition: layers in a list (first = top) over a timeline with its own
// picture and sound settings.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/timeline/CompositionRenderSettings.h"

namespace kavo::project {

class CameraLayer;
class Project;

// Compositions inside one another, the outermost counted: the project reader
// refuses deeper files and the renderer refuses to build deeper scenes.
constexpr size_t kMaxCompositionNesting = 256;

class CompositionAsset : public AbstractAsset {
 public:
  CompositionAsset(const zytl::ZyID& id, std::wstring name, const AudioVideoSettings& settings);
  // Copies settings and shares the layers; the copy is their composition
  // only once they are added to it.
  CompositionAsset(const CompositionAsset& other);

  static std::shared_ptr<CompositionAsset> Create(std::wstring name, const AudioVideoSettings& settings);

  int Kind() const override { return AssetKindComposition; }
  int Width() const override { return settings_.Width(); }
  int Height() const override { return settings_.Height(); }
  bool HasVideo() const override { return true; }
  bool HasAudio() const override;

  const AudioVideoSettings& Settings() const { return settings_; }
  AudioVideoSettings& Settings() { return settings_; }
  const CompositionRenderSettings& RenderSettings() const { return renderSettings_; }
  CompositionRenderSettings& RenderSettings() { return renderSettings_; }

  // Frame of the composition's current-time indicator.
  int CurrentTimeIndicator() const { return currentTimeIndicator_; }
  void SetCurrentTimeIndicator(int frame) { currentTimeIndicator_ = frame; }

  // A snapshot of the layers, top first.
  std::vector<std::shared_ptr<AbstractLayer>> Layers() const;
  size_t LayerCount() const;
  // Empty for the null identifier or a layer that is not here.
  std::shared_ptr<AbstractLayer> FindLayerByID(const zytl::ZyID& id) const;

  // Adds at the bottom (or at `index`) and makes this the layer's
  // composition. Refuses a null layer, one already here, one that belongs
  // to another composition and one that would show this composition inside
  // itself (directly or through the compositions it shows).
  bool AddLayer(const std::shared_ptr<AbstractLayer>& layer);
  bool InsertLayer(size_t index, const std::shared_ptr<AbstractLayer>& layer);
  bool RemoveLayer(const zytl::ZyID& id);

  // The top-most visible camera layer whose span holds `frame`; empty when
  // none does.
  std::shared_ptr<CameraLayer> ActiveCameraLayer(int frame) const;
  // Brings the layers' simulations (particles, physics) to `frame`; this
  // stand-in has nothing to simulate.
  void SimulateLayers(const std::shared_ptr<Project>& project, int frame);
  // Whether `layer` shows this composition, directly or through the
  // compositions it shows.
  bool WouldContainItself(const AbstractLayer& layer) const;

  // Change tracking for the renderer, cleared by the application after a
  // frame. Without a type: anything of the composition or of its layers
  // changed. Type 1: what the composition's frame is made of changed (its
  // layer list; settings edits the application reports), so that every
  // layer must be built anew.
  bool HasPixelDataChanged() const override;
  bool HasPixelDataChanged(int changeType) const;
  using AbstractAsset::MarkPixelDataChanged;
  void MarkPixelDataChanged(int changeType);
  // Its own changes and those of its layers.
  void ClearPixelDataChanges() override;

 private:
  AudioVideoSettings settings_;
  CompositionRenderSettings renderSettings_;
  int currentTimeIndicator_ = 0;
  mutable std::mutex layersLock_;
  std::vector<std::shared_ptr<AbstractLayer>> layers_;
  // layers_ by their IDs, so that adding a layer to a long list and finding
  // a layer's parent cost no walk over it.
  std::unordered_map<zytl::ZyID, std::shared_ptr<AbstractLayer>> layersByID_;
  // The camera layers of layers_, in their order: the renderer asks for the
  // active camera after every run of layers it draws, and a walk over the
  // whole list each time made a frame's drawing grow with the square of its
  // layers.
  std::vector<std::shared_ptr<CameraLayer>> cameraLayers_;
  void Locked_CollectCameraLayers();
  std::atomic<bool> rebuildAll_{false};
};

}  // namespace kavo::project
