// The behaviour adapter's records as the recording test plug-in receives
// them, what the plug-in writes coming back, and the example Wiggle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/manager/PluginManager.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPlugin;
using project::AbstractPluginBehavior;
using project::EffectInstance;
using project::testing::ProjectBuilder;
using project::TextBox;
using project::TextTokenFormat;
using enginetest::AllZero;
using enginetest::At;
using enginetest::MakeManager;
using enginetest::Probe;
using Matrix = AbstractPluginBehavior::Matrix;
using ClipValue = AbstractPluginBehavior::ClipValue;

// Copies 16 raw floats into a Matrix. It relies on Data() exposing 16 contiguous floats.
Matrix ToMatrix(const void* floats) {
  Matrix m;
  std::memcpy(m.Data(), floats, 16 * sizeof(float));
  return m;
}

// Point text with one line per size.
std::shared_ptr<TextBox> Lines(const std::vector<int>& sizes) {
  // Each size adds a line start and two characters in that size. Letters continue across lines (A,
  // B, then C, D and so on). An empty list gives an empty box.
  auto box = std::make_shared<TextBox>();
  wchar_t c = L'A';
  for (int size : sizes) {
    auto format = TextTokenFormat::Create(size);
    box->Append(project::TextTokenLineStart, 0, format);
    box->Append(project::TextTokenCharacter, c++, format);
    box->Append(project::TextTokenCharacter, c++, format);
  }
  return box;
}

// Where a behaviour sits: the carrier and the timeline holding it.
struct Carrier {
  // ID of the layer or clip that carries the behaviour. The adapter's parentID text is checked
  // against it.
  zytl::ZyID parent;
  zytl::ZyID timeline;
};

// A behaviour adapter over a test plug-in with a project the manager offers.
struct BehaviorRig {
  // Members are initialised in declaration order, so probe and manager exist before the body wraps
  // the probe with the manager. builder is declared last but is already constructed when the body
  // hands its project to the manager.
  explicit BehaviorRig(const char* variant) : probe(variant), manager(MakeManager()) {
    adapter = probe.Wrap(manager.get());
    behavior = dynamic_cast<PluginBehaviorEffect*>(adapter.get());
    manager->SetCurrentUIProject(builder.Get());
  }
  // Behaviour instance over this rig's adapter, attached to the given carrier and its timeline.
  std::shared_ptr<EffectInstance> Instance(const Carrier& at) {
    return std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindBehavior, project::NewObjectID(),
                                            adapter, manager.get(), at.parent, at.timeline);
  }

  Probe probe;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<AbstractPlugin> adapter;
  // Non-owning view of adapter; null when the variant is not a PluginBehaviorEffect. It stays
  // valid as long as adapter does.
  PluginBehaviorEffect* behavior = nullptr;
  ProjectBuilder builder;
};

TEST(AdapterBehavior, TransformationRecordCarriesContentBoundsOnlyForPluginsThatAskForThem) {
  using CarrierSetup = std::function<Carrier(ProjectBuilder&)>;
  // Turns a layer maker into a setup. The setup creates a 1920×1080 composition, adds the layer,
  // and reports the layer and composition IDs as the carrier.
  auto inComposition = [](std::function<std::shared_ptr<project::AbstractLayer>(
                              ProjectBuilder&, const std::shared_ptr<project::CompositionAsset>&)>
                              make) {
    return CarrierSetup([make](ProjectBuilder& b) {
      auto composition = b.Composition(L"Main", 1920, 1080, 25.0, 250);
      return Carrier{make(b, composition)->ID(), composition->ID()};
    });
  };
  auto text = [&](std::vector<int> sizes) {
    return inComposition([sizes](ProjectBuilder& b, const std::shared_ptr<project::CompositionAsset>& c) {
      return b.Add(c, project::TextLayer::Create(L"Text", 0, 250, Lines(sizes)));
    });
  };
  auto boxed = inComposition([](ProjectBuilder& b, const std::shared_ptr<project::CompositionAsset>& c) {
    auto box = Lines({40, 30});
    box->SetMode(project::TextBoxFrame);
    box->SetBounds(-100.0f, -50.0f, 300.0f, 120.0f);
    return b.Add(c, project::TextLayer::Create(L"Box", 0, 250, box));
  });
  auto grade = inComposition([](ProjectBuilder& b, const std::shared_ptr<project::CompositionAsset>& c) {
    return b.Add(c, project::GradeLayer::Create(L"Grade", 0, 250, 1920, 1080));
  });
  auto image = inComposition([](ProjectBuilder& b, const std::shared_ptr<project::CompositionAsset>& c) {
    return b.Add(c, project::AssetLayer::Create(L"Image", b.Image(L"image", 640, 480), 0, 250));
  });
  auto point = inComposition([](ProjectBuilder& b, const std::shared_ptr<project::CompositionAsset>& c) {
    return b.Add(c, project::PointLayer::Create(L"Null"));
  });
  CarrierSetup textClip = [](ProjectBuilder& b) {
    auto sequence = b.Sequence(1280, 720, 25.0, 250);
    auto clip = project::TextVisualObject::Create(L"Caption", 0, 50, Lines({32, 24}));
    sequence->AddVisualObject(clip);
    return Carrier{clip->ID(), sequence->ID()};
  };
  CarrierSetup videoClip = [](ProjectBuilder& b) {
    auto media = b.Media(L"footage", 800, 600, 25.0, 100);
    auto sequence = b.Sequence(1280, 720, 25.0, 250);
    auto clip = project::AssetVisualObject::Create(L"Video", media->ID(), 0, 50);
    sequence->AddVisualObject(clip);
    return Carrier{clip->ID(), sequence->ID()};
  };
  // A composition exists, but the carrier IDs are fresh and match nothing. The expected bounds and
  // canvas are therefore all zero.
  CarrierSetup nowhere = [](ProjectBuilder& b) {
    b.Composition(L"Main", 1920, 1080, 25.0, 250);
    return Carrier{project::NewObjectID(), project::NewObjectID()};
  };

  // Worked cases. Point text spans half the canvas width on each side (±960 for 1920, ±640 for
  // 1280). Its max Y is the first line's size (40). Its min Y is minus the sum of the later sizes:
  // 30 gives -30, and 30 + 20 gives -50. Box mode reports the set bounds; grade, asset and clip
  // layers report their pixel size. A plug-in without the feature bit gets zeros even for the
  // canvas.
  const struct {
    const char* what;
    const char* variant;
    CarrierSetup setup;
    float minX, minY, maxX, maxY;
    int32_t width, height;
  } cases[] = {
      {"no feature bit", "behavior_no_bounds", text({40, 30}), 0, 0, 0, 0, 0, 0},
      {"one line", "kind_behavior", text({40}), -960, 0, 960, 40, 1920, 1080},
      {"two lines", "kind_behavior", text({40, 30}), -960, -30, 960, 40, 1920, 1080},
      {"three lines", "kind_behavior", text({40, 30, 20}), -960, -50, 960, 40, 1920, 1080},
      {"empty text", "kind_behavior", text({}), -960, 0, 960, 0, 1920, 1080},
      {"box mode", "kind_behavior", boxed, -100, -50, 300, 120, 1920, 1080},
      {"grade layer", "kind_behavior", grade, 0, 0, 1920, 1080, 1920, 1080},
      {"asset layer", "kind_behavior", image, 0, 0, 640, 480, 1920, 1080},
      {"other layer", "kind_behavior", point, 0, 0, 0, 0, 1920, 1080},
      {"text clip", "kind_behavior", textClip, -640, -24, 640, 32, 1280, 720},
      {"asset clip", "kind_behavior", videoClip, 0, 0, 800, 600, 1280, 720},
      {"no carrier", "kind_behavior", nowhere, 0, 0, 0, 0, 0, 0},
  };
  // A fresh rig per case keeps the probe records and the project from carrying over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BehaviorRig rig(c.variant);
    ASSERT_NE(rig.behavior, nullptr);
    const Carrier at = c.setup(rig.builder);
    auto instance = rig.Instance(at);

    struct Seen {
      std::string parentID;
      bool identity = false;
    } seen;
    auto hook = rig.probe.SetNotifyHook(
        [](void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
          if (message != KAVO_MSG_TRANSFORMATION_AT_TIME) return result;
          auto* mc = static_cast<tagKavoBehaviorMC*>(api->renderContext);
          auto* seen = static_cast<Seen*>(user);
          seen->parentID = mc->parentID ? mc->parentID : "(null)";
          // The matrix the plug-in receives must start as the identity.
          seen->identity = mc->matrix && ToMatrix(mc->matrix) == Matrix();
          return result;
        },
        &seen);
    // The two times land swapped in the record: 480 at offset 8 and 120 at offset 12.
    rig.behavior->TransformationAtTime(instance.get(), 120, 480);

    ASSERT_EQ(rig.probe.RecordCountOf(KAVO_MSG_TRANSFORMATION_AT_TIME), 1);
    const KvTestRecord& r = rig.probe.Last();
    ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_BEHAVIOR_TRANSFORM);
    ASSERT_EQ(r.renderContextSize, 56);
    const uint8_t* b = r.renderContext;
    EXPECT_EQ(seen.parentID, at.parent.ToString());
    EXPECT_TRUE(seen.identity);
    EXPECT_EQ(At<int32_t>(b, 8), 480);
    EXPECT_EQ(At<int32_t>(b, 12), 120);
    EXPECT_TRUE(AllZero(b, 16, 24));
    EXPECT_FLOAT_EQ(At<float>(b, 32), c.minX);
    EXPECT_FLOAT_EQ(At<float>(b, 36), c.minY);
    EXPECT_FLOAT_EQ(At<float>(b, 40), c.maxX);
    EXPECT_FLOAT_EQ(At<float>(b, 44), c.maxY);
    EXPECT_EQ(At<int32_t>(b, 48), c.width);
    EXPECT_EQ(At<int32_t>(b, 52), c.height);
  }
}

TEST(AdapterBehavior, MatrixAndOpacityThePluginWritesComeBack) {
  BehaviorRig rig("kind_behavior");
  auto instance = rig.Instance({project::NewObjectID(), project::NewObjectID()});
  // Nothing written: the identity and 1.0.
  EXPECT_EQ(rig.behavior->TransformationAtTime(instance.get(), 0, 0), Matrix());
  EXPECT_FLOAT_EQ(rig.behavior->OpacityAtTime(instance.get(), 40, 80), 1.0f);
  ASSERT_EQ(rig.probe.Last().renderContextType, KAVO_CONTEXT_BEHAVIOR_OPACITY);
  ASSERT_EQ(rig.probe.Last().renderContextSize, 32);
  const uint8_t* b = rig.probe.Last().renderContext;
  // Opacity uses the same swapped order: 80 at offset 8 and 40 at offset 12. The opacity field at
  // 24 is preset to 1.0 before the plug-in sees it.
  EXPECT_EQ(At<int32_t>(b, 8), 80);
  EXPECT_EQ(At<int32_t>(b, 12), 40);
  EXPECT_TRUE(AllZero(b, 16, 24));
  EXPECT_FLOAT_EQ(At<float>(b, 24), 1.0f);
  EXPECT_TRUE(AllZero(b, 28, 32));

  auto hook = rig.probe.SetNotifyHook(
      [](void*, KavoHost*, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_TRANSFORMATION_AT_TIME) {
          float* m = static_cast<tagKavoBehaviorMC*>(api->renderContext)->matrix;
          // Writes 1 to 16, so every element that comes back can be traced to its position.
          for (int k = 0; k < 16; ++k) m[k] = static_cast<float>(k + 1);
        } else if (message == KAVO_MSG_OPACITY_AT_TIME) {
          static_cast<tagKavoBehaviorOMC*>(api->renderContext)->opacity = 0.375f;
        }
        return result;
      },
      nullptr);
  const Matrix m = rig.behavior->TransformationAtTime(instance.get(), 0, 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], static_cast<float>(k + 1)) << k;
  EXPECT_FLOAT_EQ(rig.behavior->OpacityAtTime(instance.get(), 0, 0), 0.375f);
}

// What the plug-in saw of the sub-object call, and what it writes back.
struct SubObjectSeen {
  // The record is copied during the call, so its bytes can be checked after the adapter returns.
  std::vector<uint8_t> record;
  std::vector<tagKavoSubObject> subObjects;
  bool nullList = false;
};

// Keeps each sub-object as it was sent, then writes values that can be traced back. Each matrix
// element gets +100, value becomes -(k+1), the flags become 0xA0+k and 0xB0+k, and clip[i] becomes
// 10k+i.
int SubObjectHook(void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
  if (message != KAVO_MSG_SUB_OBJECT_TRANSFORMATION_AT_TIME) return result;
  auto* seen = static_cast<SubObjectSeen*>(user);
  auto* mc = static_cast<tagKavoSubObjectBehaviorMC*>(api->renderContext);
  const auto* bytes = reinterpret_cast<const uint8_t*>(mc);
  seen->record.assign(bytes, bytes + sizeof *mc);
  seen->nullList = mc->subObjects == nullptr;
  // The loop is bounded by subObjectCount, so a null list with a count of 0 is never dereferenced.
  for (int k = 0; k < mc->subObjectCount; ++k) {
    seen->subObjects.push_back(mc->subObjects[k]);
    tagKavoSubObject& sub = mc->subObjects[k];
    for (float& f : sub.matrix) f += 100.0f;
    sub.value = -static_cast<float>(k + 1);
    sub.clipFlag1 = static_cast<uint8_t>(0xA0 + k);
    for (int i = 0; i < 4; ++i) sub.clip[i] = static_cast<float>(10 * k + i);
    sub.clipFlag2 = static_cast<uint8_t>(0xB0 + k);
  }
  return result;
}

TEST(AdapterBehavior, SubObjectRecordsRoundTripAndShortListsStayInBounds) {
  const struct {
    const char* what;
    // Lengths of the three lists handed to the adapter. The matrix list sets how many sub-objects
    // are sent.
    size_t matrices, values, clips;
  } cases[] = {
      {"equal lists", 3, 3, 3},
      {"short values", 3, 1, 3},
      {"short clips", 3, 3, 2},
      {"no values or clips", 2, 0, 0},
      {"longer values", 1, 3, 2},
      {"empty lists", 0, 0, 0},
      {"no matrices", 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BehaviorRig rig("kind_behavior");
    auto instance = rig.Instance({project::NewObjectID(), project::NewObjectID()});
    SubObjectSeen seen;
    auto hook = rig.probe.SetNotifyHook(&SubObjectHook, &seen);

    Matrix parent;
    // Translation 7 makes the parent distinguishable from the identity in the record.
    parent[12] = 7.0f;
    AbstractPluginBehavior::Point p1(1.5f, 2.5f), p2(-3.0f, 4.0f);
    std::vector<Matrix> matrices(c.matrices);
    for (size_t k = 0; k < c.matrices; ++k) matrices[k][13] = static_cast<float>(k + 1);
    std::vector<float> values;
    for (size_t k = 0; k < c.values; ++k) values.push_back(0.5f + static_cast<float>(k));
    std::vector<ClipValue> clips(c.clips);
    for (size_t k = 0; k < c.clips; ++k) {
      clips[k].Flag1 = static_cast<uint8_t>(k + 1);
      for (int i = 0; i < 4; ++i) clips[k].Values[i] = static_cast<float>(k) + 0.25f * static_cast<float>(i);
      clips[k].Flag2 = static_cast<uint8_t>(k + 9);
    }
    // Copies taken before the call, because the call writes the plug-in's values back into these
    // lists.
    const std::vector<float> valuesBefore = values;
    const std::vector<ClipValue> clipsBefore = clips;
    const std::vector<Matrix> matricesBefore = matrices;

    // The times land swapped here too: 60 at offset 8 and 30 at offset 12.
    rig.behavior->SubObjectTransformationAtTime(instance.get(), parent, p1, p2, matrices, clips, values, 30, 60);

    ASSERT_EQ(seen.record.size(), 120u);
    const uint8_t* b = seen.record.data();
    EXPECT_EQ(At<int32_t>(b, 8), 60);
    EXPECT_EQ(At<int32_t>(b, 12), 30);
    EXPECT_TRUE(AllZero(b, 16, 24));
    // The parent matrix fills offsets 24–88, the sub-object count sits at 88, and the two points
    // fill 104–120.
    EXPECT_EQ(ToMatrix(b + 24), parent);
    EXPECT_EQ(At<int32_t>(b, 88), static_cast<int32_t>(c.matrices));
    EXPECT_TRUE(AllZero(b, 92, 96));
    EXPECT_EQ(seen.nullList, c.matrices == 0);
    EXPECT_EQ(At<float>(b, 104), 1.5f);
    EXPECT_EQ(At<float>(b, 108), 2.5f);
    EXPECT_EQ(At<float>(b, 112), -3.0f);
    EXPECT_EQ(At<float>(b, 116), 4.0f);
    // The recording plug-in copied the same 120 bytes.
    EXPECT_EQ(rig.probe.Last().renderContextType, KAVO_CONTEXT_SUB_OBJECT);
    EXPECT_EQ(rig.probe.Last().renderContextSize, 120);
    EXPECT_EQ(std::memcmp(rig.probe.Last().renderContext + 24, b + 24, 72), 0);

    // Sent: each matrix, with its value and clip or zeros where the list ends.
    ASSERT_EQ(seen.subObjects.size(), c.matrices);
    for (size_t k = 0; k < c.matrices; ++k) {
      SCOPED_TRACE(k);
      const tagKavoSubObject& sub = seen.subObjects[k];
      const auto* raw = reinterpret_cast<const uint8_t*>(&sub);
      EXPECT_EQ(ToMatrix(sub.matrix), matricesBefore[k]);
      EXPECT_EQ(sub.value, k < c.values ? valuesBefore[k] : 0.0f);
      EXPECT_EQ(sub.clipFlag1, k < c.clips ? clipsBefore[k].Flag1 : 0);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(sub.clip[i], k < c.clips ? clipsBefore[k].Values[i] : 0.0f);
      EXPECT_EQ(sub.clipFlag2, k < c.clips ? clipsBefore[k].Flag2 : 0);
      // The padding after the first clip flag and after the second must be zero.
      EXPECT_TRUE(AllZero(raw, 69, 72));
      EXPECT_TRUE(AllZero(raw, 89, 92));
    }

    // Back: every field of every sub-object the lists hold; the rest as it was.
    ASSERT_EQ(matrices.size(), c.matrices);
    ASSERT_EQ(values.size(), c.values);
    ASSERT_EQ(clips.size(), c.clips);
    for (size_t k = 0; k < c.matrices; ++k)
      for (int e = 0; e < 16; ++e) EXPECT_EQ(matrices[k][e], matricesBefore[k][e] + 100.0f);
    for (size_t k = 0; k < c.values; ++k)
      EXPECT_EQ(values[k], k < c.matrices ? -static_cast<float>(k + 1) : valuesBefore[k]);
    for (size_t k = 0; k < c.clips; ++k) {
      const bool written = k < c.matrices;
      EXPECT_EQ(clips[k].Flag1, written ? 0xA0 + k : clipsBefore[k].Flag1);
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(clips[k].Values[i], written ? static_cast<float>(10 * k + i) : clipsBefore[k].Values[i]);
      EXPECT_EQ(clips[k].Flag2, written ? 0xB0 + k : clipsBefore[k].Flag2);
    }
  }
}

TEST(AdapterBehavior, ExampleWiggleSwaysItsLayerByItsAmplitude) {
  // Loads native plug-ins from the examples directory, so the real Wiggle plug-in runs here.
  auto manager = MakeManager(nullptr, PluginManager::LoadNative, platform::Utf8ToWide(PENDREL_EXAMPLES_DIR));
  std::shared_ptr<AbstractPlugin> wiggle;
  for (const auto& plugin : manager->FindPluginsByType(AbstractPlugin::TypeBehavior))
    if (plugin->ReverseDomainName() == "org.pendrel.examples.Wiggle") wiggle = plugin;
  ASSERT_NE(wiggle, nullptr) << manager->Log();
  auto* behavior = dynamic_cast<PluginBehaviorEffect*>(wiggle.get());
  ASSERT_NE(behavior, nullptr);
  // Amplitude is set on a copy of the plug-in's properties, and that copy is handed to the
  // instance.
  auto properties = wiggle->Properties(AbstractPlugin::PluginLocation())->Copy();
  properties->SetStaticValue("amplitude", 35.0f);
  auto instance = std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindBehavior,
                                                   project::NewObjectID(), wiggle, manager.get(),
                                                   project::NewObjectID(), project::NewObjectID(), properties);
  // The instance is set up before the transformation calls and shut down at the end.
  wiggle->SetupInstance(instance.get());
  const struct {
    int time;
    float x;
  } cases[] = {{0, 0.0f}, {250, 35.0f}, {750, -35.0f}};
  for (const auto& c : cases) {
    const Matrix m = behavior->TransformationAtTime(instance.get(), c.time, c.time);
    // The sway appears only in the x translation at element 12. The y translation at 13 stays 0
    // and the scale at 0 stays 1.
    EXPECT_NEAR(m[12], c.x, 1e-3f) << c.time;
    EXPECT_EQ(m[13], 0.0f) << c.time;
    EXPECT_EQ(m[0], 1.0f) << c.time;
  }
  wiggle->ShutdownInstance(instance.get());
}

}  // namespace
}  // namespace kavo::pendrel
