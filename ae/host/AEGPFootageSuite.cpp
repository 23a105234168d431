/*
 * Maps AEGP footage calls onto project assets held behind live AEHandles of asset or composition
 * kind. AEGP_GetMainFootageFromItem turns compositions, asset layers and model layers into asset
 * handles through the owning call's handle manager; FootageAsset resolves those handles back to
 * the asset. Paths leave as NUL-terminated UTF-16 in memory-manager blocks. AEGP_NewFootage
 * accepts only .obj paths: it reuses a project model asset whose filename matches exactly, or
 * builds one and hands it to the application's callbacks. Functions that create handles or memory
 * catch exceptions and answer A_Err_GENERIC.
 */
#include "ae/host/AEGPFootageSuite.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/memory/AEMemoryManager.h"
#include "ae/plugin/AEPluginFile.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

// "Soli" read as a big-endian integer, for every footage.
constexpr A_long kFootageSignature = 0x536F6C69;

// The result is null when the handle has no owning call. The manager is borrowed from that owner,
// not held.
AEHandleManager* FootageHandles(const AEHandle* h) {
  return h->owner != nullptr ? h->owner->handleManager.get() : nullptr;
}

// The asset of a footage handle: an asset handle's or a composition's.
std::shared_ptr<project::AbstractAsset> FootageAsset(const void* footage) {
  // Handles of any other kind, and expired weak references, give null. A composition counts as
  // footage through its asset base.
  AEHandle* h = AEHandle::Live(footage);
  if (h == nullptr) return nullptr;
  if (h->Kind() == kAEHandleAsset) return static_cast<AssetHandle*>(h)->asset.lock();
  if (h->Kind() == kAEHandleComp) return static_cast<CompHandle*>(h)->composition.lock();
  return nullptr;
}

// Only model files are brought in; the extension in any case.
bool IsModelPath(const std::wstring& path) {
  // n is the extension length without the wide NUL: 4 for ".obj".
  static const wchar_t kExtension[] = L".obj";
  constexpr size_t n = sizeof kExtension / sizeof kExtension[0] - 1;
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = path[path.size() - n + i];
    // Only ASCII capitals are folded, so "CUBE.OBJ" matches. Only the tail is compared, so
    // "cube.obj.bak" does not.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

std::wstring ModelName(const std::wstring& path) {
  // Both separators are accepted: "C:\\m\\cube.obj" gives "cube.obj". A path with no separator is
  // used whole.
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

A_Err AEGP_GetMainFootageFromItem(AEGP_ItemH item, void** footage) {
  // *footage is cleared first, so every failure after this point leaves it null.
  if (footage == nullptr) return A_Err_PARAMETER;
  *footage = nullptr;
  AEHandle* h = AEHandle::Live(item);
  // A stale item answers A_Err_GENERIC, whereas a dead composition or layer below answers
  // A_Err_PARAMETER.
  if (h == nullptr) return A_Err_GENERIC;
  try {
    switch (h->Kind()) {
      case kAEHandleComp: {
        AEHandleManager* handles = FootageHandles(h);
        const auto composition = static_cast<CompHandle*>(h)->composition.lock();
        if (handles == nullptr || !composition) return A_Err_PARAMETER;
        *footage = handles->AssetHandleFor(h->project, composition);
        return A_Err_NONE;
      }
      // An asset handle is its own footage and is returned unchanged.
      case kAEHandleAsset:
        *footage = h;
        return A_Err_NONE;
      case kAEHandleLayer: {
        const auto layer = static_cast<LayerHandle*>(h)->layer.lock();
        AEHandleManager* handles = FootageHandles(h);
        if (!layer || handles == nullptr) return A_Err_PARAMETER;
        std::shared_ptr<project::AbstractAsset> asset;
        // Asset layers use their linked asset and model layers the asset of their first model
        // instance. Every other layer kind is rejected.
        if (layer->Kind() == project::LayerKindAsset) {
          asset = std::static_pointer_cast<project::AssetLayer>(layer)->LinkedAsset();
        } else if (layer->Kind() == project::LayerKindModel3D) {
          const auto instances = std::static_pointer_cast<project::Model3DLayer>(layer)->Model3DAssetInstances();
          // With no instances, or a null first one, asset stays null and is passed on as it is.
          if (!instances.empty() && instances.front()) asset = instances.front()->Asset();
        } else {
          return A_Err_PARAMETER;
        }
        *footage = handles->AssetHandleFor(h->project, asset);
        return A_Err_NONE;
      }
      default:
        return A_Err_GENERIC;
    }
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_GetFootageNumFiles(void* footage, A_long* mainFiles, A_long* filesPerFrame) {
  // A null mainFiles returns success without writing filesPerFrame.
  if (mainFiles == nullptr) return A_Err_NONE;
  // Any live footage counts as one file and one file per frame. A stale handle counts as 0.
  const A_long n = FootageAsset(footage) ? 1 : 0;
  *mainFiles = n;
  if (filesPerFrame != nullptr) *filesPerFrame = n;
  return A_Err_NONE;
}

A_Err AEGP_GetFootagePath(void* footage, A_long, A_long, void** path) {
  if (path == nullptr) return A_Err_PARAMETER;
  *path = nullptr;
  try {
    const auto asset = FootageAsset(footage);
    std::wstring text;
    // Only media, image and model assets carry a path. Other kinds and stale handles still get a
    // block, holding only the terminator.
    if (asset && asset->Kind() == project::AssetKindMedia) {
      text = std::static_pointer_cast<project::MediaAsset>(asset)->FilePath();
    } else if (asset && asset->Kind() == project::AssetKindImage) {
      text = std::static_pointer_cast<project::ImageAsset>(asset)->Filename();
    } else if (asset && asset->Kind() == project::AssetKindModel3D) {
      text = std::static_pointer_cast<project::Model3DAsset>(asset)->Filename();
    }
    // The text goes wide to UTF-8 to UTF-16, so the output is UTF-16 whatever the width of
    // wchar_t.
    const std::u16string units = platform::Utf8ToUtf16(platform::WideToUtf8(text));
    // One extra unit is added for the terminator: "a.obj" is 5 units, giving 12 bytes.
    const size_t bytes = (units.size() + 1) * sizeof(char16_t);
    const auto store = AEMemoryManagerInstance();
    void** handle = store->NewHandle(bytes);
    // On allocation failure *path stays null.
    if (handle == nullptr) return A_Err_ALLOC;
    // Blocks come zero-filled: the terminating 0 is there.
    std::memcpy(*handle, units.data(), units.size() * sizeof(char16_t));
    *path = handle;
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

A_Err AEGP_NewFootage(AEGP_PluginID, const A_UTF16Char* path, void*, void*, A_long, void*, void** footage) {
  if (footage == nullptr) return A_Err_PARAMETER;
  *footage = nullptr;
  if (path == nullptr) return A_Err_PARAMETER;
  try {
    PFProg* prog = CurrentCallProg();
    project::AbstractPluginManager* manager = CallPluginManager(prog);
    const auto projectObject =
        manager != nullptr ? manager->CurrentProjectForEffectInstance(prog->instance) : nullptr;
    // A call made outside any project answers success with no footage.
    if (!projectObject) return A_Err_NONE;
    const std::wstring wide = platform::Utf16ToWide(reinterpret_cast<const char16_t*>(path));
    if (!IsModelPath(wide)) return A_Err_NONE;
    AEHandleManager* handles = prog->handleManager.get();
    // Filenames are compared exactly against the given path. A path differing only in case or
    // separators finds nothing and leads to a new model.
    for (const auto& asset : projectObject->Assets().Assets()) {
      if (!asset || asset->Kind() != project::AssetKindModel3D) continue;
      if (std::static_pointer_cast<project::Model3DAsset>(asset)->Filename() != wide) continue;
      // The handle manager is required only once a match exists.
      if (handles == nullptr) return A_Err_GENERIC;
      *footage = handles->AssetHandleFor(projectObject, asset);
      return A_Err_NONE;
    }
    // A model nobody can add to the project is not made: answering success
    // with no footage would hide the failure from the plug-in.
    const EditRoute route = EditRoute::Of(prog);
    if (route.callbacks == nullptr || route.instance == nullptr || handles == nullptr) return A_Err_GENERIC;
    // The new model is named after the file part and keeps the full path as its filename, so a
    // later call with the same path can find it in the loop above.
    auto model = project::Model3DAsset::Create(ModelName(wide), {}, {});
    model->SetFilename(wide);
    route.callbacks->AddAssetToProject(route.instance, nullptr, model);
    *footage = handles->AssetHandleFor(projectObject, model);
    // The handle is requested after the application has added the model. A null handle answers
    // A_Err_GENERIC.
    return *footage != nullptr ? A_Err_NONE : A_Err_GENERIC;
  } catch (const std::exception&) {
    *footage = nullptr;
    return A_Err_GENERIC;
  }
}

// The same signature is given for any non-null footage, without checking that the handle is live.
// Null footage writes -1 and answers A_Err_PARAMETER.
A_Err AEGP_GetFootageSignature(void* footage, A_long* signature) {
  if (signature == nullptr) return A_Err_PARAMETER;
  if (footage == nullptr) {
    *signature = -1;
    return A_Err_PARAMETER;
  }
  *signature = kFootageSignature;
  return A_Err_NONE;
}

A_Err AEGP_SetSolidFootageColor(AEGP_ItemH item, A_Boolean, AEGP_ColorVal* colour) {
  if (colour == nullptr) return A_Err_PARAMETER;
  AEHandle* h = AEHandle::Live(item);
  if (h == nullptr) return A_Err_PARAMETER;
  std::shared_ptr<project::AbstractAsset> asset;
  // Only asset handles and asset layers are examined. Any other kind leaves asset null, and the
  // cast below then fails.
  if (h->Kind() == kAEHandleAsset) {
    asset = static_cast<AssetHandle*>(h)->asset.lock();
  } else if (h->Kind() == kAEHandleLayer) {
    const auto layer = static_cast<LayerHandle*>(h)->layer.lock();
    if (!layer || layer->Kind() != project::LayerKindAsset) return A_Err_PARAMETER;
    asset = std::static_pointer_cast<project::AssetLayer>(layer)->LinkedAsset();
  }
  // Only solid assets take a colour; everything else answers A_Err_PARAMETER.
  auto solid = std::dynamic_pointer_cast<project::SolidAsset>(asset);
  if (!solid) return A_Err_PARAMETER;
  // The colour is set: answering success and keeping the old one misled plug-ins.
  solid->SetColor(project::KavoColor(static_cast<float>(colour->redF), static_cast<float>(colour->greenF),
                                     static_cast<float>(colour->blueF), static_cast<float>(colour->alphaF)));
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
