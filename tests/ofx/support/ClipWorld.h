#pragma once
// An effect instance with clips over a small project, as the clip tests
// need it: a 1920 x 1080, 25 fps composition holding the effect's asset
// layer (frames 20 to 120), a second asset layer starting 10 frames later
// and 50 long, a grade and a camera; an editor sequence (1280 x 720, 30 fps)
// with a media clip (frames 10 to 110) and a text clip. The instance's
// clips: "Source" (filter input, no picker), "Matte" (a second input with
// a layer picker) and "Output". Reads go through the host's suites, as a
// plug-in's would.
#include <memory>
#include <string>
#include <vector>

#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/OutputPreferences.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/suites/SuiteTables.h"
#include "ofxImageEffect.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/ui/PluginUINode.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace kavo::pendrel::ofxtest {

struct ClipWorld {
  ClipWorld() {
    footage = builder.Media(L"Footage", 1920, 1080, 25.0, 250);
    second = builder.Media(L"Second", 1920, 1080, 25.0, 250);
    main = builder.Composition(L"Main", 1920, 1080, 25.0, 200);
    own = builder.Add(main, project::AssetLayer::Create(L"Own", footage, 20, 120));
    later = builder.Add(main, project::AssetLayer::Create(L"Later", second, 30, 80));
    grade = builder.Add(main, project::GradeLayer::Create(L"Grade", 0, 200, 1920, 1080));
    camera = builder.Add(main, project::CameraLayer::Create(L"Camera", 0, 200));
    sequence = builder.Sequence(1280, 720, 30.0, 300);
    videoClip = project::AssetVisualObject::Create(L"Video", footage->ID(), 10, 110);
    textClip = project::TextVisualObject::Create(L"Text", 20, 80, nullptr);
    sequence->AddVisualObject(videoClip);
    sequence->AddVisualObject(textClip);
    manager.currentProject = builder.Get();

    properties->CreateProperty(OFX::kProjectSizeKey, project::Point2D(3840, 2160),
                               project::PropertyManager::NotAnimatable);
    OFX::ClipDescriptor sourceDescriptor(kOfxImageEffectSimpleSourceClipName);
    OFX::ClipDescriptor matteDescriptor("Matte");
    OFX::ClipDescriptor outputDescriptor(kOfxImageEffectOutputClipName);
    for (OFX::ClipDescriptor* d : {&sourceDescriptor, &matteDescriptor, &outputDescriptor})
      d->AddClipSourceControls(OFX::Properties::ContextFilter, properties, controls);

    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), nullptr, &manager, own->ID(),
                                                       main->ID(), properties);
    effect->SetInComposition(true);
    instance = std::make_shared<OFX::PluginContextInstance>(&manager, &manager, effect.get());
    instance->SetStartFrame(20);
    const std::vector<OFX::Properties::PixelDepth> depths = {OFX::Properties::BitDepthByte,
                                                             OFX::Properties::BitDepthFloat};
    source = std::make_shared<OFX::ClipInstance>(instance.get(), sourceDescriptor, depths);
    matte = std::make_shared<OFX::ClipInstance>(instance.get(), matteDescriptor, depths);
    output = std::make_shared<OFX::ClipInstance>(instance.get(), outputDescriptor, depths);
    OFX::FillPropertySuite(propertySuite);
    OFX::FillImageEffectSuite(imageEffectSuite);
  }

  // Puts the effect on a clip of the editor sequence.
  void OnSequenceClip(const std::shared_ptr<project::VisualObject>& clip) {
    effect->SetInComposition(false);
    effect->SetParentID(clip->ID());
    effect->SetParentTimelineID(sequence->ID());
    instance->SetStartFrame(clip->StartFrame());
  }

  // Replaces the effect by a transition on the editor sequence, with one
  // clip "SourceFrom" in place of "Source"; answers that clip.
  OFX::ClipInstance& MakeTransition() {
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindTransition,
                                                       project::NewObjectID(), nullptr, &manager, zytl::ZyID(),
                                                       sequence->ID(), properties);
    instance = std::make_shared<OFX::PluginContextInstance>(&manager, &manager, effect.get());
    OFX::ClipDescriptor from(kOfxImageEffectTransitionSourceFromClipName);
    source = std::make_shared<OFX::ClipInstance>(instance.get(), from, std::vector<OFX::Properties::PixelDepth>{});
    return *source;
  }

  void Pick(const zytl::ZyID& layer) { properties->SetStaticValue("Matte", layer); }

  void Update(OFX::ClipInstance& clip, int width, int height, double aspect, const OfxRectD& outputRegion = {}) {
    clip.UpdateForAction(width, height, aspect, preferences, outputRegion, true);
  }

  static OfxPropertySetHandle Handle(OFX::ClipInstance& clip) { return OFX::PropertySetHandleOf(&clip); }
  static OfxImageClipHandle ClipHandle(OFX::ClipInstance& clip) {
    return reinterpret_cast<OfxImageClipHandle>(Handle(clip));
  }

  project::testing::ProjectBuilder builder;
  FakePluginManager manager;
  std::shared_ptr<project::MediaAsset> footage, second;
  std::shared_ptr<project::CompositionAsset> main;
  std::shared_ptr<project::AssetLayer> own, later;
  std::shared_ptr<project::GradeLayer> grade;
  std::shared_ptr<project::CameraLayer> camera;
  std::shared_ptr<project::EditorSequence> sequence;
  std::shared_ptr<project::AssetVisualObject> videoClip;
  std::shared_ptr<project::TextVisualObject> textClip;
  std::shared_ptr<project::PropertyManager> properties = std::make_shared<project::PropertyManager>();
  project::AbstractPluginUITreeNode::Ptr controls = project::PluginUINode::CreateRoot();
  std::shared_ptr<project::EffectInstance> effect;
  std::shared_ptr<OFX::PluginContextInstance> instance;
  std::shared_ptr<OFX::ClipInstance> source, matte, output;
  OFX::OutputPreferences preferences;
  OfxPropertySuiteV1 propertySuite{};
  OfxImageEffectSuiteV1 imageEffectSuite{};
};

}  // namespace kavo::pendrel::ofxtest
