/*
 * Implements ProjectBuilder's factories and two free helpers. Each factory creates one asset or
 * sequence and registers it in the builder's project. Place sets the static transform properties
 * of a layer. BuildSampleProject uses a single builder to assemble the full sample scene. Assets
 * are created first because later layers refer to them by pointer and sequence clips refer to them
 * by ID. Layers are appended through the header's Add template, so the order of the Add calls is
 * the order of the layers in each composition.
 */
#include "siblings/project/testing/ProjectBuilder.h"

#include <algorithm>
#include <array>

namespace kavo::project::testing {

std::shared_ptr<MediaAsset> ProjectBuilder::Media(const std::wstring& name, int width, int height, double frameRate,
                                                  int frameCount, bool withAudio) {
  // The audio length in 48 kHz samples follows the video duration: 250 frames at 25 fps is 10 s,
  // which gives 480000 samples. A frame count or rate of zero or less gives zero samples instead
  // of dividing by zero.
  auto audio = withAudio ? std::make_shared<MediaAudioStream>(48000, static_cast<int64_t>(frameCount > 0 && frameRate > 0
                                                                                              ? frameCount / frameRate * 48000
                                                                                              : 0))
                         : nullptr;
  // When withAudio is false the audio stream is null and the asset has video only.
  auto asset = MediaAsset::Create(name, std::make_shared<MediaVideoStream>(width, height, frameCount, frameRate), audio);
  project_->Assets().Add(asset);
  return asset;
}

std::shared_ptr<MediaAsset> ProjectBuilder::AudioOnly(const std::wstring& name, int64_t sampleCount) {
  // There is no video stream. The default sampleCount of 48000 * 60 is one minute.
  auto asset = MediaAsset::Create(name, nullptr, std::make_shared<MediaAudioStream>(48000, sampleCount));
  project_->Assets().Add(asset);
  return asset;
}

std::shared_ptr<ImageAsset> ProjectBuilder::Image(const std::wstring& name, int width, int height) {
  // The path is derived from the name only: "Still" gives /images/Still.png. Nothing is read from
  // disk here.
  auto asset = ImageAsset::Create(name, width, height, L"/images/" + name + L".png");
  project_->Assets().Add(asset);
  return asset;
}

std::shared_ptr<SolidAsset> ProjectBuilder::Solid(const std::wstring& name, int width, int height,
                                                  const KavoColor& color) {
  auto asset = SolidAsset::Create(name, width, height, color);
  project_->Assets().Add(asset);
  return asset;
}

std::shared_ptr<Model3DAsset> ProjectBuilder::Cube(const std::wstring& name, int batches) {
  // There are 12 triangles, so a batch count is kept within 1 to 12, which leaves no batch empty.
  // For example, 0 becomes 1 and 20 becomes 12.
  batches = std::clamp(batches, 1, 12);
  // Corners of the unit cube and its faces as two triangles each, with the
  // face normal.
  static const float c[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
  static const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<std::vector<float>> data(static_cast<size_t>(batches));
  int triangle = 0;
  for (int f = 0; f < 6; ++f) {
    for (const auto& corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      // Triangle t of 0 to 11 goes to batch t * batches / 12, which is a non-decreasing split.
      // With 2 batches, triangles 0-5 go to batch 0 and 6-11 to batch 1. With 5 batches the counts
      // are 3, 2, 3, 2, 2.
      auto& out = data[static_cast<size_t>(triangle * batches / 12)];
      for (int k : corners) {
        const float* p = c[faces[f][k]];
        // The cube has side 1 and is centred on the origin. Each vertex is 11 floats: position,
        // uv, the constants 1, 0, 0, then the normal.
        out.insert(out.end(), {p[0], p[1], p[2], uv[k][0], uv[k][1], 1.0f, 0.0f, 0.0f, normals[f][0], normals[f][1],
                               normals[f][2]});
      }
      ++triangle;
    }
  }
  std::vector<std::shared_ptr<GeometryBatch>> list;
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  for (int b = 0; b < batches; ++b) {
    // Material index b ties batch b to materials[b]. data[b] is moved out and is not read again.
    list.push_back(std::make_shared<GeometryBatch>(std::move(data[static_cast<size_t>(b)]), b));
    auto material = std::make_shared<Model3DMaterial>();
    // Batches differ in green and shininess. Batch 0 has green 0.25 and shininess 10; batch 1 has
    // green 0.30 and shininess 20.
    material->SetDiffuseColor(KavoColor(0.5f, 0.25f + 0.05f * static_cast<float>(b), 0.1f, 1.0f));
    material->SetShininess(10.0f * static_cast<float>(b + 1));
    // Texture slot 0 gets a per-batch name, for example /textures/Cube_1.png.
    material->SetTextureMapFilename(0, L"/textures/" + name + L"_" + std::to_wstring(b) + L".png");
    materials.push_back(std::move(material));
  }
  auto asset = Model3DAsset::Create(name, std::move(list), std::move(materials));
  project_->Assets().Add(asset);
  return asset;
}

std::shared_ptr<CompositionAsset> ProjectBuilder::Composition(const std::wstring& name, int width, int height,
                                                              double frameRate, int frameCount) {
  auto composition = CompositionAsset::Create(name, AudioVideoSettings(width, height, frameRate, frameCount));
  project_->Assets().Add(composition);
  return composition;
}

std::shared_ptr<EditorSequence> ProjectBuilder::Sequence(int width, int height, double frameRate, int frameCount) {
  auto sequence = EditorSequence::Create(AudioVideoSettings(width, height, frameRate, frameCount));
  // Setting the sequence replaces any sequence set earlier on the same project.
  project_->SetSequence(sequence);
  return sequence;
}

// The scale is uniform across x, y and z. All three values are static, not keyframed.
void Place(AbstractLayer& layer, const Point3D& position, double scale, float rotationZ) {
  PropertyManager& p = *layer.Properties();
  p.SetStaticValue("position", position);
  p.SetStaticValue("scale", Scale3D(scale, scale, scale));
  p.SetStaticValue("rotationZ", rotationZ);
}

SampleProject BuildSampleProject() {
  ProjectBuilder b;
  SampleProject s;
  s.project = b.Get();
  s.footage = b.Media(L"Footage", 1920, 1080, 25.0, 250);
  s.music = b.AudioOnly(L"Music");
  s.image = b.Image(L"Still", 640, 480);
  s.solid = b.Solid(L"Red", 800, 600, KavoColor(1.0f, 0.0f, 0.0f, 1.0f));
  s.cube = b.Cube(L"Cube", 2);
  s.nested = b.Composition(L"Nested", 800, 600, 25.0, 100);
  s.main = b.Composition(L"Main", 1920, 1080, 25.0, 250);

  // The camera sits 1500 units in front along negative z.
  s.camera = b.Add(s.main, CameraLayer::Create(L"Camera", 0, 250));
  s.camera->Properties()->SetStaticValue("position", Point3D(0.0f, 0.0f, -1500.0f));
  // The key light covers frames 0-100 and the hidden fill light covers 50-250, so the two overlap
  // on 50-100.
  s.keyLight = b.Add(s.main, LightLayer::Create(L"Key light", 0, 100, LightPoint));
  s.keyLight->Properties()->SetStaticValue("position", Point3D(300.0f, -200.0f, -400.0f));
  s.fillLight = b.Add(s.main, LightLayer::Create(L"Fill light", 50, 250, LightSpot));
  s.fillLight->SetVisible(false);
  s.title = b.Add(s.main, TextLayer::Create(L"Title", 0, 250, TextBox::FromText(L"Hello\nWorld", TextTokenFormat::Create(40))));

  // Grandparent, parent and child form a chain through Add's parent argument. Each level gets a
  // different position, scale and rotation.
  s.grandparent = b.Add(s.main, std::make_shared<PointLayer>(zytl::ZyID(), L"Grandparent", 0, 250));
  Place(*s.grandparent, Point3D(100.0f, 50.0f, 0.0f), 2.0, 30.0f);
  s.parent = b.Add(s.main, std::make_shared<PointLayer>(zytl::ZyID(), L"Parent", 10, 200), s.grandparent);
  Place(*s.parent, Point3D(-20.0f, 40.0f, 10.0f), 0.5, -45.0f);
  s.child = b.Add(s.main, AssetLayer::Create(L"Child", s.footage, 20, 120, 5), s.parent);
  Place(*s.child, Point3D(7.0f, -3.0f, 0.0f), 1.5, 10.0f);
  s.child->Properties()->SetStaticValue("anchorPoint", Point3D(2.0f, 1.0f, 0.0f));
  // Animated, so that times matter: rotationZ 10 -> 50 over the first second.
  s.child->Properties()->KeyFrames("rotationZ")->Set(0, 10.0f);
  s.child->Properties()->KeyFrames("rotationZ")->Set(1000, 50.0f);

  s.model = b.Add(s.main, Model3DLayer::Create(L"Model", 0, 250));
  // The model layer shows the two-batch cube made above.
  s.model->AddModel(s.cube);
  s.grade = b.Add(s.main, GradeLayer::Create(L"Grade", 0, 250, 1920, 1080));
  s.effect3D = b.Add(s.main, Effect3DLayer::Create(L"Effect 3D", 0, 250));
  // The precomp layer shows "Nested", while inner is added to "Nested" rather than "Main", giving
  // one level of nesting.
  s.precomp = b.Add(s.main, AssetLayer::Create(L"Precomp", s.nested, 25, 125));
  s.inner = b.Add(s.nested, AssetLayer::Create(L"Inner", s.solid, 0, 100));

  // The sequence settings differ from those of "Main", so code that reads the sequence cannot
  // borrow the composition's size or rate.
  s.sequence = b.Sequence(1280, 720, 30.0, 300);
  // Clips refer to assets by ID, so the footage and music must already be in the project's asset
  // list.
  s.videoClip = AssetVisualObject::Create(L"Video", s.footage->ID(), 10, 110, 5);
  s.textClip = TextVisualObject::Create(L"Text", 20, 80, TextBox::FromText(L"Caption", TextTokenFormat::Create(32)));
  s.audioClip = AssetAudioObject::Create(L"Audio", s.music->ID(), 0, 150);
  s.sequence->AddVisualObject(s.videoClip);
  s.sequence->AddVisualObject(s.textClip);
  s.sequence->AddAudioObject(s.audioClip);
  return s;
}

}  // namespace kavo::project::testing
