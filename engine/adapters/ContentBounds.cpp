/*
 * Works out the content edges and holder size told to behaviour plug-ins. FillContentBounds
 * reaches the instance's project through its plug-in manager. It tries the parent timeline as a
 * composition first and falls to the project's editor sequence only when no such composition
 * exists. The kind of the carrying layer or clip then picks how bounds are set: text goes through
 * TextBoxBounds, assets give their pixel size, grade layers the composition size. A link that
 * cannot be found stops the fill, leaving the rest of the record as the caller set it.
 */
#include "engine/adapters/ContentBounds.h"

#include <algorithm>
#include <memory>

#include "sdk/kavo/KavoMessageRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/sequence/TextVisualObject.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextToken.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

// A token with no format counts as zero height.
float SizeOf(const std::shared_ptr<project::TextTokenFormat>& format) {
  return format ? static_cast<float>(format->Size()) : 0.0f;
}

void SetText(tagKavoBehaviorMC& record, const std::shared_ptr<project::TextBox>& box, int32_t width) {
  // A null box leaves all four edges as the record already held them.
  if (!box) return;
  const TextBounds b = TextBoxBounds(*box, width);
  record.minX = b.minX;
  record.minY = b.minY;
  record.maxX = b.maxX;
  record.maxY = b.maxY;
}

// Sets only the upper edges; minX and minY keep whatever the record already held.
void SetAssetSize(tagKavoBehaviorMC& record, const std::shared_ptr<project::AbstractAsset>& asset) {
  if (!asset) return;
  record.maxX = static_cast<float>(asset->Width());
  record.maxY = static_cast<float>(asset->Height());
}

}  // namespace

TextBounds TextBoxBounds(const project::TextBox& box, int32_t timelineWidth) {
  TextBounds b;
  if (box.Mode() == project::TextBoxFrame) {
    b.minX = box.MinX();
    b.minY = box.MinY();
    b.maxX = box.MaxX();
    b.maxY = box.MaxY();
    return b;
  }
  // Point text spans the timeline width centred on the anchor, so a width of 1920 gives -960 to
  // 960.
  b.minX = -0.5f * static_cast<float>(timelineWidth);
  b.maxX = 0.5f * static_cast<float>(timelineWidth);
  // line is the number of line starts seen minus one. Tokens before the first line start only grow
  // a height that the first line start then overwrites.
  int line = -1;
  float height = 0.0f;
  // The box owns its tokens in order; the count bounds the walk should the
  // links ever be broken into a loop.
  size_t left = box.TokenCount();
  for (auto token = box.Tokens(); token && left > 0; token = token->Next(), --left) {
    // Example with lines of sizes 20, 30 and 10: the second line start sets maxY to 20, the third
    // sets minY to -30, and the step after the loop makes it -40.
    if (token->Kind() == project::TextTokenLineStart) {
      ++line;
      if (line == 1)
        b.maxY = height;
      else if (line > 1)
        b.minY -= height;
      height = SizeOf(token->Format());
    } else {
      height = std::max(height, SizeOf(token->Format()));
    }
  }
  // With one line, or no tokens at all, the whole height sits above the anchor. Otherwise the last
  // line's height still has to go below.
  if (line >= 1)
    b.minY -= height;
  else
    b.maxY = height;
  return b;
}

void FillContentBounds(project::EffectInstance& instance, tagKavoBehaviorMC& record) {
  project::AbstractPluginManager* manager = instance.PluginManager();
  if (!manager) return;
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(&instance);
  if (!project) return;

  // A timeline that is a composition decides the outcome: even a missing layer returns here
  // without consulting the sequence.
  if (auto composition = project::GetAssetByIDAs(project->Assets(), instance.ParentTimelineID())) {
    // Width and height are stored before the layer lookup, so they stay filled even when the layer
    // is missing.
    record.width = composition->Width();
    record.height = composition->Height();
    const std::shared_ptr<project::AbstractLayer> layer = composition->FindLayerByID(instance.ParentID());
    if (!layer) return;
    switch (layer->Kind()) {
      case project::LayerKindText:
        // Text is laid out against the composition width just stored.
        if (auto* text = dynamic_cast<project::TextLayer*>(layer.get())) SetText(record, text->Text(), record.width);
        break;
      case project::LayerKindGrade:
        record.maxX = static_cast<float>(composition->Width());
        record.maxY = static_cast<float>(composition->Height());
        break;
      case project::LayerKindAsset:
        SetAssetSize(record, layer->SourceAsset(project->Assets()));
        break;
      default:
        break;
    }
    return;
  }

  // Here the clip is looked up by parent ID alone in the project's one sequence. Width and height
  // are set only once the clip is found.
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (!sequence) return;
  const std::shared_ptr<project::VisualObject> clip = sequence->FindVisualObjectByID(instance.ParentID());
  if (!clip) return;
  record.width = sequence->Settings().Width();
  record.height = sequence->Settings().Height();
  switch (clip->ObjectKind()) {
    case project::SequenceObjectText:
      if (auto* text = dynamic_cast<project::TextVisualObject*>(clip.get())) SetText(record, text->Text(), record.width);
      break;
    case project::SequenceObjectAsset:
      SetAssetSize(record, clip->SourceAsset(project->Assets()));
      break;
    default:
      break;
  }
}

}  // namespace kavo::pendrel
