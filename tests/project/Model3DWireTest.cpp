// The import process's answer: an asset written and read back is the same
// asset (batches, materials, maps with their pixels, groups and their
// placement), and bytes cut short or changed are refused, never trusted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DWire.h"

namespace {

using namespace kavo::project;

// Builds an asset that uses every part the wire format carries. It has two batches with distinct
// float patterns, one material with colour, opacity, shininess, a non-ASCII map filename and one
// embedded 2 x 1 map shared by two slots, and a second material with a linear colour. It also has
// a two-level group tree and a node tree that mirrors it by group ID.
std::shared_ptr<Model3DAsset> WireSample() {
  // Three and six vertices of kFloatsPerVertex floats each. Batch a holds 0, 0.5, 1, ... and batch
  // b holds 0, -1, -2, ..., so a swap or shift between them shows.
  std::vector<float> a(3 * GeometryBatch::kFloatsPerVertex), b(6 * GeometryBatch::kFloatsPerVertex);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i) * 0.5f;
  for (size_t i = 0; i < b.size(); ++i) b[i] = -static_cast<float>(i);
  auto red = std::make_shared<Model3DMaterial>();
  red->SetDiffuseColor(KavoColor(1, 0, 0, 1));
  red->SetOpacity(40);
  red->SetShininess(12);
  // The wide string with a u-umlaut checks that characters beyond ASCII survive the round trip.
  red->SetTextureMapFilename(Model3DMaterial::BumpMap, L"/maps/b\u00fcmp.png");
  auto map = ImageAsset::Create(L"m.glb*0", 2, 1, L"m.glb*0");
  ImageAsset::PixelBuffer pixels;
  pixels.status = ImagePixels_Read;
  pixels.width = 2;
  pixels.height = 1;
  pixels.channelOrder = ZyChannelOrder_BGRA;
  // Two BGRA pixels of 4 bytes make a row of 8 bytes, and one row gives a byteSize of 8.
  pixels.rowBytes = 8;
  pixels.byteSize = 8;
  pixels.pixels.reset(new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8});
  map->SetPixels(pixels);
  red->SetEmbeddedMap(Model3DMaterial::DiffuseMap, map);
  red->SetEmbeddedMap(Model3DMaterial::SpecularMap, map);
  red->SetTextureMapFilename(Model3DMaterial::DiffuseMap, L"m.glb*0");
  auto blue = std::make_shared<Model3DMaterial>();
  blue->SetDiffuseColor(KavoColor(0, 0, 1, 1, true));
  auto root = std::make_shared<Model3DGroup>(L"Root");
  auto child = std::make_shared<Model3DGroup>(L"child");
  child->AddGeometryBatch(1);
  root->AddGeometryBatch(0);
  root->AddChildGroup(child);
  Model3DTransformNode::Matrix m;
  m(0, 3) = 5;
  auto rootNode = std::make_shared<Model3DTransformNode>(root->ID());
  rootNode->AddChildNode(std::make_shared<Model3DTransformNode>(child->ID(), m));
  auto asset = Model3DAsset::Create(L"sample", {std::make_shared<GeometryBatch>(a, 0), std::make_shared<GeometryBatch>(b, 1)},
                                    {red, blue}, root);
  asset->SetRootTransformNode(rootNode);
  return asset;
}

// Collects each chunk the writer hands to the sink. The sink always returns true, and a false
// result from the writer fails the test.
std::string Written(const Model3DAsset& asset) {
  std::string bytes;
  EXPECT_TRUE(WriteModel3DWire(asset, [&](const void* b, size_t n) {
    bytes.append(static_cast<const char*>(b), n);
    return true;
  }));
  return bytes;
}

TEST(Model3DWire, AnAssetReadsBackAsItWasWritten) {
  const auto sample = WireSample();
  const std::string bytes = Written(*sample);
  std::string error;
  // Reads from memory with default import options; on failure the reason lands in error.
  const auto back = ReadModel3DWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    Model3DImportOptions(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Name(), L"sample");
  ASSERT_EQ(back->GeometryBatches().size(), 2u);
  // Floats must compare exactly equal, so the format may not round them.
  EXPECT_EQ(back->GeometryBatches()[0]->FloatData(), sample->GeometryBatches()[0]->FloatData());
  EXPECT_EQ(back->GeometryBatches()[1]->FloatData(), sample->GeometryBatches()[1]->FloatData());
  EXPECT_EQ(back->GeometryBatches()[1]->MaterialIndex(), 1);
  ASSERT_EQ(back->Materials().size(), 2u);
  const auto& red = *back->Materials()[0];
  EXPECT_EQ(red.DiffuseColor(), KavoColor(1, 0, 0, 1));
  EXPECT_EQ(red.Opacity(), 40.0f);
  EXPECT_EQ(red.Shininess(), 12.0f);
  EXPECT_EQ(std::wstring(red.TextureMapFilename(Model3DMaterial::BumpMap)), L"/maps/b\u00fcmp.png");
  EXPECT_EQ(std::wstring(red.TextureMapFilename(Model3DMaterial::DiffuseMap)), L"m.glb*0");
  ASSERT_TRUE(red.EmbeddedMap(Model3DMaterial::DiffuseMap));
  EXPECT_EQ(red.EmbeddedMap(Model3DMaterial::DiffuseMap), red.EmbeddedMap(Model3DMaterial::SpecularMap))
      << "a map shared by two slots stays one picture";
  const auto pixels = red.EmbeddedMap(Model3DMaterial::DiffuseMap)->GetPixels(ZyChannelDataType_UInt8, 0, 0, false);
  ASSERT_EQ(pixels.status, ImagePixels_Read);
  EXPECT_EQ(pixels.width, 2);
  EXPECT_EQ(pixels.channelOrder, ZyChannelOrder_BGRA);
  EXPECT_EQ(std::memcmp(pixels.pixels.get(), "\1\2\3\4\5\6\7\10", 8), 0);
  EXPECT_TRUE(back->Materials()[1]->DiffuseColor().IsLinear());
  ASSERT_TRUE(back->RootGroup());
  ASSERT_EQ(back->RootGroup()->ChildGroups().size(), 1u);
  EXPECT_EQ(back->RootGroup()->ChildGroups()[0]->Name(), L"child");
  EXPECT_EQ(back->RootGroup()->ChildGroups()[0]->GeometryBatches(), std::vector<uint64_t>{1});
  ASSERT_TRUE(back->RootTransformNode());
  ASSERT_EQ(back->RootTransformNode()->ChildNodes().size(), 1u);
  const auto& node = *back->RootTransformNode()->ChildNodes()[0];
  EXPECT_EQ(node.GroupID(), back->RootGroup()->ChildGroups()[0]->ID());
  EXPECT_EQ(node.BaseMatrix()(0, 3), 5.0f);
}

TEST(Model3DWire, BytesCutShortOrChangedAreRefused) {
  const std::string bytes = Written(*WireSample());
  // Every strict prefix, down to zero bytes, must be refused with the damage message.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    EXPECT_FALSE(ReadModel3DWire(reinterpret_cast<const uint8_t*>(bytes.data()), n, Model3DImportOptions(), &error))
        << n;
    EXPECT_NE(error.find("the import's answer is damaged"), std::string::npos) << n << ": " << error;
  }
  // One trailing byte beyond the end is refused too, and a null error pointer is accepted.
  std::string longer = bytes + "x";
  EXPECT_FALSE(ReadModel3DWire(reinterpret_cast<const uint8_t*>(longer.data()), longer.size(), Model3DImportOptions(),
                               nullptr));
  // Every byte changed in turn: refused, or read as a whole asset.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    // XOR with 0xA5 flips four of the eight bits of byte i.
    changed[i] = static_cast<char>(changed[i] ^ 0xA5);
    const auto asset = ReadModel3DWire(reinterpret_cast<const uint8_t*>(changed.data()), changed.size(),
                                       Model3DImportOptions(), nullptr);
    // A changed byte can still yield a readable asset, for instance inside float data. In that
    // case every batch's material index must still lie inside the materials list.
    if (!asset) continue;
    for (const auto& batch : asset->GeometryBatches())
      EXPECT_LT(static_cast<size_t>(batch->MaterialIndex()), asset->Materials().size()) << i;
  }
}

}  // namespace
