/*
 * Builds a renderer in two steps and starts layer edits on it. CreateLumoRenderer needs no GL: it
 * links the resource pool, the manager and its caches to a new Renderer and gives it the offline
 * picture and the text data. CreateLumoRendererGLMembers must run later, in a current GL context,
 * because it queries the driver and makes canvases, frame buffers and program sets. It stores all
 * of them on the renderer, and it returns at once on any call after its first success, since the
 * surface is already set. BeginEditingLayerElement reaches the layer material cache through the
 * canvas cache that the first step registered.
 */
#include <GL/glew.h>

#include <cstdlib>

#include "siblings/lumofactory/LumoFactory.h"

#include <algorithm>

#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include <QImage>

#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/media/TimelineDecoderState.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "siblings/lumofactory/CompositionDepthPrograms.h"
#include "siblings/lumofactory/DepthCopyProgram.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/lumofactory/GradeBlendPrograms.h"
#include "siblings/lumofactory/LitTextProgram.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/MaskCompositorPrograms.h"
#include "siblings/lumofactory/Model3DGeometryPrograms.h"
#include "siblings/lumofactory/Model3DPrograms.h"
#include "siblings/lumofactory/ParticleSprite.h"
#include "siblings/lumofactory/PositionNormalPrograms.h"
#include "siblings/lumofactory/ShadowDrawStates.h"
#include "siblings/lumofactory/TextPrograms.h"
#include "siblings/lumofactory/WorldGridPrograms.h"

namespace kavo::lumo {

namespace {

// Dark grey with a red frame and diagonals: the picture of offline media.
std::shared_ptr<QImage> PaintOfflinePicture() {
  // The picture's size comes from the asset's offline size, so the painted frame matches what
  // offline media would have measured.
  const int w = project::AbstractAsset::OfflineWidth();
  const int h = project::AbstractAsset::OfflineHeight();
  auto image = std::make_shared<QImage>(w, h, QImage::Format_ARGB32);
  image->fill(QColor(48, 48, 48, 255));
  const QRgb red = qRgba(200, 32, 32, 255);
  const int border = 4;
  for (int y = 0; y < h; ++y) {
    // Treating a scan line as QRgb pixels is valid because the image is Format_ARGB32, four bytes
    // a pixel.
    auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
    // The x of the top-left to bottom-right diagonal on row y. The product is taken in 64 bits so
    // y times w cannot overflow. For example, w 320, h 240 and y 120 give 160.
    const int diagonal = static_cast<int>(static_cast<int64_t>(y) * w / h);
    for (int x = 0; x < w; ++x) {
      // The frame is the outer four pixels on each side.
      const bool frame = x < border || y < border || x >= w - border || y >= h - border;
      // A distance below 2 marks three pixels a row for each diagonal. The second diagonal mirrors
      // the first across the width.
      const bool cross = std::abs(x - diagonal) < 2 || std::abs(x - (w - 1 - diagonal)) < 2;
      if (frame || cross) row[x] = red;
    }
  }
  return image;
}

struct MultisampleFormats {
  bool halfFloat = false;
  bool fullFloat = false;
};

// Whether render buffers of the float formats take more than one sample.
MultisampleFormats ProbeMultisampleFormats() {
  // GL lists a format's sample counts in descending order, so asking for a single GL_SAMPLES value
  // returns the largest. With no counts, `most` stays 0 and the format reports false.
  auto probe = [](GLenum format) {
    GLint counts = 0;
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &counts);
    GLint most = 0;
    if (counts > 0) glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, 1, &most);
    return most > 1;
  };
  MultisampleFormats formats;
  formats.halfFloat = probe(GL_RGBA16F);
  formats.fullFloat = probe(GL_RGBA32F);
  return formats;
}

}  // namespace

std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options) {
  // The caches' resources come from the pool and count in its use: a limit
  // below their budget and a frame's working set would have every resource
  // let go deleted and made again for the next frame.
  const int64_t poolLimit = std::max(options.poolLimitBytes, options.cacheBudgetBytes + options.poolWorkingRoomBytes);
  auto pool = std::make_shared<lib::ResourcePool>(poolLimit, options.poolFreeCapBytes,
                                                  options.poolMinimumSize);
  // The manager's own cache: decoded hardware frames, image textures and
  // model buffers. Registered first, so the manager's list is never empty.
  auto named = std::make_shared<lib::NamedResourceCache>();
  // The manager holds the named cache and the pool. The cache gets the manager only afterwards,
  // because the manager needs the cache to exist first.
  auto manager = std::make_shared<lib::ResourceManager>(options.cacheBudgetBytes, named, pool);
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  // The renderer shares the same manager and pool, so the canvas and frame caches registered below
  // count against the one budget.
  auto renderer = std::make_shared<lib::Renderer>(manager, pool, options.settings);
  auto cache = std::make_shared<lib::CanvasCache>();
  cache->RegisterWith(manager);
  renderer->SetCanvasCache(std::move(cache));
  auto frames = std::make_shared<lib::CompositionFrameCache>();
  frames->RegisterWith(manager);
  renderer->SetFrameCache(std::move(frames));
  renderer->SetPixelDataCache(std::make_shared<lib::PixelDataCache>(options.pixelCacheBytes));
  // Set here, without GL, as a QImage; nothing in this file uploads it.
  renderer->SetOfflineImage(PaintOfflinePicture());
  // Each call makes a new font for the options' cache and glyph budget.
  renderer->SetTextData(std::make_shared<LumoTextData>(CreateFreeTypeFont(options.fontCache, options.glyphCacheBudget)));
  return renderer;
}

void CreateLumoRendererGLMembers(lib::Renderer& renderer, const LumoRendererOptions& options) {
  // A surface means this function has already run for this renderer, so calling again changes
  // nothing.
  if (renderer.Surface()) return;
  const MultisampleFormats multisample = ProbeMultisampleFormats();
  // Both surface canvases use the internal format that the bits-per-channel option selects.
  const uint32_t format = lib::InternalFormatForBitsPerChannel(options.bitsPerChannel);
  lib::ResourcePool* pool = renderer.GetResourcePool().get();
  // Each canvas comes from the renderer's pool at exactly the options' size, with RGBA byte pixels
  // as its transfer format.
  auto makeCanvas = [&]() {
    lib::CanvasPtr canvas = lib::MakePooledCanvas(pool, options.surfaceWidth, options.surfaceHeight, format,
                                                  lib::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
    canvas->SetSize(static_cast<uint32_t>(options.surfaceWidth), static_cast<uint32_t>(options.surfaceHeight), 2);
    return canvas;
  };
  lib::CanvasPtr current = makeCanvas();
  lib::CanvasPtr back = makeCanvas();
  // Current and back canvases, each with its own frame buffer, form the surface that the renderer
  // draws into.
  auto surface = std::make_shared<lib::CanvasSurface>(renderer.GetResourceManager(), std::move(current),
                                                      std::move(back), lib::MakeFrameBuffer(), lib::MakeFrameBuffer(),
                                                      options.bitsPerChannel);
  auto shaderState = std::make_shared<lib::ShaderState>(MakeCanvasProgramTable());
  // The quad set draws flat; the set made with true has lit programs and a lighting shader of its
  // own. Both build programs only when a mode is first used.
  auto quadBlendPrograms = std::make_shared<LumoBlendProgramSet>();
  auto polygonBlendPrograms = std::make_shared<LumoBlendProgramSet>(true);
  // The timeline decoder as an application without a prefetcher has it;
  // the decode buffer holds one 8-bit frame of the options' size.
  auto decoderState = std::make_shared<lib::TimelineDecoderState>();
  decoderState->renderer = &renderer;
  // A zero or negative size gives no buffer at all, with a size of 0 passed on.
  const int64_t decodeBytes = options.decodeBufferBytes > 0 ? options.decodeBufferBytes : 0;
  // The array form of shared_ptr frees the buffer with delete[].
  std::shared_ptr<uint8_t[]> decodeBuffer(decodeBytes > 0 ? new uint8_t[static_cast<size_t>(decodeBytes)] : nullptr);
  auto depthCopier = std::make_shared<lib::DepthBufferCopier>();
  depthCopier->SetProgramMaker(MakeDepthCopyProgram);
  auto maskCompositor = MakeMaskCompositor();
  auto shadowMaps = MakeAlphaShadowMapRenderer();
  auto depthOfField = MakeDepthOfFieldRenderer();
  auto positionNormalPasses = MakePositionNormalPassSet();
  auto gradeBlendPrograms = MakeGradeBlendProgramTable();
  // Stored together once everything exists.
  renderer.SetDecoderState(std::move(decoderState));
  renderer.SetDecodeBuffer(std::move(decodeBuffer), decodeBytes);
  renderer.SetSurface(std::move(surface));
  renderer.SetShaderState(std::move(shaderState));
  renderer.SetQuadBlendPrograms(std::move(quadBlendPrograms));
  renderer.SetPolygonBlendPrograms(std::move(polygonBlendPrograms));
  renderer.SetDepthCopier(std::move(depthCopier));
  // The layer materials' depth from a picture: the same red-channel program.
  renderer.SetDepthProgramMaker(MakeDepthCopyProgram);
  // A composition's depth: the target and the flat program (compiled on
  // first use).
  renderer.SetDepthPass(std::make_shared<LumoCompositionDepthPass>());
  // The output record holds only the program maker; nothing is compiled here.
  renderer.SetDepthOutput(std::make_shared<lib::DepthOutputRecord>(MakeDepthOutputProgram));
  renderer.SetMaskCompositor(std::move(maskCompositor));
  renderer.SetAlphaShadowMapRenderer(std::move(shadowMaps));
  renderer.SetDepthOfField(std::move(depthOfField));
  renderer.SetPositionNormalPasses(std::move(positionNormalPasses));
  // These flags come from the probe at the top, run in this context before anything else.
  renderer.SetSupportsHalfFloatMultisample(multisample.halfFloat);
  renderer.SetSupportsFloatMultisample(multisample.fullFloat);
  renderer.SetGradeBlendPrograms(std::move(gradeBlendPrograms));
  // The world grid's programs compile on first use.
  renderer.SetWorldGrid(MakeWorldGridRecord());
  renderer.SetParticleTexture(MakeParticleSprite());
  // The model drawer's caches, and its lit programs compiled on first use.
  auto models = std::make_shared<lib::Model3DRenderer>();
  models->SetProgramMaker([] { return MakeModel3DProgramTable(); });
  // Geometry program makers are stored like the other makers, so no model program exists until the
  // drawer asks for one.
  models->SetGeometryProgramMakers(MakeModel3DGeometryProgramMakers());
  renderer.SetModel3DRenderer(std::move(models));
  // The unlit text program, compiled on first use.
  if (const auto& text = renderer.TextData()) {
    text->SetUnlitProgramMaker(MakeUnlitTextProgram);
    text->SetLitProgramMaker(MakeLitTextProgram);
    text->SetLightingShader(std::make_shared<TextLightingShader>());
  }
}

// Starts editing one element of a layer's material. A negative stage derives the position from the
// layer's changes; otherwise stage, index and layer are used as given. Returns false, with nothing
// begun, when there is no canvas cache, no layer, or no stage beyond LayerStage_Nothing.
bool BeginEditingLayerElement(lib::Renderer& renderer, const std::shared_ptr<project::AbstractLayer>& layer,
                              int32_t stage, int32_t index) {
  const auto& cache = renderer.GetCanvasCache();
  if (!cache || !layer) return false;
  lib::LayerMaterialCache& layers = *cache->GetLayerMaterialCache();
  lib::LayerStagePosition edit;
  if (stage < 0) {
    edit = layers.EditPositionFromChanges(renderer.Settings(), layer);
  } else {
    edit.stage = stage;
    edit.index = index;
    edit.layer = layer;
  }
  // This one test covers both a derived position that found nothing to edit and an explicit stage
  // that names nothing.
  if (edit.stage <= lib::LayerStage_Nothing) return false;
  layers.BeginEditing(renderer.Settings(), edit);
  return true;
}

}  // namespace kavo::lumo
