/*
 * Turns a model asset into one byte stream and back. WriteModel3DWire pushes its fields through a
 * buffering Writer: a magic tag, the name, the distinct embedded maps, the materials, the geometry
 * batches and the group tree, with each group's node matrix when the transform tree mirrors the
 * group tree. ReadModel3DWire reads the same fields in the same order with a Reader that checks
 * every bound. Materials refer to maps, and groups to batches, by index, so each index is checked
 * against what was read before it.
 */
#include "siblings/project/assets/Model3DWire.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"

namespace kavo::project {

namespace {

// The first bytes of every stream; reading refuses anything else as "no model".
constexpr char kMagic[8] = {'P', 'D', 'M', 'O', 'D', 'E', 'L', '1'};
// A group tree deeper than the importer cuts is no tree of ours.
constexpr int kMaxWireDepth = Model3DFileImporter::kMaxNodeDepth + 2;

// Gathers small values in a 64 KiB buffer and hands them to the sink in blocks. Once the sink
// refuses, every later write is dropped and Finish answers false.
class Writer {
 public:
  explicit Writer(const Model3DWireSink& sink) : sink_(sink) {}
  ~Writer() = default;

  void Bytes(const void* bytes, size_t size) {
    if (!ok_) return;
    // Flushing first keeps the bytes in order: the buffered values must reach the sink before the
    // array written after them.
    if (size >= kBuffer) {  // large arrays go straight through
      Flush();
      ok_ = ok_ && sink_(bytes, size);
      return;
    }
    // A value that would overflow the buffer sends the buffer first, so no block passed to the
    // sink is longer than kBuffer.
    if (buffer_.size() + size > kBuffer) Flush();
    const auto* b = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), b, b + size);
  }
  // Copies the value's raw bytes in the machine's own order, and the Reader copies them back the
  // same way.
  template <typename T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  // Every character takes four bytes whatever the width of wchar_t, after a four-byte length; "ab"
  // makes 12 bytes.
  void Text(const std::wstring& text) {
    Value<uint32_t>(static_cast<uint32_t>(text.size()));
    for (wchar_t c : text) Value<uint32_t>(static_cast<uint32_t>(c));
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  static constexpr size_t kBuffer = 1 << 16;
  void Flush() {
    // The buffer is cleared even when the sink refuses, since nothing after that is sent.
    if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  const Model3DWireSink& sink_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

// Reads from a fixed span. A read that would pass the end fails without moving, so a caller can
// test each field in turn.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Bytes(void* out, size_t size) {
    if (size > Left()) return false;
    std::memcpy(out, data_ + at_, size);
    at_ += size;
    return true;
  }
  template <typename T>
  bool Value(T* v) {
    return Bytes(v, sizeof *v);
  }
  // A count of items of at least `itemBytes` each, no more than the bytes
  // left could hold.
  bool Count(uint64_t* count, size_t itemBytes) {
    // Dividing rather than multiplying keeps huge counts from overflowing: with 100 bytes left and
    // 8-byte items, at most 12 pass.
    return Value(count) && *count <= Left() / itemBytes;
  }
  bool Count32(uint32_t* count, size_t itemBytes) {
    return Value(count) && *count <= Left() / itemBytes;
  }
  bool Text(std::wstring* text) {
    uint32_t n = 0;
    if (!Count32(&n, 4)) return false;
    // Count32 has already proved that four bytes per character remain, so the reads in the loop
    // cannot run past the end.
    text->resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = 0;
      Value(&c);
      // Values past the last Unicode code point are refused.
      if (c > 0x10FFFF) return false;
      (*text)[i] = static_cast<wchar_t>(c);
    }
    return true;
  }
  // NaN and infinity are refused, so no such value reaches a material, a matrix or a vertex.
  bool Finite(float* v) { return Value(v) && std::isfinite(*v); }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Writes the four channels in the colour's own space and then that space's flag: 17 bytes, the
// size the material count check assumes for each colour.
void WriteColour(Writer& w, const KavoColor& c) {
  const bool linear = c.IsLinear();
  w.Value<float>(c.R(linear));
  w.Value<float>(c.G(linear));
  w.Value<float>(c.B(linear));
  w.Value<float>(c.A());
  w.Value<uint8_t>(linear ? 1 : 0);
}

bool ReadColour(Reader& r, KavoColor* c) {
  float v[4];
  uint8_t linear = 0;
  for (float& f : v)
    if (!r.Finite(&f)) return false;
  if (!r.Value(&linear) || linear > 1) return false;
  *c = KavoColor(v[0], v[1], v[2], v[3], linear == 1);
  return true;
}

// Answers 0 for an order or type it does not know, and ReadImage takes that as damage; RGBA
// Float16 gives 4 × 2 = 8.
int BytesPerPixel(int32_t order, int32_t type) {
  int channels = 0;
  switch (order) {
    case ZyChannelOrder_BGR:
    case ZyChannelOrder_RGB: channels = 3; break;
    case ZyChannelOrder_BGRA:
    case ZyChannelOrder_RGBA: channels = 4; break;
    default: return 0;
  }
  switch (type) {
    case ZyChannelDataType_UInt8: return channels;
    case ZyChannelDataType_Float16: return channels * 2;
    case ZyChannelDataType_Float32: return channels * 4;
    default: return 0;
  }
}

void WriteImage(Writer& w, const ImageAsset& image) {
  const ImageAsset::PixelBuffer p =
      image.GetPixels(image.PixelChannelDataType(), 0, 0, false);
  // A picture whose pixels cannot be read still writes its names and formats, but with zero sizes
  // and no pixel bytes, so the reader gets a null map for it.
  const bool usable = p.status == ImagePixels_Read && p.pixels && p.byteSize > 0;
  w.Text(image.Name());
  w.Text(image.FilePath());
  w.Value<int32_t>(usable ? p.width : 0);
  w.Value<int32_t>(usable ? p.height : 0);
  w.Value<int32_t>(p.channelOrder);
  w.Value<int32_t>(p.dataType);
  w.Value<int32_t>(usable ? p.rowBytes : 0);
  w.Value<uint8_t>(p.linear ? 1 : 0);
  w.Value<uint64_t>(usable ? static_cast<uint64_t>(p.byteSize) : 0);
  if (usable) w.Bytes(p.pixels.get(), static_cast<size_t>(p.byteSize));
}

// Null for a picture without pixels (the map is then drawn without it).
bool ReadImage(Reader& r, std::shared_ptr<ImageAsset>* out) {
  std::wstring name, path;
  int32_t width = 0, height = 0, order = 0, type = 0, rowBytes = 0;
  uint8_t linear = 0;
  uint64_t byteSize = 0;
  if (!r.Text(&name) || !r.Text(&path) || !r.Value(&width) || !r.Value(&height) || !r.Value(&order) ||
      !r.Value(&type) || !r.Value(&rowBytes) || !r.Value(&linear) || linear > 1 || !r.Value(&byteSize) ||
      byteSize > r.Left())
    return false;
  // Zero pixel bytes is accepted only with zero dimensions, which is what WriteImage writes for an
  // unusable picture.
  if (byteSize == 0) {
    if (width != 0 || height != 0) return false;
    out->reset();
    return true;
  }
  const int bpp = BytesPerPixel(order, type);
  // Each row must hold a whole row of pixels, and the bytes must be exactly rowBytes times height,
  // with the products taken in 64 bits. A picture 10 RGBA UInt8 pixels wide (40 bytes) and 5 high,
  // with rowBytes 40, needs exactly 200 bytes.
  if (bpp == 0 || width <= 0 || height <= 0 || int64_t{width} * height > ImageAsset::kMaxPixelCount ||
      int64_t{rowBytes} < int64_t{width} * bpp || byteSize != uint64_t(int64_t{rowBytes} * height))
    return false;
  ImageAsset::PixelBuffer pixels;
  pixels.status = ImagePixels_Read;
  pixels.width = width;
  pixels.height = height;
  pixels.channelOrder = static_cast<ZyChannelOrder>(order);
  pixels.dataType = static_cast<ZyChannelDataType>(type);
  pixels.rowBytes = rowBytes;
  pixels.byteSize = static_cast<int64_t>(byteSize);
  pixels.linear = linear == 1;
  pixels.pixels.reset(new uint8_t[byteSize]);
  // The earlier check that byteSize does not pass Left makes this read whole.
  r.Bytes(pixels.pixels.get(), byteSize);
  auto image = ImageAsset::Create(std::move(name), width, height, std::move(path));
  image->SetPixels(std::move(pixels));
  *out = std::move(image);
  return true;
}

// For each group: the name, the batch count and indices, then the base matrix row by row when a
// node goes with it, then the child count and each child in turn. ReadGroup reads in that order.
void WriteGroup(Writer& w, const Model3DGroup& group, const Model3DTransformNode* node) {
  w.Text(group.Name());
  w.Value<uint32_t>(static_cast<uint32_t>(group.GeometryBatches().size()));
  for (uint64_t b : group.GeometryBatches()) w.Value<uint64_t>(b);
  if (node) {
    const auto& m = node->BaseMatrix();
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) w.Value<float>(m(row, column));
  }
  const auto& children = group.ChildGroups();
  w.Value<uint32_t>(static_cast<uint32_t>(children.size()));
  for (size_t c = 0; c < children.size(); ++c)
    WriteGroup(w, *children[c], node ? node->ChildNodes()[c].get() : nullptr);
}

// Whether the transform tree mirrors the group tree, node for group.
bool Mirrors(const Model3DGroup& group, const Model3DTransformNode& node, int depth) {
  // The depth bound stops the walk of any tree deeper than the reader would take.
  if (depth > kMaxWireDepth || node.GroupID() != group.ID() ||
      node.ChildNodes().size() != group.ChildGroups().size())
    return false;
  for (size_t c = 0; c < group.ChildGroups().size(); ++c)
    if (!node.ChildNodes()[c] || !Mirrors(*group.ChildGroups()[c], *node.ChildNodes()[c], depth + 1)) return false;
  return true;
}

// Builds a fresh group and, when `withNodes`, a node carrying that new group's ID, so the rebuilt
// tree mirrors the rebuilt groups. Every batch index must be below `batchCount`.
bool ReadGroup(Reader& r, uint64_t batchCount, bool withNodes, int depth, std::shared_ptr<Model3DGroup>* group,
               std::shared_ptr<Model3DTransformNode>* node) {
  if (depth > kMaxWireDepth) return false;
  std::wstring name;
  uint32_t count = 0;
  if (!r.Text(&name) || !r.Count32(&count, 8)) return false;
  *group = std::make_shared<Model3DGroup>(std::move(name));
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t b = 0;
    if (!r.Value(&b) || b >= batchCount) return false;
    (*group)->AddGeometryBatch(b);
  }
  if (withNodes) {
    Model3DTransformNode::Matrix m;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        if (!r.Finite(&m(row, column))) return false;
    *node = std::make_shared<Model3DTransformNode>((*group)->ID(), m);
  }
  uint32_t children = 0;
  if (!r.Count32(&children, 12)) return false;  // a name's length, a batch count, a child count
  for (uint32_t c = 0; c < children; ++c) {
    std::shared_ptr<Model3DGroup> childGroup;
    std::shared_ptr<Model3DTransformNode> childNode;
    // A child is attached only after it has been read whole; any failure below ends the whole
    // read.
    if (!ReadGroup(r, batchCount, withNodes, depth + 1, &childGroup, &childNode)) return false;
    (*group)->AddChildGroup(childGroup);
    if (withNodes) (*node)->AddChildNode(childNode);
  }
  return true;
}

}  // namespace

// Sections follow in a fixed order (tag, name, maps, materials, batches, group flags, tree), and
// ReadModel3DWire expects exactly this order.
bool WriteModel3DWire(const Model3DAsset& asset, const Model3DWireSink& sink) {
  Writer w(sink);
  w.Bytes(kMagic, sizeof kMagic);
  w.Text(asset.Name());
  // Maps the materials carry, each once.
  std::vector<const ImageAsset*> images;
  std::map<const ImageAsset*, int32_t> imageIndex;
  for (const auto& material : asset.Materials())
    for (int k = 0; k < Model3DMaterial::kTextureMapCount; ++k)
      if (const ImageAsset* image = material ? material->EmbeddedMap(k).get() : nullptr)
        if (imageIndex.emplace(image, static_cast<int32_t>(images.size())).second) images.push_back(image);
  w.Value<uint32_t>(static_cast<uint32_t>(images.size()));
  for (const ImageAsset* image : images) WriteImage(w, *image);
  // A null material is written as a default one, so the material count and the indices of later
  // materials still match.
  const Model3DMaterial fallback;
  w.Value<uint32_t>(static_cast<uint32_t>(asset.Materials().size()));
  for (const auto& pointer : asset.Materials()) {
    const Model3DMaterial& m = pointer ? *pointer : fallback;
    WriteColour(w, m.DiffuseColor());
    WriteColour(w, m.SpecularColor());
    WriteColour(w, m.AmbientColor());
    WriteColour(w, m.EmissiveColor());
    for (float v : {m.Shininess(), m.DiffuseReflectivity(), m.SpecularReflectivity(), m.Opacity(), m.MaxBumpDepth(),
                    m.RefractionAmount(), m.RefractionIndex()})
      w.Value<float>(v);
    w.Value<uint8_t>(m.IsSemiTransparent() && m.Opacity() >= 100.0f ? 1 : 0);
    w.Value<uint8_t>(m.OverrideMaterial() ? 1 : 0);
    w.Value<int32_t>(m.ReflectionMode());
    for (int k = 0; k < Model3DMaterial::kTextureMapCount; ++k) {
      w.Text(m.TextureMapFilename(k));
      const ImageAsset* image = m.EmbeddedMap(k).get();
      // Every embedded map was indexed above, so the lookup finds it; -1 stands for no map.
      w.Value<int32_t>(image ? imageIndex[image] : -1);
    }
  }
  w.Value<uint32_t>(static_cast<uint32_t>(asset.GeometryBatches().size()));
  for (const auto& batch : asset.GeometryBatches()) {
    const std::vector<float> none;
    // A null batch is written with material 0 and no floats.
    const std::vector<float>& data = batch ? batch->FloatData() : none;
    w.Value<int32_t>(batch ? batch->MaterialIndex() : 0);
    w.Value<uint64_t>(data.size());
    if (!data.empty()) w.Bytes(data.data(), data.size() * sizeof(float));
  }
  const auto& root = asset.RootGroup();
  const auto& node = asset.RootTransformNode();
  // Matrices go out only when the transform tree matches the group tree node for group; otherwise
  // the reader gets groups without nodes.
  const bool withNodes = root && node && Mirrors(*root, *node, 0);
  w.Value<uint8_t>(root ? 1 : 0);
  w.Value<uint8_t>(withNodes ? 1 : 0);
  if (root) WriteGroup(w, *root, withNodes ? node.get() : nullptr);
  return w.Finish();
}

std::shared_ptr<Model3DAsset> ReadModel3DWire(const uint8_t* data, size_t size, const Model3DImportOptions& options,
                                              std::string* error) {
  // Each failure names the part found damaged; the lambda's null converts to an empty asset
  // pointer.
  auto fail = [&](const char* what) {
    if (error) *error = std::string("the import's answer is damaged (") + what + ")";
    return nullptr;
  };
  if (!data) return fail("no bytes");
  Reader r(data, size);
  char magic[sizeof kMagic];
  if (!r.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return fail("no model");
  std::wstring name;
  if (!r.Text(&name)) return fail("name");
  uint32_t imageCount = 0;
  // A picture takes at least its two names' lengths and its numbers.
  if (!r.Count32(&imageCount, 37)) return fail("maps");
  std::vector<std::shared_ptr<ImageAsset>> images(imageCount);
  for (auto& image : images)
    if (!ReadImage(r, &image)) return fail("map");
  uint32_t materialCount = 0;
  // The least a material takes: four 17-byte colours, seven floats, two flag bytes and the
  // four-byte reflection mode, and then each map's name length and image index.
  if (!r.Count32(&materialCount, 4 * 17 + 7 * 4 + 6 + 4 * 8)) return fail("materials");
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  materials.reserve(materialCount);
  for (uint32_t i = 0; i < materialCount; ++i) {
    auto m = std::make_shared<Model3DMaterial>();
    KavoColor colours[4];
    for (KavoColor& c : colours)
      if (!ReadColour(r, &c)) return fail("material colour");
    m->SetDiffuseColor(colours[0]);
    m->SetSpecularColor(colours[1]);
    m->SetAmbientColor(colours[2]);
    m->SetEmissiveColor(colours[3]);
    float v[7];
    for (float& f : v)
      if (!r.Finite(&f)) return fail("material value");
    m->SetShininess(v[0]);
    m->SetDiffuseReflectivity(v[1]);
    m->SetSpecularReflectivity(v[2]);
    m->SetOpacity(v[3]);
    m->SetMaxBumpDepth(v[4]);
    m->SetRefractionAmount(v[5]);
    m->SetRefractionIndex(v[6]);
    uint8_t semi = 0, override = 0;
    int32_t reflection = 0;
    // The reflection mode must lie between PlanarReflection and EnvironmentReflection.
    if (!r.Value(&semi) || semi > 1 || !r.Value(&override) || override > 1 || !r.Value(&reflection) ||
        reflection < Model3DMaterial::PlanarReflection || reflection > Model3DMaterial::EnvironmentReflection)
      return fail("material mode");
    m->SetSemiTransparent(semi == 1);
    m->SetOverrideMaterial(override == 1);
    m->SetReflectionMode(reflection);
    for (int k = 0; k < Model3DMaterial::kTextureMapCount; ++k) {
      std::wstring map;
      int32_t image = -1;
      // -1 means no map; any other value must index the maps read above.
      if (!r.Text(&map) || !r.Value(&image) || image < -1 || image >= static_cast<int32_t>(images.size()))
        return fail("material map");
      m->SetTextureMapFilename(k, std::move(map));
      if (image >= 0) m->SetEmbeddedMap(k, images[static_cast<size_t>(image)]);
    }
    materials.push_back(std::move(m));
  }
  uint32_t batchCount = 0;
  // Twelve bytes is a batch's four-byte material index plus its eight-byte float count.
  if (!r.Count32(&batchCount, 12)) return fail("batches");
  std::vector<std::shared_ptr<GeometryBatch>> batches;
  batches.reserve(batchCount);
  for (uint32_t i = 0; i < batchCount; ++i) {
    int32_t material = 0;
    uint64_t floats = 0;
    // Index 0 passes even with no materials, since a default material is added below.
    if (!r.Value(&material) || material < 0 || (material >= static_cast<int32_t>(materials.size()) && material != 0))
      return fail("batch material");
    // The floats must make whole groups of three vertices; Count has already bounded them by the
    // bytes left.
    if (!r.Count(&floats, sizeof(float)) || floats % (3 * GeometryBatch::kFloatsPerVertex) != 0)
      return fail("batch size");
    std::vector<float> vertices(floats);
    if (floats) r.Bytes(vertices.data(), floats * sizeof(float));
    for (float f : vertices)
      if (!std::isfinite(f)) return fail("batch value");
    batches.push_back(std::make_shared<GeometryBatch>(std::move(vertices), material));
  }
  // The importer gives every asset a material; a batch may name the first.
  if (materials.empty()) materials.push_back(std::make_shared<Model3DMaterial>());
  uint8_t hasRoot = 0, withNodes = 0;
  // A flag other than 0 or 1 is refused, and so are nodes without a root.
  if (!r.Value(&hasRoot) || hasRoot > 1 || !r.Value(&withNodes) || withNodes > hasRoot) return fail("groups");
  std::shared_ptr<Model3DGroup> root;
  std::shared_ptr<Model3DTransformNode> node;
  // With no root, both root and node stay null.
  if (hasRoot && !ReadGroup(r, batches.size(), withNodes == 1, 0, &root, &node)) return fail("group");
  // A stream with bytes left over is refused as a whole.
  if (r.Left() != 0) return fail("bytes after its end");
  auto asset = Model3DAsset::Create(std::move(name), std::move(batches), std::move(materials), root);
  asset->SetRootTransformNode(node);
  *asset->OriginalOptions() = options;
  return asset;
}

}  // namespace kavo::project
