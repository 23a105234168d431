// The AEGP Stream suite: effect-parameter streams through the plug-in file's
// parameter checkout, layer streams over the layer's named properties in
// After Effects' coordinates, and mask-outline streams.
//
// A stream may outlive the call that made it: it keeps its file, its
// instance and strong references to its project objects, never the call's
// PFProg. Each use takes the PFProg of the call running now.
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/SuiteFillers.h"
#include "ae/params/StreamValueConversion.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/values/CustomProperty.h"

namespace kavo::pendrel {

using project::AbstractLayer;
using project::CompositionAsset;

namespace {

// Tags which StreamRef fields a stream uses. Effect streams use file, instance, parameterIndex and
// checkedOut. Layer streams use project, layer and layerStream. Mask streams add mask and
// maskStream.
enum StreamKind : int32_t { kEffectStream = 0, kLayerStream = 1, kMaskStream = 2 };

// One parameter checkout a value read made, with the value record it filled.
struct CheckedOut {
  // The parameter as CheckoutParam filled it, handed back to CheckinParam when the value is
  // disposed.
  PF_ParamDef def;
  // Address of the caller's value record. It is only compared by AEGP_DisposeStreamValue to find
  // which checkout to return, never read through.
  const void* value;
};

// The object behind each AEGP_StreamRefH. It is created with new by the three AEGP_GetNew*Stream
// functions, listed in Streams(), and deleted only by AEGP_DisposeStream. The shared pointers keep
// project, layer and mask alive for the stream's life, while file and instance are plain pointers
// the stream does not own.
struct StreamRef {
  int32_t kind = kEffectStream;
  AEPluginFile* file = nullptr;
  project::AbstractPluginInstance* instance = nullptr;
  std::shared_ptr<project::Project> project;
  // Stays -1 unless an effect stream sets it; it is passed to CheckoutParam and
  // GetPropertyNameFromIndex.
  int32_t parameterIndex = -1;
  // Checkouts not yet disposed, in the order they were made: each effect value read appends one
  // and each AEGP_DisposeStreamValue removes one.
  std::vector<CheckedOut> checkedOut;
  // The AEGP_LayerStream number; -1 on effect streams, which StreamPropertyName turns into an
  // empty name.
  int32_t layerStream = -1;
  std::shared_ptr<AbstractLayer> layer;
  // MaskValue and SetLayerValue write nothing for a mask stream; MaskValue fills a handle only
  // when this is the outline stream.
  int32_t maskStream = AEGP_MaskStream_OUTLINE;
  std::shared_ptr<project::Mask> mask;
};

// Streams not disposed yet: a pointer that is not one of them is refused
// without being read.
std::mutex& StreamsLock() {
  // Allocated once and never destroyed, so calls made while other statics are torn down at exit
  // still find a working lock.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Addresses of every registered StreamRef, guarded by StreamsLock; like the lock it is never
// destroyed.
std::set<const void*>& Streams() {
  static std::set<const void*>* streams = new std::set<const void*>;
  return *streams;
}

// The stream joins the live set before its pointer is handed out, so LiveStream accepts the handle
// from the first call on.
AEGP_StreamRefH Register(StreamRef* stream) {
  std::lock_guard<std::mutex> guard(StreamsLock());
  Streams().insert(stream);
  return reinterpret_cast<AEGP_StreamRefH>(stream);
}

// Only compares addresses against the live set, so a disposed or foreign handle yields null
// without its memory being touched.
StreamRef* LiveStream(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(StreamsLock());
  return Streams().count(pointer) != 0 ? static_cast<StreamRef*>(const_cast<void*>(pointer)) : nullptr;
}

// The running call's time in the checkout's time type, used when the plug-in supplies no time
// (older read and every effect write).
AETime ProgTime(const PFProg& prog) {
  AETime time;
  time.value = prog.timeValue;
  time.scale = prog.timeScale;
  return time;
}

// The running call's time in milliseconds, the unit the project's properties are keyed by.
int ProgMilliseconds(const PFProg& prog) {
  return static_cast<int>(CompTimeBase::ToMilliseconds(A_Time{prog.timeValue, prog.timeScale}));
}

// Prefers the plug-in manager of the running call and falls back to the instance's own manager;
// null when there is no instance or no manager.
std::shared_ptr<project::Project> ProjectOf(const PFProg& prog, project::AbstractPluginInstance* instance) {
  project::AbstractPluginManager* manager = prog.manager != nullptr ? prog.manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr && instance != nullptr) manager = instance->PluginManager();
  return manager != nullptr && instance != nullptr ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
}

// Looks the layer's parent composition ID up among the project's assets; null without a project or
// when the ID names no composition.
std::shared_ptr<CompositionAsset> ParentComposition(const std::shared_ptr<project::Project>& project,
                                                    const AbstractLayer& layer) {
  return project ? project::GetAssetByIDAs<CompositionAsset>(project->Assets(), layer.ParentCompositionID()) : nullptr;
}

// One value of a checked-out parameter into the value union.
void WriteParamValue(const PF_ParamDef& def, AEGP_StreamVal2& val, bool newer) {
  // Layer, float-slider and arbitrary-data values are written for both the older and the newer
  // value form.
  switch (def.param_type) {
    case PF_Param_LAYER:
      // The checkout keeps the layer's position in the second reserved word.
      val.layer_id = static_cast<AEGP_LayerIDVal>(reinterpret_cast<intptr_t>(def.u.ld.reserved1));
      return;
    case PF_Param_FLOAT_SLIDER:
      val.one_d = def.u.fs_d.value;
      return;
    case PF_Param_ARBITRARY_DATA:
      val.arbH = reinterpret_cast<AEGP_ArbBlockVal>(def.u.arb_d.value);
      return;
    default:
      break;
  }
  // The older form stops here, so for its other types the union keeps whatever bytes the caller's
  // record already held.
  if (!newer) return;
  switch (def.param_type) {
    case PF_Param_SLIDER:
      // Integer values are widened through float, e.g. a slider at 7 reads 7.0.
      val.one_d = static_cast<double>(static_cast<float>(def.u.sd.value));
      break;
    case PF_Param_CHECKBOX:
      val.one_d = static_cast<double>(static_cast<float>(def.u.bd.value));
      break;
    case PF_Param_POPUP:
      val.one_d = static_cast<double>(static_cast<float>(def.u.pd.value));
      break;
    case PF_Param_FIX_SLIDER:
      // Fixed values are 16.16: 98304 (0x18000) divided by 65536 gives 1.5; angles use the same
      // scale.
      val.one_d = def.u.fd.value / 65536.0;
      break;
    case PF_Param_ANGLE:
      val.one_d = def.u.ad.value / 65536.0;
      break;
    case PF_Param_COLOR:
      // 8-bit channels become 0..1 floats: 255 gives 1.0 and 128 about 0.502.
      val.color.alphaF = def.u.cd.value.alpha / 255.0f;
      val.color.redF = def.u.cd.value.red / 255.0f;
      val.color.greenF = def.u.cd.value.green / 255.0f;
      val.color.blueF = def.u.cd.value.blue / 255.0f;
      break;
    case PF_Param_POINT_3D:
      val.three_d.x = def.u.point3d_d.x_value;
      val.three_d.y = def.u.point3d_d.y_value;
      val.three_d.z = def.u.point3d_d.z_value;
      break;
    default:
      break;
  }
}

// Checks the stream's parameter out at `time` and keeps the record.
A_Err CheckoutEffectValue(StreamRef& s, PFProg& prog, const AETime& time, AEGP_StreamVal2& val, bool newer,
                          const void* record) {
  // Only streams holding both a file and an instance can be checked out, which means effect
  // streams, or layer and mask streams made from a handle with an owner.
  if (s.file == nullptr || s.instance == nullptr) return A_Err_GENERIC;
  PF_ParamDef def;
  // Zeroed so fields CheckoutParam leaves unset never carry stack garbage into the value or the
  // later checkin.
  std::memset(&def, 0, sizeof def);
  try {
    // A failing or throwing checkout becomes A_Err_PARAMETER, so no exception crosses into the
    // plug-in.
    if (s.file->CheckoutParam(prog, s.instance, s.parameterIndex, time, def, false) != PF_Err_NONE)
      return A_Err_PARAMETER;
  } catch (const std::exception&) {
    return A_Err_PARAMETER;
  }
  // The checkout stays recorded until AEGP_DisposeStreamValue checks it back in; `record` ties it
  // to the value record it filled.
  s.checkedOut.push_back(CheckedOut{def, record});
  WriteParamValue(def, val, newer);
  return A_Err_NONE;
}

// A mask stream's outline handle; 3 when the mask is gone.
A_Err MaskValue(StreamRef& s, PFProg* prog, const A_Time& time, AEGP_StreamVal2& val) {
  // Any other mask stream succeeds without touching val.
  if (s.maskStream != AEGP_MaskStream_OUTLINE) return A_Err_NONE;
  // Cleared first so that a refusal leaves a null handle instead of stale bytes.
  val.mask = nullptr;
  if (!s.mask || !s.layer) return A_Err_PARAMETER;
  // Outline handles come from the running call's handle manager, so a mask read outside a call
  // fails with A_Err_GENERIC.
  if (prog == nullptr || !prog->handleManager) return A_Err_GENERIC;
  val.mask = reinterpret_cast<AEGP_MaskOutlineValH>(
      static_cast<AEHandle*>(prog->handleManager->MaskOutlineHandleFor(s.project, s.layer, s.mask, time)));
  return A_Err_NONE;
}

// The layer stream's value, as AEGP_GetLayerStreamValue reads it.
A_Err LayerValue(const std::shared_ptr<project::Project>& project, const std::shared_ptr<AbstractLayer>& layer,
                 int32_t stream, const A_Time& time, bool tracker, AEGP_StreamVal2& val, AEGP_StreamType* type);

}  // namespace

// How many streams have been created and not yet disposed.
size_t LiveStreamCount() {
  std::lock_guard<std::mutex> guard(StreamsLock());
  return Streams().size();
}

// Maps AEGP_LayerStream numbers to project property names. Numbers 5 to 7, 12, 15, anything above
// 28 and negatives give an empty name, which callers treat as an unsupported stream. Depth of
// field and blur level are handled in LayerValue before this lookup.
std::string StreamPropertyName(int32_t stream) {
  switch (stream) {
    case 0:
      return "anchorPoint";
    case 1:
      return "position";
    case 2:
      return "scale";
    case 3:
      return "rotationZ";
    case 4:
      return "opacity";
    case 8:
      return "rotationX";
    case 9:
      return "rotationY";
    case 10:
      return "orientation";
    case 11:
      return "zoom";
    case 13:
      return "focusDistance";
    case 14:
      return "aperture";
    case 16:
      return "intensity";
    case 17:
      return "color";
    case 18:
      return "spotlightAngle";
    case 19:
      return "spotlightFeather";
    case 20:
      return "shadowOpacity";
    case 21:
      return "shadowDiffusion";
    case 22:
      return "receiveShadows";
    case 23:
      return "illuminated";
    case 24:
      return "matAmbient";
    case 25:
      return "matDiffuse";
    case 26:
      return "matSpecular";
    case 27:
      return "matShininess";
    case 28:
      return "castShadows";
    default:
      return std::string();
  }
}

// True only for the two names listed. Those plug-ins get a mirrored X axis and their own rotation
// rules in both directions of conversion.
bool UsesTrackerConvention(const project::AbstractPluginInstance* instance) {
  const auto plugin = instance != nullptr ? instance->Plugin() : nullptr;
  if (!plugin) return false;
  const std::string& name = plugin->ReverseDomainName();
  return name == "com.TheFoundry.CameraTracker" || name == "CameraTracker 806";
}

// The inverse of LayerValue: turns an AE-coordinate value into a project value. Example: a
// top-level layer in a 1920x1080 composition, no tracker, AE position (960, 540, 0): px = 960 -
// 960 = 0 and py = -540 + 540 = 0, giving project (0, 0, 0). Streams without a conversion, such as
// color, give nullopt.
std::optional<project::PropertyValue> ValueFromAEStream(int32_t stream, double x, double y, double z,
                                                        const CompositionAsset* composition, const AbstractLayer& layer,
                                                        bool tracker) {
  // Without a composition the half-size offset below is zero.
  const double w = composition != nullptr ? composition->Width() : 0;
  const double h = composition != nullptr ? composition->Height() : 0;
  const bool camera = layer.Kind() == project::LayerKindCamera;
  switch (stream) {
    case AEGP_LayerStream_ANCHORPOINT:
      return project::PropertyValue(
          project::Point3D(static_cast<float>(tracker ? -x : x), static_cast<float>(-y), static_cast<float>(-z)));
    case AEGP_LayerStream_POSITION: {
      double px = tracker ? -x : x, py = -y;
      // Only top-level layers are shifted by half the composition; a parented position is left
      // relative to its parent.
      if (!layer.HasParentLayer()) {
        // With mirrored x the offset's sign flips too: tracker, width 1920, AE x = 960 gives px =
        // -960 + 960 = 0.
        px -= w * 0.5 * (tracker ? -1 : 1);
        py += h * 0.5;
      }
      return project::PropertyValue(
          project::Point3D(static_cast<float>(px), static_cast<float>(py), static_cast<float>(-z)));
    }
    case AEGP_LayerStream_SCALE:
      return project::PropertyValue(
          project::Scale3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    // A camera with a tracker, or a parented non-camera layer with a tracker, gets 180 - x. A
    // top-level non-camera layer with a tracker gets -x. Every other case passes x through.
    // Example: tracker, top-level solid, 30 becomes -30.
    case AEGP_LayerStream_ROTATION: {
      double r = x;
      if (camera) {
        // 180 - x is its own inverse, so the same formula serves the read in LayerValue and this
        // write.
        r = tracker ? 180 - x : x;
      } else if (tracker) {
        r = layer.HasParentLayer() ? 180 - x : -x;
      }
      return project::PropertyValue(static_cast<float>(r));
    }
    // These scalar streams need no axis change and pass through as they are.
    case AEGP_LayerStream_OPACITY:
    case AEGP_LayerStream_ZOOM:
    case AEGP_LayerStream_FOCUS_DISTANCE:
    case AEGP_LayerStream_APERTURE:
    case AEGP_LayerStream_INTENSITY:
      return project::PropertyValue(static_cast<float>(x));
    case AEGP_LayerStream_ROTATE_X:
      // X rotation is negated whether or not a tracker is involved.
      return project::PropertyValue(static_cast<float>(-x));
    case AEGP_LayerStream_ROTATE_Y:
      // Y rotation is negated only under the tracker convention.
      return project::PropertyValue(static_cast<float>(tracker ? -x : x));
    case AEGP_LayerStream_ORIENTATION:
      return project::PropertyValue(
          project::Orientation3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    default:
      return std::nullopt;
  }
}

namespace {

// Reads the property at the given time and converts it to AE coordinates, the reverse of
// ValueFromAEStream. A null layer is allowed: depth of field then reads 1000, blur reads 0 and
// anchor point reads the origin. Light-only streams succeed without writing, and every other
// stream is refused.
A_Err LayerValue(const std::shared_ptr<project::Project>& project, const std::shared_ptr<AbstractLayer>& layer,
                 int32_t stream, const A_Time& time, bool tracker, AEGP_StreamVal2& val, AEGP_StreamType* type) {
  // The time is cut to whole milliseconds; property reads are keyed by int ms.
  const int ms = static_cast<int>(CompTimeBase::ToMilliseconds(time));
  // `type` is optional; the stream-value reads pass null.
  auto setType = [type](AEGP_StreamType t) {
    if (type != nullptr) *type = t;
  };
  const int kind = layer ? layer->Kind() : -1;
  const bool camera = kind == project::LayerKindCamera;
  const bool light = kind == project::LayerKindLight;
  const auto composition = layer ? ParentComposition(project, *layer) : nullptr;
  // A camera reads its focal length at this time for the composition's width, and an unknown
  // composition gives width 0. Any other layer kind is refused.
  if (stream == AEGP_LayerStream_DEPTH_OF_FIELD) {
    if (!layer) {
      val.one_d = 1000;
    } else if (camera) {
      const int width = composition ? composition->Width() : 0;
      val.one_d = static_cast<const project::CameraLayer&>(*layer).CalculateFocalLength(ms, width);
    } else {
      return A_Err_PARAMETER;
    }
    setType(AEGP_StreamType_OneD);
    return A_Err_NONE;
  }
  // Always reads 0 and is refused for every layer that is not a camera.
  if (stream == AEGP_LayerStream_BLUR_LEVEL) {
    if (layer && !camera) return A_Err_PARAMETER;
    val.one_d = 0;
    setType(AEGP_StreamType_OneD);
    return A_Err_NONE;
  }
  const std::string name = StreamPropertyName(stream);
  if (name.empty()) return A_Err_PARAMETER;
  // By StreamPropertyName these are color, spotlight angle and feather, shadow opacity and
  // diffusion, and cast shadows; they are read only from light layers.
  const bool lightOnly = (stream >= 17 && stream <= 21) || stream == 28;
  // Without a layer they report success yet write neither val nor type.
  if (lightOnly && !layer) return A_Err_NONE;
  if (lightOnly && !light) return A_Err_PARAMETER;
  if (!layer && stream != AEGP_LayerStream_ANCHORPOINT) return A_Err_PARAMETER;
  try {
    switch (stream) {
      case AEGP_LayerStream_ANCHORPOINT: {
        project::Point3D p(0, 0, 0);
        // Camera and light anchor points read as the origin; other layers read the property, which
        // is then negated like a position.
        if (layer && !camera && !light) p = project::ValueAtTimeAs<project::Point3D>(*layer->Properties(), name, ms);
        val.three_d = AEGP_ThreeDVal{tracker ? -p.x : p.x, -p.y, -p.z};
        setType(AEGP_StreamType_ThreeD);
        break;
      }
      case AEGP_LayerStream_POSITION: {
        const auto p = project::ValueAtTimeAs<project::Point3D>(*layer->Properties(), name, ms);
        // Example: top-level, no tracker, 1920x1080, project (0, 0, 10): px = 960 and py = -540,
        // giving AE (960, 540, -10).
        double px = p.x, py = p.y;
        if (!layer->HasParentLayer()) {
          const double w = composition ? composition->Width() : 0, h = composition ? composition->Height() : 0;
          px += w * 0.5 * (tracker ? -1 : 1);
          py -= h * 0.5;
        }
        val.three_d = AEGP_ThreeDVal{tracker ? -px : px, -py, -static_cast<double>(p.z)};
        setType(AEGP_StreamType_ThreeD);
        break;
      }
      case AEGP_LayerStream_SCALE: {
        const auto s = project::ValueAtTimeAs<project::Scale3D>(*layer->Properties(), name, ms);
        val.three_d = AEGP_ThreeDVal{s.x, s.y, s.z};
        setType(AEGP_StreamType_ThreeD);
        break;
      }
      case AEGP_LayerStream_ROTATION: {
        const double f = project::ValueAtTimeAs<float>(*layer->Properties(), name, ms);
        double r = f;
        if (camera) {
          r = tracker ? 180 - f : f;
        } else if (tracker) {
          r = layer->HasParentLayer() ? 180 - f : -f;
        }
        val.one_d = r;
        setType(AEGP_StreamType_OneD);
        break;
      }
      case AEGP_LayerStream_ROTATE_X:
        val.one_d = -static_cast<double>(project::ValueAtTimeAs<float>(*layer->Properties(), name, ms));
        setType(AEGP_StreamType_OneD);
        break;
      case AEGP_LayerStream_ROTATE_Y: {
        const double f = project::ValueAtTimeAs<float>(*layer->Properties(), name, ms);
        val.one_d = tracker ? -f : f;
        setType(AEGP_StreamType_OneD);
        break;
      }
      case AEGP_LayerStream_ORIENTATION: {
        const auto o = project::ValueAtTimeAs<project::Orientation3D>(*layer->Properties(), name, ms);
        val.three_d = AEGP_ThreeDVal{o.x, o.y, o.z};
        setType(AEGP_StreamType_ThreeD);
        break;
      }
      case AEGP_LayerStream_COLOR: {
        // The color is read in linear space when the project uses linear color; the channels are
        // then taken with the argument false.
        const bool linear = project && project->Settings().UseLinearColor();
        const auto c = project::ValueAtTimeAs<project::KavoColor>(*layer->Properties(), name, linear, ms);
        // AEGP_ColorVal's field order is alpha, red, green, blue.
        val.color = AEGP_ColorVal{c.A(), c.R(false), c.G(false), c.B(false)};
        setType(AEGP_StreamType_COLOR);
        break;
      }
      case AEGP_LayerStream_CASTS_SHADOWS:
        // The boolean becomes 1.0 or 0.0.
        val.one_d = project::ValueAtTimeAs<bool>(*layer->Properties(), name, ms) ? 1.0 : 0.0;
        setType(AEGP_StreamType_OneD);
        break;
      // By StreamPropertyName these are receiveShadows through matShininess. They succeed without
      // writing val or type.
      case 22:
      case 23:
      case 24:
      case 25:
      case 26:
      case 27:
        break;
      default:
        // The remaining named streams read as one float: opacity, zoom, focus distance, aperture,
        // intensity, spotlight angle and feather, and shadow opacity and diffusion.
        val.one_d = project::ValueAtTimeAs<float>(*layer->Properties(), name, ms);
        setType(AEGP_StreamType_OneD);
        break;
    }
  } catch (const std::exception&) {
    // A layer without the property, or with one of another type.
    return A_Err_PARAMETER;
  }
  return A_Err_NONE;
}

// The project value of an effect parameter of `def`'s type from a stream value.
std::optional<project::PropertyValue> EffectValue(StreamRef& s, PFProg& prog, const PF_ParamDef& def,
                                                  const AEGP_StreamVal2& val, bool older, A_Err& refusal) {
  // The refusal returned with nullopt; only an out-of-range layer position changes it.
  refusal = A_Err_GENERIC;
  switch (def.param_type) {
    case PF_Param_LAYER: {
      // Layer values are taken only from the older form; a newer-form layer write yields nullopt
      // and so A_Err_GENERIC.
      if (!older) return std::nullopt;
      const auto* effect = dynamic_cast<const project::EffectInstance*>(s.instance);
      const auto p = ProjectOf(prog, s.instance);
      const auto composition =
          p && effect ? project::GetAssetByIDAs<CompositionAsset>(p->Assets(), effect->ParentTimelineID()) : nullptr;
      // layer_id is read as a 1-based position in the effect's composition's layer list. Example:
      // 3 in a list of 5 gives the third layer's ID, while 6 gives A_Err_PARAMETER.
      const A_long position = static_cast<A_long>(val.layer_id);
      // Position 0 or below stores an empty ID, meaning no layer.
      if (position < 1) return project::PropertyValue(zytl::ZyID());
      const auto layers = composition ? composition->Layers() : std::vector<std::shared_ptr<AbstractLayer>>{};
      if (static_cast<size_t>(position) > layers.size()) {
        refusal = A_Err_PARAMETER;
        return std::nullopt;
      }
      return project::PropertyValue(layers[static_cast<size_t>(position) - 1]->ID());
    }
    case PF_Param_ARBITRARY_DATA: {
      // Copies the checked-out definition and swaps in the plug-in's handle, so the file builds
      // its custom-property copy from the plug-in's data.
      PF_ArbitraryDef arb = def.u.arb_d;
      arb.value = reinterpret_cast<PF_Handle>(val.arbH);
      return project::PropertyValue(s.file->CreateCustomPropertyCopyFromValue(arb));
    }
    case PF_Param_POINT_3D:
      return project::PropertyValue(project::Point3D(
          static_cast<float>(val.three_d.x), static_cast<float>(val.three_d.y), static_cast<float>(val.three_d.z)));
    default:
      // Every other parameter type goes through PlainStreamValue.
      return PlainStreamValue(def.param_type, val);
  }
}

// Checks the parameter out at the call's time only to learn its type and build the value, checks
// it back in, and then writes. With an active edit route the write goes through the application's
// callbacks; otherwise it goes straight into the instance's properties.
A_Err SetEffectValue(StreamRef& s, const AEGP_StreamVal2& val, bool older) {
  // The running call's PFProg, never one kept in the stream, supplies time, manager and route.
  PFProg* prog = CurrentCallProg();
  if (prog == nullptr || s.file == nullptr || s.instance == nullptr) return A_Err_GENERIC;
  const std::string name = s.file->GetPropertyNameFromIndex(s.parameterIndex);
  const int ms = ProgMilliseconds(*prog);
  const EditRoute route = EditRoute::Of(prog);
  if (route.callbacks == nullptr) return A_Err_GENERIC;
  // Another change is being made: this one would be taken for part of it.
  const int reason = prog->manager != nullptr ? prog->manager->PropertyChangeReason() : 0;
  // Writes are refused while the manager reports any change reason other than 0 or 3.
  if (reason != 0 && reason != 3) return A_Err_GENERIC;
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  std::optional<project::PropertyValue> value;
  A_Err refusal = A_Err_GENERIC;
  try {
    if (s.file->CheckoutParam(*prog, s.instance, s.parameterIndex, ProgTime(*prog), def, false) != PF_Err_NONE)
      return A_Err_PARAMETER;
    value = EffectValue(s, *prog, def, val, older, refusal);
    s.file->CheckinParam(*prog, s.instance, def);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  if (!value) return refusal;
  // On the route the application stores the value with the flags false and true, and the change is
  // then reported with reason 3.
  if (route.active) {
    try {
      route.callbacks->SetPropertyValue(s.instance, s.instance->ID(), name, ms, *value, false, true);
    } catch (const std::exception&) {
      return A_Err_GENERIC;
    }
    s.instance->PropertyChanged(name, 3);
    return A_Err_NONE;
  }
  try {
    project::PropertyManager& properties = *s.instance->Properties();
    // A static property loses any keyframes and takes the value. An animated one gets its keyframe
    // at this millisecond updated, or a new one added.
    if (properties.IsStatic(name)) {
      if (const auto keys = properties.KeyFrames(name)) keys->Clear();
      properties.SetStaticValue(name, *value);
    } else if (const auto keys = properties.KeyFrames(name)) {
      if (const auto key = keys->Get(ms)) {
        key->SetValue(*value);
      } else {
        keys->Set(ms, *value);
      }
    }
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  // Reports the change with the reason read before the write, 0 or 3.
  s.instance->PropertyChanged(name, reason);
  return A_Err_NONE;
}

A_Err SetLayerValue(StreamRef& s, const AEGP_StreamVal2& val) {
  // Mask streams accept writes and ignore them.
  if (s.kind == kMaskStream) return A_Err_NONE;
  const std::shared_ptr<AbstractLayer>& layer = s.layer;
  // Depth of field on a camera counts any non-zero value or NaN as on; when that equals the
  // camera's current state the write ends with success.
  if (s.layerStream == AEGP_LayerStream_DEPTH_OF_FIELD && layer && layer->Kind() == project::LayerKindCamera) {
    const bool on = val.one_d != 0.0 || std::isnan(val.one_d);
    if (on == static_cast<const project::CameraLayer&>(*layer).HasDepthOfField()) return A_Err_NONE;
  }
  const std::string name = StreamPropertyName(s.layerStream);
  if (name.empty()) return A_Err_GENERIC;
  PFProg* prog = CurrentCallProg();
  const EditRoute route = EditRoute::Of(prog);
  // Without a layer or an active edit route the value is dropped and success is still returned.
  if (!layer || !route.active || route.callbacks == nullptr) return A_Err_NONE;
  // The tracker convention and the project follow the route's instance, not the instance stored in
  // the stream.
  const bool tracker = UsesTrackerConvention(route.instance);
  const auto composition = ParentComposition(ProjectOf(*prog, route.instance), *layer);
  // All three components are passed; scalar streams use only x.
  const auto value =
      ValueFromAEStream(s.layerStream, val.three_d.x, val.three_d.y, val.three_d.z, composition.get(), *layer, tracker);
  // Streams without a conversion would hand the application an empty value.
  if (!value) return A_Err_GENERIC;
  try {
    route.callbacks->SetPropertyValue(route.instance, layer->ID(), name, ProgMilliseconds(*prog), *value, false, true);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

}  // namespace

// Turns the handle's weak references into strong ones, so the stream keeps project and layer
// alive. File and instance come from the handle's owning call when it has one. A layer already
// gone leaves `layer` null, and reads then follow LayerValue's no-layer rules.
A_Err AEGP_GetNewLayerStream(AEGP_PluginID, AEGP_LayerH layer, AEGP_LayerStream stream, AEGP_StreamRefH* out) {
  if (out == nullptr) return A_Err_PARAMETER;
  AEHandle* handle = AEHandle::Live(layer);
  if (handle == nullptr || handle->Kind() != kAEHandleLayer) return A_Err_PARAMETER;
  auto* s = new StreamRef;
  s->kind = kLayerStream;
  s->project = handle->project.lock();
  s->layer = static_cast<LayerHandle*>(handle)->layer.lock();
  s->layerStream = stream;
  if (handle->owner != nullptr) {
    s->file = handle->owner->file;
    s->instance = handle->owner->instance;
  }
  *out = Register(s);
  return A_Err_NONE;
}

// The index is not checked here; a bad one fails later at checkout.
A_Err AEGP_GetNewEffectStreamByIndex(AEGP_PluginID, PF_ProgPtr effect, PF_ParamIndex index, AEGP_StreamRefH* out) {
  PFProg* prog = PFProg::From(effect);
  if (out == nullptr || prog == nullptr) return A_Err_PARAMETER;
  auto* s = new StreamRef;
  s->kind = kEffectStream;
  s->file = prog->file;
  s->instance = prog->instance;
  s->parameterIndex = index;
  *out = Register(s);
  return A_Err_NONE;
}

// Like the layer stream, but also holds the mask; a mask or layer already gone makes outline reads
// return A_Err_PARAMETER.
A_Err AEGP_GetNewMaskStream(AEGP_PluginID, AEGP_MaskRefH mask, AEGP_MaskStream stream, AEGP_StreamRefH* out) {
  if (out == nullptr) return A_Err_PARAMETER;
  AEHandle* handle = AEHandle::Live(mask);
  if (handle == nullptr || handle->Kind() != kAEHandleMask) return A_Err_PARAMETER;
  auto* m = static_cast<MaskHandle*>(handle);
  auto* s = new StreamRef;
  s->kind = kMaskStream;
  s->project = handle->project.lock();
  s->layer = m->layer.lock();
  s->mask = m->mask.lock();
  s->maskStream = stream;
  if (handle->owner != nullptr) {
    s->file = handle->owner->file;
    s->instance = handle->owner->instance;
  }
  *out = Register(s);
  return A_Err_NONE;
}

// Null is accepted as nothing to do, while an unknown or already disposed handle is refused. The
// stream leaves the live set before delete, so LiveStream can no longer hand it out.
A_Err AEGP_DisposeStream(AEGP_StreamRefH stream) {
  if (stream == nullptr) return A_Err_NONE;
  StreamRef* s = LiveStream(stream);
  if (s == nullptr) return A_Err_PARAMETER;
  {
    std::lock_guard<std::mutex> guard(StreamsLock());
    Streams().erase(s);
  }
  delete s;
  return A_Err_NONE;
}

A_Err AEGP_GetStreamName(AEGP_StreamRefH, A_Boolean, A_char* name) {
  if (name == nullptr) return A_Err_PARAMETER;
  // Every stream reports the same name; 11 bytes cover its 10 characters and the terminator.
  std::memcpy(name, "StreamName", 11);
  return A_Err_NONE;
}

// Every stream reports that it does not vary over time.
A_Err AEGP_IsStreamTimevarying(AEGP_StreamRefH, A_Boolean* timeVarying) {
  if (timeVarying == nullptr) return A_Err_PARAMETER;
  *timeVarying = 0;
  return A_Err_NONE;
}

// The newer read: effect streams check out at the given time, layer streams read through
// LayerValue, and mask streams fill an outline handle.
A_Err AEGP_GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode, const A_Time* time, A_Boolean,
                             AEGP_StreamValue2* value) {
  StreamRef* s = LiveStream(stream);
  if (s == nullptr || value == nullptr || time == nullptr) return A_Err_PARAMETER;
  PFProg* prog = CurrentCallProg();
  switch (s->kind) {
    case kEffectStream: {
      if (prog == nullptr) return A_Err_GENERIC;
      AETime at;
      at.value = time->value;
      at.scale = time->scale;
      AEGP_StreamVal2 val;
      std::memset(&val, 0, sizeof val);
      // The value record's address becomes the checkout's record, which AEGP_DisposeStreamValue
      // matches later.
      const A_Err err = CheckoutEffectValue(*s, *prog, at, val, true, value);
      if (err != A_Err_NONE) return err;
      // For effect streams the record is written only after a successful checkout, so a failed
      // read leaves it untouched.
      value->streamH = stream;
      value->val = val;
      return A_Err_NONE;
    }
    case kLayerStream:
      // Filled as the older form and the layer read fill it: a record left
      // unwritten would look like a value to the plug-in.
      value->streamH = stream;
      return LayerValue(s->project, s->layer, s->layerStream, *time,
                        UsesTrackerConvention(prog != nullptr ? prog->instance : nullptr), value->val, nullptr);
    default:
      value->streamH = stream;
      return MaskValue(*s, prog, *time, value->val);
  }
}

// The older read: effect streams check out at the call's time and ignore `time`, mask streams use
// `time`, and layer streams leave the value as passed in.
A_Err AEGP_GetNewStreamValueOld(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode, const A_Time* time, A_Boolean,
                                AEGP_StreamValue* value) {
  StreamRef* s = LiveStream(stream);
  if (s == nullptr || value == nullptr || time == nullptr) return A_Err_PARAMETER;
  value->streamH = stream;
  PFProg* prog = CurrentCallProg();
  // Both unions have one layout: the value is read as the newer one and
  // its bytes copied over, as the two types may not alias.
  static_assert(sizeof(AEGP_StreamVal2) == sizeof value->val, "one layout");
  AEGP_StreamVal2 val;
  // Starts from the caller's bytes, so fields the older form does not write keep their contents.
  std::memcpy(&val, &value->val, sizeof val);
  A_Err err = A_Err_NONE;
  if (s->kind == kEffectStream) {
    if (prog == nullptr) return A_Err_GENERIC;
    err = CheckoutEffectValue(*s, *prog, ProgTime(*prog), val, false, value);
  } else if (s->kind == kMaskStream) {
    err = MaskValue(*s, prog, *time, val);
  }
  std::memcpy(&value->val, &val, sizeof val);
  return err;
}

// Only effect streams hold checkouts; disposing a layer or mask value succeeds without doing
// anything.
A_Err AEGP_DisposeStreamValue(AEGP_StreamValue2* value) {
  if (value == nullptr) return A_Err_PARAMETER;
  StreamRef* s = LiveStream(value->streamH);
  if (s == nullptr) return A_Err_PARAMETER;
  if (s->kind != kEffectStream) return A_Err_NONE;
  if (s->checkedOut.empty()) return A_Err_PARAMETER;
  // The record this value was read into; a copy of the value gives the
  // last record back, as plug-ins dispose in reverse order.
  auto it = s->checkedOut.end() - 1;
  for (auto at = s->checkedOut.begin(); at != s->checkedOut.end(); ++at)
    if (at->value == value) it = at;
  const PF_ParamDef def = it->def;
  s->checkedOut.erase(it);
  PFProg* prog = CurrentCallProg();
  // Without a running call or a file the checkout is dropped without checkin and success is
  // returned.
  if (prog == nullptr || s->file == nullptr) return A_Err_NONE;
  try {
    s->file->CheckinParam(*prog, s->instance, def);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

// The older write handles effect streams only, with layer parameters allowed; other kinds accept
// the write and ignore it.
A_Err AEGP_SetStreamValueOld(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue* value) {
  StreamRef* s = LiveStream(stream);
  if (s == nullptr || value == nullptr) return A_Err_PARAMETER;
  if (s->kind != kEffectStream) return A_Err_NONE;
  AEGP_StreamVal2 val;
  static_assert(sizeof val == sizeof value->val, "one layout");
  std::memcpy(&val, &value->val, sizeof val);
  return SetEffectValue(*s, val, true);
}

// Layer and mask streams go to SetLayerValue; effect streams refuse layer parameters in this form.
A_Err AEGP_SetStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
  StreamRef* s = LiveStream(stream);
  if (s == nullptr || value == nullptr) return A_Err_PARAMETER;
  if (s->kind != kEffectStream) return SetLayerValue(*s, value->val);
  return SetEffectValue(*s, value->val, false);
}

// A null layer handle is allowed and reads by LayerValue's no-layer rules without a project. A
// live handle whose layer is gone is refused. The handle's owning call, when present, decides the
// tracker convention ahead of the running call.
A_Err AEGP_GetLayerStreamValue(AEGP_LayerH layer, AEGP_LayerStream stream, AEGP_LTimeMode, const A_Time* time,
                               A_Boolean, AEGP_StreamVal2* value, AEGP_StreamType* type) {
  if (value == nullptr || time == nullptr) return A_Err_PARAMETER;
  std::shared_ptr<project::Project> project;
  std::shared_ptr<AbstractLayer> l;
  const PFProg* owner = nullptr;
  if (layer != nullptr) {
    AEHandle* handle = AEHandle::Live(layer);
    if (handle == nullptr || handle->Kind() != kAEHandleLayer) return A_Err_PARAMETER;
    project = handle->project.lock();
    l = static_cast<LayerHandle*>(handle)->layer.lock();
    if (!l) return A_Err_PARAMETER;
    owner = handle->owner;
  }
  const PFProg* prog = owner != nullptr ? owner : CurrentCallProg();
  const bool tracker = prog != nullptr && UsesTrackerConvention(prog->instance);
  return LayerValue(project, l, stream, *time, tracker, *value, type);
}

// Copies a live stream's fields for use elsewhere; false for a dead handle or a null target.
bool StreamTargetOf(AEGP_StreamRefH stream, StreamTarget* target) {
  const StreamRef* s = LiveStream(stream);
  if (s == nullptr || target == nullptr) return false;
  target->kind = s->kind;
  target->file = s->file;
  target->instance = s->instance;
  target->project = s->project;
  target->parameterIndex = s->parameterIndex;
  target->layerStream = s->layerStream;
  target->layer = s->layer;
  target->maskStream = s->maskStream;
  target->mask = s->mask;
  return true;
}

}  // namespace kavo::pendrel
