// One frame of an effect instance through smart pre-render and smart
// render: the time base, the input record, the layer checkouts, the worlds
// the plug-in reads and writes, and the output texture written back.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "ae/host/AEManagerServices.h"
#include "ae/host/HostGLState.h"
#include "ae/host/LayerCheckouts.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "ae/plugin/InstanceTimeBase.h"
#include "ae/host/SourceCopy.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/TextureWorlds.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/RenderResolution.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/RendererReservations.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoConstants.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {
namespace {

// One read, plus up to 20 more after an error.
constexpr int kMaxGLErrorReads = 21;

// Saturates to the int32 range instead of wrapping.
int32_t Clamp32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// 1 / round(1 / scale) as a ratio; the scale is finite and positive.
PF_RationalScale Downsample(float scale) {
  // Examples: scale 0.5 gives 1/2 and 0.4 gives 2.5, rounded to 1/3. Scale 2 gives round(0.5) = 1,
  // so 1/1, while scale 3 rounds to 0 and falls back to 1/1.
  const double den = std::round(1.0 / static_cast<double>(scale));
  // The negated test also turns a NaN quotient into 1/1.
  if (!(den >= 1.0)) return PF_RationalScale{1, 1};
  if (den > static_cast<double>(std::numeric_limits<int32_t>::max()))
    return PF_RationalScale{1, static_cast<A_u_long>(std::numeric_limits<int32_t>::max())};
  return PF_RationalScale{1, static_cast<A_u_long>(den)};
}

// Rejects NaN, infinities, zero and negative scales.
bool UsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

// Reads glGetError once and, after an error, until none is left (at most
// 21 reads): what the plug-in left must not reach the renderer.
void DrainGLErrors() {
  for (int i = 0; i < kMaxGLErrorReads; ++i)
    if (glGetError() == GL_NO_ERROR) return;
}

// Attaches the output texture to colour attachment 0 of whatever framebuffer is bound (none when 0
// is bound), then leaves unit 0 with 2D texturing on and the source bound, or 0 without a source.
void AttachOutputBindSource(const tagKavoRenderContext2D& rc) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (bound != 0 && rc.output != nullptr)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rc.output->name, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, rc.source != nullptr ? rc.source->name : 0);
}

// The GL context current when the render began, current again after each
// stretch of plug-in code; never throws.
class SavedContext {
 public:
  // Captures the context current at construction, which in Render is before any plug-in call.
  SavedContext() : context_(OFX::OpenGLContext::Current()) {}
  void Restore() noexcept {
    try {
      // Switches only when a context was captured, has a handle and is not already current; any
      // exception is swallowed, hence noexcept.
      if (context_ && context_->Context() != nullptr && kavo::platform::CurrentGLContextHandle() != context_->Context())
        context_->MakeCurrent();
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<OFX::OpenGLContext> context_;
};

void LogFailure(const std::string& matchName, const char* command, PF_Err err) {
  // Written to stdout and flushed at once, so the line is not held in a buffer.
  std::fprintf(stdout, "Plugin error: %s: %s answered %d\n", matchName.c_str(), command, static_cast<int>(err));
  std::fflush(stdout);
}

}  // namespace

int AEPluginFile::BitsPerChannelForFormat(int internalFormat) {
  // Any format other than these three counts as 32 bits.
  if (internalFormat == GL_RGBA || internalFormat == GL_RGBA8) return 8;
  if (internalFormat == GL_RGBA16F) return 16;
  return 32;
}

int AEPluginFile::DeclaredBitsPerChannel(uint32_t outFlags, uint32_t outFlags2) {
  // Without DEEP_COLOR_AWARE the effect is 8-bit; with it, FLOAT_COLOR_AWARE in the second flag
  // word gives 32, else 16.
  if ((outFlags & PF_OutFlag_DEEP_COLOR_AWARE) == 0) return 8;
  return (outFlags2 & PF_OutFlag2_FLOAT_COLOR_AWARE) != 0 ? 32 : 16;
}

int AEPluginFile::Render(project::AbstractPluginInstance* instance, tagKavoRenderContext2D* rc, int /*frame*/,
                         bool inRender, lumo::lib::Renderer* renderer, const LayerChain& /*layers*/,
                         RendererReservations* reservations) {
  // Source and output textures are both required; they are dereferenced below without further
  // checks.
  if (instance == nullptr || rc == nullptr || rc->source == nullptr || rc->output == nullptr)
    return KAVO_ERR_INVALID_REQUEST;
  zytl::gl::GLCheckRuntimeErrors();
  // A zero scale would divide by zero below, a tiny one overflow.
  if (!UsableScale(rc->renderScaleX) || !UsableScale(rc->renderScaleY)) return KAVO_ERR_INVALID_REQUEST;
  const InstanceTimeBase timeBase = TimeBaseOf(d_->manager, instance);
  // An effect without smart render support gets success here, with no call and the output
  // untouched.
  if ((d_->gl2 & PF_OutFlag2_SUPPORTS_SMART_RENDER) == 0) return KAVO_SUCCESS;
  EnsurePluginSetup();
  // A refused file still fills the output: the source is copied over when a render helper exists.
  if (d_->refused.load()) {
    // Said once when found; the frame shows its source, and no call is made.
    if (const auto helper = OFX::OpenGLContextManager::Instance()->RenderHelper())
      CopySourceToOutput(*helper, *rc->source, *rc->output);
    AttachOutputBindSource(*rc);
    return KAVO_ERR_DRAW_FAILED;
  }

  const int32_t step = timeBase.step;
  const int64_t scale = timeBase.scale;
  // An effect gets no deeper worlds than it declares: an 8-bit one reads
  // every world as PF_Pixel. The conversion between texture and world
  // bridges the two depths.
  const int32_t bits = std::min(BitsPerChannelForFormat(rc->output->internalFormat),
                                DeclaredBitsPerChannel(d_->glo, d_->gl2));
  const int32_t width = rc->width;
  const int32_t height = rc->height;

  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  in.quality = PF_Quality_HI;
  // The render time rounded to a frame, in integer steps.
  in.current_time = timeBase.CurrentTime(rc->time);
  in.time_step = step;
  in.local_time_step = step;
  // The sequence length in ticks, saturated to 32 bits.
  in.total_time = Clamp32(static_cast<int64_t>(step) * rc->length);
  in.time_scale = static_cast<A_u_long>(Clamp32(scale));
  in.field = PF_Field_FRAME;
  in.width = width;
  in.height = height;
  // The whole frame is asked for; the same rectangle goes out as the pre-render request below.
  in.extent_hint = PF_Rect{0, 0, width, height};
  in.downsample_x = Downsample(rc->renderScaleX);
  in.downsample_y = Downsample(rc->renderScaleY);
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  d_->HandGlobal(in, out);
  in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
  out.sequence_data = in.sequence_data;

  // Entry 0 is the output world. Entries pushed after it are the layers the plug-in checks out
  // during pre-render, and all of them live until the clear below.
  LayerCheckouts checkouts;
  PFProg prog(PF_Cmd_SMART_PRE_RENDER, d_->manager, this, instance);
  in.effect_ref = prog.Ref();
  prog.timeValue = in.current_time;
  prog.timeScale = in.time_scale;
  prog.timeStep = step;
  prog.renderContext = rc;
  prog.inRender = inRender;
  prog.bitsPerChannel = bits;
  prog.renderer = renderer;
  prog.smartRenderCheckouts = &checkouts;
  prog.reservations = reservations;
  prog.renderHelper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  SavedContext context;
  // Made once for writing the output back; each pixel checkout makes its own from the same record.
  const WorldConversion conversion = ConversionFor(prog);

  LayerCheckout output;
  // Index and ID -1 with fetched set, so CheckoutLayerPixels never replaces the output world; it
  // must stay at position 0, where CheckoutOutput and the write-back read it.
  output.index = -1;
  output.checkoutID = -1;
  output.world = MakeOwnedWorld(bits, rc->output->contentWidth, rc->output->contentHeight, rc->output->contentWidth,
                                rc->output->contentHeight, true);
  output.fetched = true;
  checkouts.entries.push_back(output);

  PF_PreRenderInput preInput;
  std::memset(&preInput, 0, sizeof preInput);
  preInput.output_request.rect = PF_LRect{0, 0, width, height};
  preInput.output_request.field = PF_Field_FRAME;
  preInput.output_request.channel_mask = PF_ChannelMask_ARGB;
  preInput.bitdepth = static_cast<A_short>(bits);
  PF_PreRenderOutput preOutput;
  std::memset(&preOutput, 0, sizeof preOutput);
  preOutput.max_result_rect = PF_LRect{-1, -1, -1, -1};
  // CheckoutLayer records each request; GuidMixIn accepts and ignores what it is given.
  PF_PreRenderCallbacks preCallbacks{&AEPluginFile::CheckoutLayer, &AEPluginFile::GuidMixIn};
  PF_PreRenderExtra preExtra{&preInput, &preOutput, &preCallbacks};

  PF_Err preErr = PF_Err_NONE;
  {
    HostGLState state;
    preErr = CallEntryPoint(PF_Cmd_SMART_PRE_RENDER, &in, &out, nullptr, nullptr, &preExtra);
    // Restored inside the block, so HostGLState's destructor runs with the render's context
    // current again.
    context.Restore();
  }
  // Errors are drained after each plug-in call, even when it failed.
  DrainGLErrors();
  if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  // Deleted on every way out, once the plug-in is done with it.
  struct PreRenderData {
    PF_PreRenderOutput& output;
    // Runs when Render returns, after smart render has read pre_render_data; nothing is deleted
    // when the plug-in set no delete function.
    ~PreRenderData() {
      if (output.delete_pre_render_data_func != nullptr) {
        try {
          output.delete_pre_render_data_func(output.pre_render_data);
        } catch (...) {
        }
      }
    }
  } preRenderData{preOutput};

  PF_Err renderErr = PF_Err_NONE;
  // A failed pre-render skips smart render; the failure is logged below and the source is shown.
  if (preErr == PF_Err_NONE) {
    prog.command = PF_Cmd_SMART_RENDER;
    // Every world exists before the plug-in renders: its checkouts then
    // need no GL work of their own.
    for (size_t i = 1; i < checkouts.entries.size(); ++i) {
      PF_EffectWorld* ignored = nullptr;
      // Starts at 1 to skip the output entry. The world is discarded here, but each entry
      // remembers it and any error, so the plug-in's own checkout of that ID returns the same
      // result.
      CheckoutLayerPixels(prog.Ref(), checkouts.entries[i].checkoutID, &ignored);
    }
    PF_SmartRenderInput renderInput;
    std::memset(&renderInput, 0, sizeof renderInput);
    renderInput.output_request = preInput.output_request;
    renderInput.bitdepth = static_cast<A_short>(bits);
    renderInput.pre_render_data = preOutput.pre_render_data;
    PF_SmartRenderCallbacks renderCallbacks{&AEPluginFile::CheckoutLayerPixels, &AEPluginFile::CheckinLayerPixels,
                                            &AEPluginFile::CheckoutOutput};
    PF_SmartRenderExtra renderExtra{&renderInput, &renderCallbacks};
    // Re-read because the pre-render may have replaced the sequence data.
    in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
    out.sequence_data = in.sequence_data;
    {
      HostGLState state;
      renderErr = CallEntryPoint(PF_Cmd_SMART_RENDER, &in, &out, nullptr, nullptr, &renderExtra);
      context.Restore();
    }
    DrainGLErrors();
    if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  }
  // The global handle is kept after both calls, whether they failed or not.
  if (out.global_data != d_->Global()) d_->KeepGlobal(out.global_data);

  int result = KAVO_SUCCESS;
  if (preErr != PF_Err_NONE || renderErr != PF_Err_NONE) {
    // The frame the plug-in did not draw is shown unchanged, and said so.
    LogFailure(d_->matchName, preErr != PF_Err_NONE ? "smart pre-render" : "smart render",
               preErr != PF_Err_NONE ? preErr : renderErr);
    if (prog.renderHelper) CopySourceToOutput(*prog.renderHelper, *rc->source, *rc->output);
    result = KAVO_ERR_DRAW_FAILED;
  } else {
    // Only on success is the output world converted into the output texture.
    const PF_Err written = WorldToTexture(conversion, *checkouts.entries[0].world, *rc->output);
    if (written != PF_Err_NONE) {
      LogFailure(d_->matchName, "output world", written);
      result = KAVO_ERR_DRAW_FAILED;
    }
  }
  // The checkout worlds are dropped before the GL bindings are set back.
  checkouts.entries.clear();
  AttachOutputBindSource(*rc);
  return result;
}

// Valid only during SMART_PRE_RENDER. Every request is recorded for the render pass; index 0
// answers the full frame, and any other index the extent of its layer parameter.
PF_Err AEPluginFile::CheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long checkoutID,
                                   const PF_RenderRequest* request, A_long whatTime, A_long timeStep,
                                   A_u_long timeScale, PF_CheckoutResult* result) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->smartRenderCheckouts == nullptr || prog->renderContext == nullptr ||
      prog->command != PF_Cmd_SMART_PRE_RENDER)
    return PF_Err_BAD_CALLBACK_PARAM;
  if (result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    LayerCheckout entry;
    entry.index = index;
    entry.checkoutID = checkoutID;
    if (request != nullptr) entry.request = *request;
    entry.whatTime = whatTime;
    entry.timeStep = timeStep;
    entry.timeScale = timeScale;
    prog->smartRenderCheckouts->entries.push_back(entry);

    const int32_t width = prog->renderContext->width;
    const int32_t height = prog->renderContext->height;
    std::memset(result, 0, sizeof *result);
    result->result_rect = PF_LRect{0, 0, width, height};
    result->max_result_rect = result->result_rect;
    result->par = PF_RationalScale{1, 1};
    result->ref_width = width;
    result->ref_height = height;
    // Index 0 is the effect's own input, which is as large as the frame.
    if (index == 0) return PF_Err_NONE;

    // Other layers start empty; a parameter that cannot be read or is not a layer gives an invalid
    // index.
    result->result_rect.right = result->result_rect.bottom = 0;
    result->max_result_rect = result->result_rect;
    result->ref_width = result->ref_height = 0;
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    if (prog->file->CheckoutParam(*prog, prog->instance, index, AETime{whatTime, timeScale}, def, false) !=
            PF_Err_NONE ||
        def.param_type != PF_Param_LAYER)
      return PF_Err_INVALID_INDEX;
    // The rectangle and pixel aspect come from the layer parameter; ref_width and ref_height stay
    // 0.
    result->result_rect = def.u.ld.extent_hint;
    result->max_result_rect = def.u.ld.extent_hint;
    result->par = def.u.ld.pix_aspect_ratio;
    return PF_Err_NONE;
  } catch (...) {
    // Any exception becomes an out-of-memory error for the plug-in.
    return PF_Err_OUT_OF_MEMORY;
  }
}

PF_Err AEPluginFile::GuidMixIn(PF_ProgPtr, A_u_long, const void*) { return PF_Err_NONE; }

// Fetches a checkout's world once: index 0 converts the source texture, and any other index
// converts the texture of the layer named by that parameter at the render time. Later calls return
// the stored world and error.
PF_Err AEPluginFile::CheckoutLayerPixels(PF_ProgPtr ref, A_long checkoutID, PF_EffectWorld** pixels) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->smartRenderCheckouts == nullptr || prog->renderContext == nullptr)
    return PF_Err_BAD_CALLBACK_PARAM;
  if (pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *pixels = nullptr;
  LayerCheckout* entry = prog->smartRenderCheckouts->Find(checkoutID);
  if (entry == nullptr) return PF_Err_INVALID_INDEX;
  if (entry->fetched) {
    *pixels = entry->world.get();
    return entry->error;
  }
  // Marked before fetching, so a failure or an empty result is never fetched again.
  entry->fetched = true;
  const tagKavoRenderContext2D& rc = *prog->renderContext;
  try {
    const WorldConversion conversion = ConversionFor(*prog);
    if (entry->index == 0) {
      entry->world = TextureToWorld(conversion, *rc.source);
      *pixels = entry->world.get();
      return PF_Err_NONE;
    }
    const std::string name = prog->file->GetPropertyNameFromIndex(entry->index);
    // A missing name, instance or property store answers success with no world.
    if (name.empty() || prog->instance == nullptr || !prog->instance->Properties()) return PF_Err_NONE;
    const zytl::ZyID layer = project::ValueAtTimeAs<zytl::ZyID>(*prog->instance->Properties(), name, rc.time);
    if (layer.IsNull() || prog->renderer == nullptr) return PF_Err_NONE;
    AttachOutputBindSource(rc);
    const int32_t resolution = RenderResolutionFromScale(rc.renderScaleX, rc.renderScaleY, rc.resolutionMode);
    tagKavoTexture texture{};
    const AETime when{entry->whatTime, entry->timeScale};
    // When the checkout time in milliseconds equals the render time, the layer comes from the
    // current composition; otherwise it is requested with the instance's ID.
    if (when.Milliseconds() == rc.time) {
      prog->renderer->GetLayerTextureInCurrentComposition(layer, rc.compositionFrame, true, resolution, 0, &texture);
    } else {
      prog->renderer->GetLayerTexture(layer, true, rc.compositionFrame, resolution, 1, prog->instance->ID(), &texture,
                                      false);
    }
    // A layer that was not drawn hands out no world, never a stale one.
    if (texture.name == 0) return PF_Err_NONE;
    const std::shared_ptr<lumo::lib::ResourceManager>& resources = prog->renderer->GetResourceManager();
    // The texture is reserved while it is converted and released on both the normal and the
    // throwing path.
    if (prog->reservations != nullptr) prog->reservations->Add(resources, texture.name);
    try {
      entry->world = TextureToWorld(conversion, texture);
    } catch (...) {
      if (resources) resources->ClearReservedTexture(texture.name);
      if (prog->reservations != nullptr) prog->reservations->Forget(resources.get(), texture.name);
      throw;
    }
    if (resources) resources->ClearReservedTexture(texture.name);
    if (prog->reservations != nullptr) prog->reservations->Forget(resources.get(), texture.name);
    *pixels = entry->world.get();
    return PF_Err_NONE;
  } catch (...) {
    // The stored error makes every later checkout of this ID fail the same way.
    entry->world.reset();
    entry->error = PF_Err_OUT_OF_MEMORY;
    return entry->error;
  }
}

// Does nothing: the worlds stay until Render clears the checkouts.
PF_Err AEPluginFile::CheckinLayerPixels(PF_ProgPtr, A_long) { return PF_Err_NONE; }

PF_Err AEPluginFile::CheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->smartRenderCheckouts == nullptr || prog->smartRenderCheckouts->entries.empty())
    return PF_Err_BAD_CALLBACK_PARAM;
  if (output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *output = prog->smartRenderCheckouts->entries[0].world.get();
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
