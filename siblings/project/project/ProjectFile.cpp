/*
 * Turns the XML text of a project file into a Project and refuses bad input with a
 * ProjectFileError that names the element at fault. ReadProjectFile parses the text and hands the
 * document to a one-shot Reader. The Reader first builds every asset under Assets and registers
 * each one by identifier. It then reads each composition's layers, in an order where a composition
 * comes before the ones it shows. The attribute helpers (Number, Integer, Flag, Named, Color,
 * Identifier) check each value and throw through Refuse, while one Warner for the whole read
 * reports unknown names up to a fixed count; LoadProjectFile reads a file's bytes under a size
 * limit and resolves relative asset paths against the file's folder.
 */
#include "siblings/project/project/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <queue>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFileFormat.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyValueXml.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"
#include "siblings/project/xml/XmlNode.h"
#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

using namespace projectfile;

namespace {

// "Element 'name'" for messages.
std::string Where(const XmlNode& node) {
  // Gives, for example, "Mask 'Outline'"; without a Name attribute it gives only the element name.
  std::string where = node.Name();
  if (node.HasAttribute("Name")) where += " '" + node.Attribute("Name").ToStdString() + "'";
  return where;
}

// Being [[noreturn]] lets callers such as Flag, Named and Identifier end without a return after
// it; refusals made through it carry Where's prefix.
[[noreturn]] void Refuse(const XmlNode& node, const std::string& what) {
  throw ProjectFileError(Where(node) + ": " + what);
}

// Only absence is refused here; a present attribute is returned as its text.
std::string Required(const XmlNode& node, const char* attribute) {
  if (!node.HasAttribute(attribute)) Refuse(node, std::string("missing attribute ") + attribute);
  return node.Attribute(attribute).ToStdString();
}

// The fallback is used only when the attribute is absent; a present value must parse completely,
// so "3px" or "1,5" is refused.
double Number(const XmlNode& node, const char* attribute, double fallback, bool required = false) {
  if (!node.HasAttribute(attribute)) {
    if (required) Refuse(node, std::string("missing attribute ") + attribute);
    return fallback;
  }
  const std::string text = node.Attribute(attribute).ToStdString();
  std::istringstream in(text);
  // The classic locale fixes '.' as the decimal point, whatever the process's global locale is.
  in.imbue(std::locale::classic());
  double value = 0.0;
  // Only whitespace may follow the number; reaching eof after skipping it shows that nothing else
  // remains.
  if (!(in >> value) || !(in >> std::ws).eof())
    Refuse(node, std::string(attribute) + " is not a number: \"" + text + "\"");
  if (!std::isfinite(value)) Refuse(node, std::string(attribute) + " is not a finite number");
  return value;
}

// Values kept as float: a finite double beyond float's range would become
// infinite and the file written from it would not read back.
float FloatNumber(const XmlNode& node, const char* attribute, double fallback) {
  // For example, 1e39 is finite as a double but lies above float's maximum of about 3.4e38, so it
  // is refused.
  const double value = Number(node, attribute, fallback);
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    Refuse(node, std::string(attribute) + " is out of range");
  return static_cast<float>(value);
}

int Integer(const XmlNode& node, const char* attribute, int fallback, int low, int high, bool required = false) {
  const double value = Number(node, attribute, fallback, required);
  // Checked as a double before the cast, so an out-of-range value never reaches static_cast<int>,
  // and 2.5 fails the floor test; the fallback goes through the same check.
  if (value != std::floor(value) || value < low || value > high)
    Refuse(node, std::string(attribute) + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
  return static_cast<int>(value);
}

int Size(const XmlNode& node, const char* attribute) {
  // Required and at least 1, so a zero width or height is refused.
  return Integer(node, attribute, 0, 1, kProjectFileMaxSize, true);
}

bool Flag(const XmlNode& node, const char* attribute, bool fallback) {
  if (!node.HasAttribute(attribute)) return fallback;
  const std::string text = node.Attribute(attribute).ToStdString();
  // Only these four spellings are accepted; "True" or "yes" is refused.
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  Refuse(node, std::string(attribute) + " must be 0 or 1");
}

template <size_t N>
int Named(const XmlNode& node, const char* attribute, const char* const (&names)[N], int fallback) {
  if (!node.HasAttribute(attribute)) return fallback;
  const std::string text = node.Attribute(attribute).ToStdString();
  // The result is the name's position in the table; empty table entries are skipped, so no
  // attribute text can select them.
  for (size_t i = 0; i < N; ++i)
    if (*names[i] && text == names[i]) return static_cast<int>(i);
  Refuse(node, std::string("unknown ") + attribute + " \"" + text + "\"");
}

KavoColor Color(const XmlNode& node, const char* attribute, const KavoColor& fallback) {
  if (!node.HasAttribute(attribute)) return fallback;
  std::istringstream in(node.Attribute(attribute).ToStdString());
  in.imbue(std::locale::classic());
  // Takes exactly four numbers, such as "1 0.5 0 1"; three numbers fail the loop, and a fifth
  // fails the eof test.
  float c[4] = {};
  for (float& v : c)
    if (!(in >> v) || !std::isfinite(v)) Refuse(node, std::string(attribute) + " must be four finite numbers");
  if (!(in >> std::ws).eof()) Refuse(node, std::string(attribute) + " must be four finite numbers");
  return KavoColor(c[0], c[1], c[2], c[3]);
}

zytl::ZyID Identifier(const XmlNode& node, const char* attribute) {
  const std::string text = Required(node, attribute);
  try {
    // A parse failure thrown by FromString becomes a refusal that names the element and the text.
    return zytl::ZyID::FromString(text);
  } catch (const std::exception&) {
    Refuse(node, std::string(attribute) + " is not an identifier: \"" + text + "\"");
  }
}

// "property NAME has a value of another type than the OWNER's: a double
// (V="3") where the OWNER keeps a float (V="2")".
std::string OtherType(const std::string& name, const std::string& owner, int found, int kept) {
  return "property " + name + " has a value of another type than the " + owner + "'s: " +
         PropertyValueKindText(found) + " where the " + owner + " keeps " + PropertyValueKindText(kept);
}

void RequireValueType(const XmlNode& node, const std::string& name, const PropertyManager& read, int type) {
  int other = -1;
  // Checks the default, the static value and every key; when several differ, the last one found
  // (keys after static, static after default) is the one named.
  if (read.DefaultValue(name).which() != type) other = read.DefaultValue(name).which();
  if (read.StaticValue(name).which() != type) other = read.StaticValue(name).which();
  if (const std::shared_ptr<KeyFrameList> keys = read.KeyFrames(name))
    for (const auto& key : keys->KeyFrames())
      if (key->Value().which() != type) other = key->Value().which();
  if (other >= 0) Refuse(node, OtherType(name, "layer", other, type));
}

using Names = std::vector<const char*>;

bool Listed(const std::string& name, const Names& names) {
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

// The child element of a property value, by its type code.
const Names kValueTags = {"i", "u", "f", "d", "b", "s3", "o3", "c", "p2", "p3", "v2", "v3", "id", "m", "st", "cu"};

// A key with "_" and two hexadecimal digits for a byte, as plug-ins'
// parameter names are kept (an OpenFX "low_cut" under "low_5fcut"), read
// back; a leading marker byte 0x1A is dropped.
std::string UnescapedKey(const std::string& key) {
  // Decodes '_' followed by two hex digits of either case; any other '_' is kept as it is, so
  // "a_zz" stays "a_zz".
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    // The test i + 2 < size ensures both digit positions exist before they are read.
    if (key[i] == '_' && i + 2 < key.size() && hex(key[i + 1]) >= 0 && hex(key[i + 2]) >= 0) {
      out += static_cast<char>(hex(key[i + 1]) * 16 + hex(key[i + 2]));
      i += 2;
    } else {
      out += key[i];
    }
  }
  // The marker is dropped only after decoding, so it may come from an escape at the start of the
  // key.
  if (!out.empty() && out[0] == '\x1a') out.erase(0, 1);
  return out;
}

// " (the effect keeps it as KEY)" when one of `own`'s properties is `name`
// as its plug-in names it; else empty.
std::string KeptAs(const PropertyManager& own, const std::string& name) {
  // Returns the first key, in PropertyNames order, that differs from `name` as written but decodes
  // to it.
  for (const std::string& key : own.PropertyNames())
    if (key != name && UnescapedKey(key) == name) return " (the effect keeps it as " + key + ")";
  return std::string();
}

// Says the names a file holds that this reader does not know; `where`
// starts each line.
// A file of a million unknown names says the first kMaxLines, each cut to
// kMaxLineLength bytes, and then how many more there were (Finish).
class Warner {
 public:
  // One Warner serves a whole read, so these caps count every line said across all compositions
  // and effects.
  static constexpr size_t kMaxLines = 20;
  static constexpr size_t kMaxLineLength = 200;

  explicit Warner(ProjectFileWarning warn) : warn_(std::move(warn)) {}

  // said_ and more_ are mutable so that the const reporting methods can keep their counts.
  void Say(const std::string& line) const {
    if (!warn_) return;
    // Past the cap, lines are only counted, for Finish to report.
    if (said_ >= kMaxLines) {
      ++more_;
      return;
    }
    ++said_;
    if (line.size() <= kMaxLineLength) {
      warn_(line);
      return;
    }
    size_t cut = kMaxLineLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    warn_(line.substr(0, cut) + "...");
  }

  // The line that counts what was not said.
  void Finish() const {
    // Resets the count, so a second call says nothing more.
    if (warn_ && more_ > 0) warn_("and " + std::to_string(more_) + " more unknown names");
    more_ = 0;
  }

  // Each attribute of `node` outside `attributes`, each child element
  // outside `elements`.
  void Unknown(const std::string& where, const XmlNode& node, const Names& attributes, const Names& elements) const {
    // Without a callback nothing is walked. Attributes that start with xmlns are never reported.
    if (!warn_) return;
    for (const auto& attribute : node.Attributes())
      if (!Listed(attribute.first, attributes) && attribute.first.rfind("xmlns", 0) != 0)
        Say(where + ": unknown attribute " + attribute.first);
    for (const XmlNode& child : node.Children())
      if (!Listed(child.Name(), elements)) Say(where + ": unknown element <" + child.Name() + ">");
  }

  // The names inside a PropertyManager element of `owner`, if it has one.
  void InProperties(const std::string& where, const XmlNode& owner) const {
    // Walks each Prop, then its Name, its value parts and their typed value children, and reports
    // names outside the list for each level.
    const XmlNode manager = owner.ChildNode("PropertyManager");
    if (!warn_ || !manager) return;
    Unknown(where + ": PropertyManager", manager, {"Version"}, {"Prop"});
    for (const XmlNode& prop : manager.Children()) {
      if (prop.Name() != "Prop") continue;
      const std::string at = where + ": property " + XmlString(XmlNode::ChildText(prop, "Name")).ToStdString();
      Unknown(at, prop, {"Type", "Spatial", "CanInterpT", "Notify"}, {"Name", "Default", "Min", "Max", "Static", "Key"});
      for (const XmlNode& part : prop.Children()) {
        if (part.Name() == "Name") {
          Unknown(at + ": Name", part, {"E"}, {});
          continue;
        }
        // Children that are neither Name nor a value part were already reported by the Unknown
        // call for the Prop.
        if (!Listed(part.Name(), {"Default", "Min", "Max", "Static", "Key"})) continue;
        const bool key = part.Name() == "Key";
        Unknown(at + ": " + part.Name(), part, key ? Names{"V", "T", "TT"} : Names{"V"}, kValueTags);
        for (const XmlNode& value : part.Children())
          if (Listed(value.Name(), kValueTags)) Unknown(at + ": " + part.Name(), value, {"L", "E", "T"}, {});
      }
    }
  }

 private:
  ProjectFileWarning warn_;
  mutable size_t said_ = 0;
  mutable size_t more_ = 0;
};

std::shared_ptr<PropertyManager> ReadProperties(const XmlNode& owner) {
  const XmlNode node = owner.ChildNode("PropertyManager");
  // Null when the owner has no PropertyManager; callers treat that as no properties read.
  if (!node) return nullptr;
  try {
    return PropertyManager::CreateFromXml(node);
  } catch (const XmlException& e) {
    // An XML error inside the properties is refused as the owner's, for example "Effect: bad
    // properties: ...".
    Refuse(owner, std::string("bad properties: ") + e.what());
  }
}

std::string BoundsText(const PropertyBounds& b) { return "[" + Text(b.low) + ", " + Text(b.high) + "]"; }

// Every component of `value` is finite and within the bounds.
bool WithinBounds(const PropertyValue& value, const PropertyBounds& b) {
  // NaN fails isfinite, so it is never within bounds.
  auto in = [&](double v) { return std::isfinite(v) && v >= b.low && v <= b.high; };
  if (const auto* f = boost::get<float>(&value)) return in(*f);
  if (const auto* p = boost::get<Point2D>(&value)) return in(p->x) && in(p->y);
  if (const auto* v = boost::get<Vector2D>(&value)) return in(v->x) && in(v->y);
  // A value of any other type counts as out of bounds, so the caller refuses it.
  return false;
}

// The static value of a float, point or vector property from its attribute:
// one number, or two separated by a space.
PropertyValue BoundedValue(const XmlNode& node, const PropertyBounds& b, const PropertyValue& current) {
  const std::string text = node.Attribute(b.attribute).ToStdString();
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  // Whether one or two numbers are read follows the type the property already holds: a float reads
  // one, and a point or a vector reads two.
  const bool pair = current.which() != PropertyValue(0.0f).which();
  double v[2] = {};
  for (int i = 0; i < (pair ? 2 : 1); ++i)
    if (!(in >> v[i])) Refuse(node, std::string(b.attribute) + " must be " + (pair ? "two numbers" : "a number"));
  if (!(in >> std::ws).eof())
    Refuse(node, std::string(b.attribute) + " must be " + (pair ? "two numbers" : "a number"));
  // Bounds are checked in double before narrowing to float; a Position of "10 20" inside its
  // bounds becomes Point2D(10, 20).
  for (int i = 0; i < (pair ? 2 : 1); ++i)
    if (!std::isfinite(v[i]) || v[i] < b.low || v[i] > b.high)
      Refuse(node, std::string(b.attribute) + " must lie in " + BoundsText(b));
  const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]);
  if (!pair) return PropertyValue(x);
  // A point stays a point; any other pair type becomes a vector.
  if (boost::get<Point2D>(&current)) return PropertyValue(Point2D(x, y));
  return PropertyValue(Vector2D(x, y));
}

// The properties of a mask or path point: animated ones from a
// PropertyManager child (only the known properties, each of its own type
// and within bounds at every key), then static values from attributes.
template <size_t N>
void ReadBoundedProperties(const XmlNode& node, PropertyManager& target, const PropertyBounds (&bounds)[N],
                           const Warner& warner, const std::string& where) {
  // Unknown properties are only warned of; a known property of another type, or with a static
  // value or key outside its bounds, makes the node refused.
  warner.InProperties(where, node);
  if (auto read = ReadProperties(node)) {
    for (const std::string& name : read->PropertyNames()) {
      bool known = false;
      for (const PropertyBounds& b : bounds) known = known || name == b.property;
      if (!known) warner.Say(where + ": unknown property " + name);
    }
    for (const PropertyBounds& b : bounds) {
      if (!read->HasProperty(b.property)) continue;
      const std::string name = b.property;
      if (read->DefaultValue(name).which() != target.DefaultValue(name).which())
        Refuse(node, "property " + name + " has the wrong type: " +
                         PropertyValueKindText(read->DefaultValue(name).which()) + " where " +
                         PropertyValueKindText(target.DefaultValue(name).which()) + " is kept");
      // The static value and every key must fit; once any one fails, `fits` stays false.
      bool fits = WithinBounds(read->StaticValue(name), b);
      const auto keys = read->KeyFrames(name);
      for (const auto& key : keys->KeyFrames()) fits = fits && WithinBounds(key->Value(), b);
      if (!fits) Refuse(node, "property " + name + " must lie in " + BoundsText(b));
      // The static value and the whole key list replace the target's, so the target's own keys are
      // discarded.
      target.SetStaticValue(name, read->StaticValue(name));
      *target.KeyFrames(name) = *keys;
    }
  }
  // Attributes are applied last, so an attribute overrides the static value that the
  // PropertyManager gave.
  for (const PropertyBounds& b : bounds)
    if (node.HasAttribute(b.attribute))
      target.SetStaticValue(b.property, BoundedValue(node, b, target.StaticValue(b.property)));
}

// One mask: its path's points in order, each a corner unless it has
// handles (relative to the point) or says otherwise with Linear.
std::shared_ptr<Mask> ReadMask(const XmlNode& node, const Warner& warner, const std::string& layer) {
  // Each message starts with the layer's `where`, then the mask's element.
  const std::string where = layer + ": " + Where(node);
  Names attributes = {"Name", "Blend", "FeatherMode", "Inverted", "Visible", "Closed"};
  for (const PropertyBounds& b : kMaskBounds) attributes.push_back(b.attribute);
  warner.Unknown(where, node, attributes, {"Point", "PropertyManager"});
  std::vector<std::shared_ptr<PathPoint>> points;
  bool curved = false;
  for (const XmlNode& child : node.Children()) {
    if (child.Name() != "Point") continue;
    const std::string at = where + ": point " + std::to_string(points.size() + 1);
    warner.Unknown(at, child, {"Position", "LeftHandle", "RightHandle", "Linear"}, {"PropertyManager"});
    // Checked before adding, so the first point beyond kMaxMaskPoints is refused.
    if (points.size() == kMaxMaskPoints) Refuse(node, "more than " + std::to_string(kMaxMaskPoints) + " points");
    // Position is required here even though the reading lambda below could fall back to the
    // origin.
    if (!child.HasAttribute("Position"))
      Refuse(node, "point " + std::to_string(points.size() + 1) + ": missing attribute Position");
    // A point with neither handle defaults to Linear; a point with either handle defaults to
    // curved.
    const bool handles = child.HasAttribute("LeftHandle") || child.HasAttribute("RightHandle");
    std::shared_ptr<PathPoint> point;
    try {
      // Made with the values read, which the point keeps as its defaults.
      auto read = [&](const PropertyBounds& b, const PropertyValue& fallback) {
        return child.HasAttribute(b.attribute) ? BoundedValue(child, b, fallback) : fallback;
      };
      // The first entry of kPathPointBounds is read as a point and the next two as vectors.
      point = std::make_shared<PathPoint>(boost::get<Point2D>(read(kPathPointBounds[0], Point2D(0.0f, 0.0f))),
                                          boost::get<Vector2D>(read(kPathPointBounds[1], Vector2D(0.0f, 0.0f))),
                                          boost::get<Vector2D>(read(kPathPointBounds[2], Vector2D(0.0f, 0.0f))),
                                          Flag(child, "Linear", !handles));
      ReadBoundedProperties(child, *point->Properties(), kPathPointBounds, warner, at);
    } catch (const ProjectFileError& e) {
      // "Point: ..." said of the mask, with the point's number.
      const std::string what = e.what();
      const std::string at = Where(child) + ": ";
      // Rewrites the point's error as said of the mask, with the point's number, for example "Mask
      // 'M': point 3: Position must lie in [...]"; the child's own prefix is cut when it leads the
      // message.
      throw ProjectFileError(Where(node) + ": point " + std::to_string(points.size() + 1) + ": " +
                             (what.rfind(at, 0) == 0 ? what.substr(at.size()) : what));
    }
    curved = curved || !point->IsLinear();
    points.push_back(std::move(point));
  }
  const bool closed = Flag(node, "Closed", true);
  // An outline of straight segments encloses something from three points
  // on, a curved one from two; an open path is a path from two.
  const size_t needed = closed && !curved ? 3 : 2;
  // A closed mask of two corner points is refused because it needs 3, while two curved points, or
  // an open path of two corners, pass.
  if (points.size() < needed)
    Refuse(node, "needs at least " + std::to_string(needed) + " points, has " + std::to_string(points.size()));
  auto mask = std::make_shared<Mask>(std::make_shared<MotionPath>(std::move(points), closed),
                                     node.HasAttribute("Name") ? node.Attribute("Name").ToWString() : L"Mask");
  mask->SetBlendMode(Named(node, "Blend", kMaskBlendNames, MaskBlendAdd));
  mask->SetFeatherMode(Named(node, "FeatherMode", kMaskFeatherNames, MaskFeatherCentred));
  mask->SetInverted(Flag(node, "Inverted", false));
  mask->SetVisible(Flag(node, "Visible", true));
  // The mask's own properties are read after its path is built, first from its PropertyManager and
  // then from its attributes.
  ReadBoundedProperties(node, *mask->Properties(), kMaskBounds, warner, where);
  return mask;
}

// Reads one document once; options_ is held by reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const ProjectFileOptions& options) : options_(options), warner_(options.warn) {}

  void FinishWarnings() const { warner_.Finish(); }

  std::shared_ptr<Project> Read(const XmlDocument& document) {
    const XmlNode root = document.Root();
    // A missing root, or a root of another name, is not a project file; this message has no
    // element prefix.
    if (!root || root.Name() != kRootName) throw ProjectFileError("not a project file (no " + std::string(kRootName) + ")");
    const int version = Integer(root, "Version", 0, 1, std::numeric_limits<int>::max(), true);
    // Version is already at least 1, so the unsigned cast cannot wrap.
    if (static_cast<unsigned>(version) > kProjectFileVersion)
      Refuse(root, "written by a newer version (" + std::to_string(version) + ")");
    // The project is made only after the version passes, and is named from the root's Name.
    project_ = std::make_shared<Project>(root.Attribute("Name").ToWString());
    // Said without the project's name: the file names it.
    warner_.Unknown(kRootName, root, {"Version", "Name"}, {"Assets"});
    const XmlNode assets = root.ChildNode("Assets");
    if (!assets) Refuse(root, "no Assets");
    // Assets first, so that layers may name any of them.
    std::vector<std::pair<XmlNode, std::shared_ptr<CompositionAsset>>> compositions;
    // The attributes each asset kind may carry besides ID and Name; kinds outside this table are
    // skipped below.
    static const std::pair<const char*, Names> kAssetNames[] = {
        {"Solid", {"Width", "Height", "Color"}},
        {"Image", {"Path", "Width", "Height"}},
        {"Media", {"Path"}},
        {"Composition", {"Width", "Height", "FrameRate", "Frames", "PixelAspect"}},
    };
    warner_.Unknown(std::string(kRootName) + ": Assets", assets, {}, {"Solid", "Image", "Media", "Composition"});
    for (const XmlNode& node : assets.Children()) {
      const std::string kind = node.Name();
      const Names* known = nullptr;
      for (const auto& [name, attributes] : kAssetNames)
        if (kind == name) known = &attributes;
      // An asset of a later version is left out: layers that show it are
      // refused, not guessed at.
      if (!known) continue;  // said above
      Names attributes = {"ID", "Name"};
      attributes.insert(attributes.end(), known->begin(), known->end());
      warner_.Unknown(Where(node), node, attributes,
                      kind == "Composition" ? Names{"RenderSettings", "Layers"} : Names{});
      const zytl::ZyID id = Identifier(node, "ID");
      // Identifiers must be unique across all assets; byID_ is filled as each asset is made, so
      // the second use of an identifier is refused.
      if (byID_.count(id)) Refuse(node, "identifier used twice");
      const std::wstring name = node.Attribute("Name").ToWString();
      std::shared_ptr<AbstractAsset> asset;
      if (kind == "Solid") {
        asset = std::make_shared<SolidAsset>(id, name, Size(node, "Width"), Size(node, "Height"),
                                             Color(node, "Color", KavoColor(0, 0, 0, 1)));
      } else if (kind == "Image") {
        const std::filesystem::path path = FilePath(node);
        std::shared_ptr<ImageAsset> image;
        // With checkFiles the picture itself decides the size and the Width and Height attributes
        // are not read; without it those attributes are required and used as given.
        if (options_.checkFiles) {
          image = ImageAsset::Create(path.wstring());
          if (image->Width() <= 0 || image->Height() <= 0)
            Refuse(node, "cannot read " + path.string() + (image->Problem().empty() ? "" : ": " + image->Problem()));
          if (image->Width() > kProjectFileMaxSize || image->Height() > kProjectFileMaxSize)
            Refuse(node, "picture too large");
          // A header that reads says nothing of the pixels behind it: a cut
          // file is refused here, not drawn as a blank rectangle.
          if (image->GetPixels(ZyChannelDataType_UInt8, 0, 0, false).status != ImagePixels_Read)
            Refuse(node, "cannot read pixels of " + path.string());
          // The asset made from the file takes the identifier the file gives it.
          image->RestoreSavedID(id);
          image->SetName(name);
        } else {
          image = std::make_shared<ImageAsset>(id, name, Size(node, "Width"), Size(node, "Height"), path.wstring());
        }
        asset = image;
      } else if (kind == "Media") {
        const std::filesystem::path path = FilePath(node);
        std::shared_ptr<MediaAsset> media;
        // As with images, a checked file's own video decides the size; an unchecked media asset is
        // made empty, holding only its path.
        if (options_.checkFiles) {
          media = MediaAsset::CreateFromFile(path.wstring());
          if (!media->HasVideo()) Refuse(node, "cannot read video of " + path.string());
          if (media->Width() > kProjectFileMaxSize || media->Height() > kProjectFileMaxSize)
            Refuse(node, "picture too large");
          media->RestoreSavedID(id);
          media->SetName(name);
        } else {
          media = std::make_shared<MediaAsset>(id, name, nullptr, nullptr);
          media->SetFilePath(path.wstring());
        }
        asset = media;
      } else if (kind == "Composition") {
        // FrameRate is required and must lie in (0, 1000], so a zero rate is refused here before
        // AudioVideoSettings could keep its default instead.
        const double rate = Number(node, "FrameRate", 0.0, true);
        if (rate <= 0.0 || rate > 1000.0) Refuse(node, "FrameRate must lie in (0, 1000]");
        const double aspect = Number(node, "PixelAspect", 1.0);
        if (aspect <= 0.0 || aspect > 100.0) Refuse(node, "PixelAspect must lie in (0, 100]");
        AudioVideoSettings settings(Size(node, "Width"), Size(node, "Height"), rate,
                                    Integer(node, "Frames", 0, 1, 10'000'000, true), AudioSampling48000, aspect);
        auto composition = std::make_shared<CompositionAsset>(id, name, settings);
        ReadRenderSettings(node, *composition);
        // Kept together with its node, because layers are read only after every asset exists.
        compositions.emplace_back(node, composition);
        asset = composition;
      } else {
        Refuse(node, "unknown asset kind");
      }
      byID_[id] = asset;
      project_->Assets().Add(asset);
    }
    // Layers are read only now, after every asset, so an AssetLayer may name an asset listed later
    // in the file.
    for (const size_t index : NestingOrder(compositions)) ReadLayers(compositions[index].first, compositions[index].second);
    return project_;
  }

 private:
  std::filesystem::path FilePath(const XmlNode& node) {
    // Path is UTF-8 text; a relative path is taken against options_.folder, which LoadProjectFile
    // sets to the project file's folder.
    const std::filesystem::path relative = std::filesystem::u8path(Required(node, "Path"));
    const std::filesystem::path path = relative.is_absolute() ? relative : options_.folder / relative;
    // Assets keep their paths as wide text: bytes that are no UTF-8 have none.
    try {
      (void)path.wstring();
    } catch (const std::exception&) {
      Refuse(node, "Path is not UTF-8 text");
    }
    if (options_.checkFiles) {
      // A FIFO or a device named as an asset would hang or never end a read.
      std::error_code ec;
      // The error_code form never throws; when the status cannot be read, exists is false and the
      // path is refused as missing.
      const std::filesystem::file_status status = std::filesystem::status(path, ec);
      if (!std::filesystem::exists(status)) Refuse(node, "missing file " + path.string());
      if (!std::filesystem::is_regular_file(status)) Refuse(node, "not a readable file " + path.string());
    }
    return path;
  }

  void ReadRenderSettings(const XmlNode& owner, CompositionAsset& composition) const {
    // Without RenderSettings the composition keeps its defaults.
    const XmlNode node = owner.ChildNode("RenderSettings");
    if (!node) return;
    warner_.Unknown(Where(owner) + ": RenderSettings", node,
                    {"MotionBlur", "ShutterAngle", "ShutterPhase", "Samples", "Adaptive", "Fog", "FogFalloff",
                     "FogColor", "FogDensity", "FogNear", "FogFar"},
                    {});
    CompositionRenderSettings& s = composition.RenderSettings();
    s.SetMotionBlurEnabled(Flag(node, "MotionBlur", false));
    // Each absent attribute takes the fallback shown; the fog values fall back to what the
    // settings already hold.
    s.SetShutterAngle(FloatNumber(node, "ShutterAngle", 180.0));
    s.SetShutterPhase(FloatNumber(node, "ShutterPhase", 0.0));
    s.SetMaxNumOfSamples(Integer(node, "Samples", 16, 1, 1024));
    s.SetUseAdaptiveSamples(Flag(node, "Adaptive", false));
    s.SetFogEnabled(Flag(node, "Fog", false));
    // FogFalloff is a number from 0 to 2 that is cast to the enum, not a name.
    s.SetFogFalloff(static_cast<CompositionRenderSettings::FogFalloffType>(Integer(node, "FogFalloff", 0, 0, 2)));
    s.SetFogColor(Color(node, "FogColor", s.FogColor()));
    s.SetFogDensity(FloatNumber(node, "FogDensity", s.FogDensity()));
    s.SetFogNearDistance(FloatNumber(node, "FogNear", s.FogNearDistance()));
    s.SetFogFarDistance(FloatNumber(node, "FogFar", s.FogFarDistance()));
  }

  void ReadLayers(const XmlNode& owner, const std::shared_ptr<CompositionAsset>& composition) {
    const XmlNode layers = owner.ChildNode("Layers");
    if (!layers) return;
    // Parent and depth links are collected and resolved after every layer of this composition is
    // read, so a layer may name a layer listed after it.
    std::vector<std::pair<std::shared_ptr<AbstractLayer>, zytl::ZyID>> parents;
    std::vector<std::pair<std::shared_ptr<Model3DLayer>, zytl::ZyID>> depthLayers;
    // Layer identifiers are checked within one composition, so parents and depth layers must
    // belong to the same composition.
    std::unordered_set<zytl::ZyID> ids;
    std::unordered_set<zytl::ZyID> laterVersion;  // layers left out, by identifier
    static const std::pair<const char*, Names> kLayerNames[] = {
        {"AssetLayer", {"Asset", "SourceOffset"}},
        {"TextLayer", {"Text", "Size", "Font", "Color"}},
        {"GradeLayer", {"Width", "Height"}},
        {"CameraLayer", {"DepthOfField"}},
        {"LightLayer", {"Type"}},
        {"ModelLayer", {"Width", "Height", "InDepthMap", "DepthLayer"}},
    };
    for (const XmlNode& node : layers.Children()) {
      const std::string kind = node.Name();
      const Names* known = nullptr;
      for (const auto& [name, attributes] : kLayerNames)
        if (kind == name) known = &attributes;
      if (!known) {
        // Of a later version: a layer left out, as a whole; layers it
        // parents are read without it.
        warner_.Say(Where(owner) + ": Layers: unknown element <" + kind + ">");
        // An ID that does not read is ignored; links to that layer are then refused below as
        // unknown.
        if (node.HasAttribute("ID")) {
          try {
            laterVersion.insert(zytl::ZyID::FromString(node.Attribute("ID").ToStdString()));
          } catch (const std::exception&) {
          }
        }
        continue;
      }
      Names attributes = {"ID", "Name", "Start", "End", "Blend", "Dimension", "ThreeD", "Visible", "MotionBlur", "Parent"};
      attributes.insert(attributes.end(), known->begin(), known->end());
      const std::string where = Where(node);
      warner_.Unknown(where, node, attributes,
                      kind == "ModelLayer" ? Names{"PropertyManager", "Mask", "Effect", "Model"}
                                           : Names{"PropertyManager", "Mask", "Effect"});
      warner_.InProperties(where, node);
      const zytl::ZyID id = Identifier(node, "ID");
      // insert returns false for a repeat, so the second layer with an identifier is refused.
      if (!ids.insert(id).second) Refuse(node, "identifier used twice");
      const std::wstring name = node.Attribute("Name").ToWString();
      // Start lies within ±10,000,000 frames; End may equal Start but cannot come before it,
      // because Start is its lower bound.
      const int start = Integer(node, "Start", 0, -10'000'000, 10'000'000, true);
      const int end = Integer(node, "End", 0, start, 10'000'000, true);
      std::shared_ptr<AbstractLayer> layer;
      if (kind == "AssetLayer") {
        const zytl::ZyID assetID = Identifier(node, "Asset");
        const auto found = byID_.find(assetID);
        // The asset must have been read from Assets; assets of unknown kinds were skipped there,
        // so layers that show them are refused here.
        if (found == byID_.end()) Refuse(node, "unknown asset " + assetID.ToString());
        auto asset = std::make_shared<AssetLayer>(id, name, found->second, start, end,
                                                  Integer(node, "SourceOffset", 0, -10'000'000, 10'000'000));
        // Checked against the composition as it stands now; NestingOrder has already refused loops
        // that run through other compositions.
        if (composition->WouldContainItself(*asset)) Refuse(node, "would make its composition contain itself");
        layer = asset;
      } else if (kind == "TextLayer") {
        layer = std::make_shared<TextLayer>(id, name, start, end, ReadText(node));
      } else if (kind == "GradeLayer") {
        layer = std::make_shared<GradeLayer>(id, name, start, end, Size(node, "Width"), Size(node, "Height"));
      } else if (kind == "CameraLayer") {
        auto camera = std::make_shared<CameraLayer>(id, name, start, end);
        camera->SetDepthOfField(Flag(node, "DepthOfField", false));
        layer = camera;
      } else if (kind == "LightLayer") {
        layer = std::make_shared<LightLayer>(id, name, start, end, Named(node, "Type", kLightNames, LightPoint));
      } else if (kind == "ModelLayer") {
        layer = ReadModelLayer(node, id, name, start, end, *composition, depthLayers);
      }
      // Blend defaults to index 0 of kBlendNames, Dimension is set only when given, and ThreeD
      // defaults to the layer kind's own setting.
      layer->SetBlendMode(Named(node, "Blend", kBlendNames, 0));
      if (node.HasAttribute("Dimension")) layer->SetDimensionMode(Named(node, "Dimension", kDimensionNames, 0));
      layer->Set3D(Flag(node, "ThreeD", layer->Is3D()));
      layer->SetVisible(Flag(node, "Visible", true));
      layer->SetMotionBlurEnabled(Flag(node, "MotionBlur", false));
      // Material properties are created before the file's properties are merged, so for these
      // kinds they count as known and are type-checked.
      if (layer->Kind() == LayerKindAsset || layer->Kind() == LayerKindText || layer->Kind() == LayerKindModel3D)
        CreateLayerMaterialProperties(*layer->Properties());
      if (auto read = ReadProperties(node)) {
        // A file written by hand may leave properties out: they keep their
        // defaults.
        const PropertyManager& defaults = *layer->Properties();
        // Properties the layer does not have are warned of, but they stay in `read` and so reach
        // the layer.
        for (const std::string& name : read->PropertyNames())
          if (!defaults.HasProperty(name)) warner_.Say(where + ": unknown property " + name);
        for (const std::string& name : defaults.PropertyNames()) {
          if (read->HasProperty(name)) {
            // The renderer reads the layer's own properties as their own
            // type (a "speed" of 2 written as an int threw from the draw).
            RequireValueType(node, name, *read, defaults.DefaultValue(name).which());
            continue;
          }
          // A property the file leaves out is created with the layer's default, range and type,
          // and given its current static value, so the replacement manager lacks nothing.
          if (defaults.HasExplicitRange(name))
            read->CreateProperty(name, defaults.DefaultValue(name), defaults.Range(name),
                                 defaults.PropertyType(name));
          else
            read->CreateProperty(name, defaults.DefaultValue(name), defaults.PropertyType(name));
          read->SetStaticValue(name, defaults.StaticValue(name));
        }
        // The merged manager replaces the layer's own only when the file had a PropertyManager.
        layer->ReplaceProperties(std::move(read));
      }
      ReadMasks(node, *layer, where);
      if (node.HasAttribute("Parent")) parents.emplace_back(layer, Identifier(node, "Parent"));
      // A layer that AddLayer does not accept makes the whole read fail.
      if (!composition->AddLayer(layer)) Refuse(node, "cannot be added to its composition");
      // In its composition, so that the effect knows where it lies.
      for (const XmlNode& effect : node.Children()) {
        if (effect.Name() != "Effect") continue;
        // Said of its layer: a composition may hold many effects.
        auto refuse = [&](const std::string& what) { throw ProjectFileError(where + ": Effect: " + what); };
        if (!effect.HasAttribute("Plugin")) refuse("missing attribute Plugin");
        const std::string plugin = effect.Attribute("Plugin").ToStdString();
        // Without an effect factory, any Effect element makes the whole read fail.
        if (!options_.effects) refuse("effects cannot be loaded here (" + plugin + ")");
        const std::string at = where + ": Effect " + plugin;
        warner_.Unknown(at, effect, {"Plugin"}, {"PropertyManager"});
        warner_.InProperties(at, effect);
        std::shared_ptr<PropertyManager> parameters;
        try {
          parameters = ReadProperties(effect);
        } catch (const ProjectFileError& e) {
          // Said of the effect by its plug-in, in its layer.
          const std::string what = e.what();
          // An Effect without a Name attribute gives the prefix "Effect: " (8 characters), which
          // is cut so that the plug-in's name stands in its place.
          throw ProjectFileError(at + ": " + (what.rfind("Effect: ", 0) == 0 ? what.substr(8) : what));
        }
        // The factory gets the plug-in name, the parameters read (null when there are none) and
        // the layer, which is now in its composition; a null result means the plug-in is unknown.
        auto instance = options_.effects(plugin, parameters, layer);
        if (!instance) refuse("unknown plug-in " + plugin);
        if (parameters) {
          const std::shared_ptr<PropertyManager> own = instance->Properties();
          for (const std::string& name : parameters->PropertyNames()) {
            if (!own || !own->HasProperty(name)) {
              warner_.Say(at + ": unknown property " + name + (own ? KeptAs(*own, name) : std::string()));
              continue;
            }
            // Only the static value's type is compared with the plug-in's default; a parameter the
            // plug-in lacks is warned of, and KeptAs points to its escaped name.
            const int kept = own->DefaultValue(name).which(), found = parameters->StaticValue(name).which();
            if (found != kept) throw ProjectFileError(at + ": " + OtherType(name, "effect", found, kept));
            const auto keys = parameters->KeyFrames(name);
            // Keys on a parameter that is not Animatable are warned of, not refused.
            if (keys && !keys->IsEmpty() && own->PropertyType(name) != PropertyManager::Animatable)
              warner_.Say(at + ": property " + name + " cannot be animated: its keys are left out, its Static value used");
          }
        }
        layer->AddEffect(std::move(instance));
      }
    }
    const auto leftOut = [&](const std::shared_ptr<AbstractLayer>& layer, const zytl::ZyID& link, const char* what) {
      // A link is dropped only when it names no layer read here but does name a layer left out as
      // a later version; other unknown links stay and are refused below.
      if (ids.count(link) || !laterVersion.count(link)) return false;
      warner_.Say("layer '" + XmlString(layer->Name()).ToStdString() + "': its " + what +
                  " layer, of a later version, is left out");
      return true;
    };
    parents.erase(std::remove_if(parents.begin(), parents.end(),
                                 [&](const auto& entry) { return leftOut(entry.first, entry.second, "parent"); }),
                  parents.end());
    depthLayers.erase(std::remove_if(depthLayers.begin(), depthLayers.end(),
                                     [&](const auto& entry) { return leftOut(entry.first, entry.second, "depth"); }),
                      depthLayers.end());
    for (auto& [layer, parent] : parents) {
      // A layer cannot be its own parent; such a link is refused as unknown.
      if (!ids.count(parent) || parent == layer->ID())
        throw ProjectFileError("layer '" + XmlString(layer->Name()).ToStdString() + "': unknown parent layer");
      layer->SetParentLayer(parent);
    }
    // Self-links were refused above; loops of two or more layers are found here.
    RefuseParentLoop(parents);
    for (auto& [layer, depth] : depthLayers) {
      // A depth link must name another layer read in this composition.
      if (!ids.count(depth) || depth == layer->ID())
        throw ProjectFileError("layer '" + XmlString(layer->Name()).ToStdString() + "': unknown depth layer");
      layer->SetDepthLayerID(depth);
    }
  }

  // Layers with a picture of their own carry masks; cameras and lights have
  // nothing to cut.
  void ReadMasks(const XmlNode& node, AbstractLayer& layer, const std::string& where) const {
    size_t count = 0;
    for (const XmlNode& child : node.Children()) {
      if (child.Name() != "Mask") continue;
      // Refused for each Mask element, naming the Mask and not the layer.
      if (layer.Kind() == LayerKindCamera || layer.Kind() == LayerKindLight)
        Refuse(child, "a " + node.Name() + " has no masks");
      // Counted before reading, so the first mask beyond kMaxMasksPerLayer is refused without
      // being read.
      if (++count > kMaxMasksPerLayer) Refuse(node, "more than " + std::to_string(kMaxMasksPerLayer) + " masks");
      layer.AddMask(ReadMask(child, warner_, where));
    }
  }

  // A model layer: its plane's size (the composition's by default) and one
  // model per <Model Path="..."/>, each imported as an asset of the project.
  std::shared_ptr<Model3DLayer> ReadModelLayer(
      const XmlNode& node, const zytl::ZyID& id, const std::wstring& name, int start, int end,
      const CompositionAsset& composition,
      std::vector<std::pair<std::shared_ptr<Model3DLayer>, zytl::ZyID>>& depthLayers) {
    auto layer = std::make_shared<Model3DLayer>(id, name, start, end);
    // The plane takes the composition's size unless Width or Height is given, each within 1 to
    // kProjectFileMaxSize.
    layer->SetPlaneSize(Integer(node, "Width", composition.Width(), 1, kProjectFileMaxSize),
                        Integer(node, "Height", composition.Height(), 1, kProjectFileMaxSize));
    layer->SetIncludeInDepthMap(Flag(node, "InDepthMap", false));
    // Resolved by ReadLayers once every layer of the composition is known.
    if (node.HasAttribute("DepthLayer")) depthLayers.emplace_back(layer, Identifier(node, "DepthLayer"));
    for (const XmlNode& child : node.Children()) {
      if (child.Name() != "Model") continue;
      warner_.Unknown(Where(node) + ": Model", child, {"Path"}, {});
      const std::filesystem::path path = FilePath(child);
      std::shared_ptr<Model3DAsset> model;
      if (options_.checkFiles) {
        std::string error;
        // With checkFiles each model is imported, and a failed import is refused with the
        // importer's error text when there is any.
        model = Model3DFileImporter::ImportFile(path.wstring(), Model3DImportOptions(), &error);
        if (!model) Refuse(child, "cannot read model " + path.string() + (error.empty() ? "" : ": " + error));
      } else {
        // Unchecked, an empty model asset is made, named after the file's stem ("ship" for
        // "ship.obj") and holding the path.
        model = Model3DAsset::Create(path.stem().wstring(), {}, {});
        model->SetFilename(path.wstring());
      }
      // Models become assets of the project but are not entered in byID_, so no asset layer can
      // name them.
      project_->Assets().Add(model);
      layer->AddModel(model);
    }
    return layer;
  }

  // One format for the whole text: its font family, size in pixels and
  // colour.
  static std::shared_ptr<TextBox> ReadText(const XmlNode& node) {
    const std::wstring text = node.Attribute("Text").ToWString();
    // The limit counts wide characters, as ToWString gives them.
    if (text.size() > kMaxTextLength)
      Refuse(node, "Text is longer than " + std::to_string(kMaxTextLength) + " characters");
    // Size defaults to 40 within 1 to 4096, Font to "Sans" and Color to opaque white.
    auto format = std::make_shared<TextTokenFormat>(Integer(node, "Size", 40, 1, 4096),
                                                    node.HasAttribute("Font") ? node.Attribute("Font").ToWString()
                                                                              : std::wstring(L"Sans"),
                                                    Color(node, "Color", KavoColor(1, 1, 1, 1)));
    return TextBox::FromText(text, std::move(format));
  }

  // A layer whose chain of parents comes back to it, named: a loop of any
  // length has no placement. Each layer is walked through once.
  static void RefuseParentLoop(const std::vector<std::pair<std::shared_ptr<AbstractLayer>, zytl::ZyID>>& parents) {
    // Maps each linked layer to itself and its parent's identifier; a layer without a parent link
    // has no entry, which ends a walk.
    std::unordered_map<zytl::ZyID, std::pair<const AbstractLayer*, zytl::ZyID>> parentOf;
    for (const auto& [layer, parent] : parents) parentOf[layer->ID()] = {layer.get(), parent};
    enum State { OnPath = 1, Done = 2 };
    std::unordered_map<zytl::ZyID, int> state;
    std::vector<zytl::ZyID> path;
    for (const auto& entry : parents) {
      path.clear();
      // Follows the parent chain from each layer: meeting a layer marked OnPath is a loop, while
      // meeting one marked Done, or a layer without a parent link, ends the walk.
      for (zytl::ZyID at = entry.first->ID();;) {
        const auto found = parentOf.find(at);
        if (found == parentOf.end()) break;
        // If A's parent is B and B's parent is A, the walk from A marks A and then B OnPath, comes
        // back to A and refuses, naming A.
        int& seen = state[at];
        if (seen == Done) break;
        if (seen == OnPath)
          throw ProjectFileError("layer '" + XmlString(found->second.first->Name()).ToStdString() +
                                 "': parent layers form a loop");
        seen = OnPath;
        path.push_back(at);
        at = found->second.second;
      }
      // Marking the whole walked path Done keeps later walks from repeating it, so each layer is
      // stepped through once in all.
      for (const zytl::ZyID& id : path) state[id] = Done;
    }
  }

  // The order in which the compositions' layers are read: every composition
  // before the compositions it shows, in file order where nesting leaves a
  // choice. A composition's layers are then added while the compositions
  // they show are still empty, so that the check against loops in
  // `CompositionAsset::AddLayer` costs nothing per layer. Refuses, before
  // any layer is made, a composition that shows itself (through any number
  // of others) and nesting deeper than kMaxCompositionNesting. Goes through
  // the file's references once, without recursion.
  std::vector<size_t> NestingOrder(
      const std::vector<std::pair<XmlNode, std::shared_ptr<CompositionAsset>>>& compositions) const {
    const size_t count = compositions.size();
    std::unordered_map<const AbstractAsset*, size_t> indexOf;
    // Compositions are found by the asset object that an AssetLayer's Asset identifier resolves
    // to.
    for (size_t i = 0; i < count; ++i) indexOf.emplace(compositions[i].second.get(), i);
    // shows[i]: the compositions that composition i's asset layers show.
    // Names that do not read are left to the layer's own reading.
    std::vector<std::vector<size_t>> shows(count), shownBy(count);
    std::vector<size_t> pendingShowers(count, 0);
    for (size_t i = 0; i < count; ++i) {
      const XmlNode layers = compositions[i].first.ChildNode("Layers");
      if (!layers) continue;
      for (const XmlNode& layer : layers.Children()) {
        // Only asset layers show compositions; an Asset that does not read or is unknown is
        // skipped here and refused when the layer itself is read.
        if (layer.Name() != "AssetLayer" || !layer.HasAttribute("Asset")) continue;
        zytl::ZyID id;
        try {
          id = zytl::ZyID::FromString(layer.Attribute("Asset").ToStdString());
        } catch (const std::exception&) {
          continue;
        }
        const auto asset = byID_.find(id);
        if (asset == byID_.end()) continue;
        const auto shown = indexOf.find(asset->second.get());
        if (shown == indexOf.end()) continue;
        // A composition shown by two layers gets two edges, counted twice in pendingShowers and
        // released twice, so the counts agree.
        shows[i].push_back(shown->second);
        shownBy[shown->second].push_back(i);
        ++pendingShowers[shown->second];
      }
    }
    // Kahn's order, the lowest file position first; depth[i] counts the
    // compositions from an outermost one down to i.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
    for (size_t i = 0; i < count; ++i)
      if (pendingShowers[i] == 0) ready.push(i);
    std::vector<size_t> order, depth(count, 1);
    order.reserve(count);
    while (!ready.empty()) {
      const size_t i = ready.top();
      ready.pop();
      order.push_back(i);
      for (const size_t shown : shows[i]) {
        // depth is the longest chain of showers: if A shows B and B shows C, the depths are 1, 2
        // and 3 and the order is A, B, C.
        depth[shown] = std::max(depth[shown], depth[i] + 1);
        if (--pendingShowers[shown] == 0) ready.push(shown);
      }
    }
    // Fewer placed than there are compositions means some wait on a loop; a composition that holds
    // a layer of itself is a loop of one.
    if (order.size() < count) {
      // Every composition left is shown by another one left: walking back
      // through those ends on a loop.
      std::vector<bool> placed(count, false), met(count, false);
      for (const size_t i : order) placed[i] = true;
      size_t at = 0;
      while (placed[at]) ++at;
      // Each unplaced composition has an unplaced shower, so the backward walk never stops early,
      // and the first composition met twice lies on the loop and is named.
      while (!met[at]) {
        met[at] = true;
        for (const size_t shower : shownBy[at])
          if (!placed[shower]) {
            at = shower;
            break;
          }
      }
      Refuse(compositions[at].first, "would contain itself through its nested compositions");
    }
    // The outermost composition of the deepest nesting is named: the one a
    // user opens to find it.
    for (const size_t i : order)
      if (depth[i] > kMaxCompositionNesting) {
        size_t outer = i;
        // Climbs one level at a time through a shower at depth level - 1, which exists because a
        // depth is one more than its deepest shower's.
        for (size_t level = depth[i]; level > 1; --level)
          for (const size_t shower : shownBy[outer])
            if (depth[shower] == level - 1) {
              outer = shower;
              break;
            }
        Refuse(compositions[outer].first, "nests compositions more than " + std::to_string(kMaxCompositionNesting) +
                                              " levels deep");
      }
    return order;
  }

  const ProjectFileOptions& options_;
  const Warner warner_;
  std::shared_ptr<Project> project_;
  // Filled only from the Assets element, during Read.
  std::unordered_map<zytl::ZyID, std::shared_ptr<AbstractAsset>> byID_;
};

}  // namespace

std::shared_ptr<Project> ReadProjectFile(const std::string& utf8, const ProjectFileOptions& options) {
  XmlDocument document;
  try {
    document.Parse(utf8);
  } catch (const XmlException& e) {
    throw ProjectFileError(std::string("malformed XML: ") + e.what());
  }
  Reader reader(options);
  auto project = reader.Read(document);
  // Runs only after a successful read and adds the count of unsaid warnings when there are any.
  reader.FinishWarnings();
  return project;
}

std::shared_ptr<Project> LoadProjectFile(const std::filesystem::path& file, ProjectEffectFactory effects,
                                         ProjectFileWarning warn) {
  // Opened without blocking (a FIFO would wait for a writer) and read only
  // as a regular file (a device has no end).
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ProjectFileError("cannot open " + file.string());
  // Closes the descriptor on every path out of the function, throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  // The type is taken from the opened descriptor, so the file that is read is the one just
  // checked.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    throw ProjectFileError("cannot read " + file.string() + ": not a readable file");
  // Project files are small; a huge one is not a project file, whatever
  // size the file claimed when opened.
  constexpr size_t kLimit = size_t{64} << 20;
  // kLimit is 64 << 20 = 67,108,864 bytes and is checked against the bytes actually read, not the
  // size fstat reports.
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ProjectFileError("cannot read " + file.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    // Checked before appending, so the text never grows past kLimit.
    if (text.size() + static_cast<size_t>(n) > kLimit)
      throw ProjectFileError(file.string() + " is not a project file (size)");
    text.append(buffer, static_cast<size_t>(n));
  }
  ProjectFileOptions options;
  // Relative asset paths resolve against the project file's folder; other options keep their
  // defaults.
  options.folder = file.parent_path();
  options.effects = std::move(effects);
  if (warn)
    options.warn = [&file, &warn](const std::string& line) { warn(file.string() + ": " + line); };
  return ReadProjectFile(text, options);
}

}  // namespace kavo::project
