#include "siblings/project/xml/XmlDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "siblings/project/xml/XmlElementData.h"
#include "siblings/project/xml/XmlException.h"
#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

namespace {

// Deeper documents are refused: the tree is written and freed recursively.
constexpr size_t kMaxDepth = 1024;

// The position of the first of `stop`'s characters from `from` on outside
// quoted values, or the text's size; `stop` sees every character there.
template <class Stop>
size_t ScanOutsideQuotes(const std::string& text, size_t from, Stop stop) {
  char quote = 0;
  for (size_t j = from; j < text.size(); ++j) {
    const char c = text[j];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (stop(c)) {
      return j;
    }
  }
  return text.size();
}

// Whether a document type declaration's text (from its "<!") holds an
// internal subset: a bracket before its end, outside quoted literals.
bool HasInternalSubset(const std::string& text, size_t from) {
  const size_t at = ScanOutsideQuotes(text, from, [](char c) { return c == '[' || c == '>'; });
  return at < text.size() && text[at] == '[';
}

const char kInternalSubset[] = "a document type declaration with an internal subset (attribute defaults or "
                               "entities) is not accepted";

// The position of the first start tag with more than
// XmlDocument::kMaxAttributes attributes (its name in `name`), or of a
// document type declaration with an internal subset (`name` empty), or npos.
// One pass over the text: comments, character data, processing
// instructions and declarations are stepped over, quoted values are not
// looked into. Malformed text is left to the reader.
size_t FindCrowdedElement(const std::string& text, std::string& name) {
  const size_t n = text.size();
  size_t i = 0;
  auto skipTo = [&](size_t from, const char* end) {
    const size_t at = text.find(end, from);
    return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
  };
  while ((i = text.find('<', i)) != std::string::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      i = skipTo(i + 4, "-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = skipTo(i + 9, "]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      i = skipTo(i + 2, "?>");
    } else if (text.compare(i, 2, "</") == 0) {
      i = skipTo(i + 2, ">");
    } else if (text.compare(i, 2, "<!") == 0) {
      // Declared attribute defaults are not written in the start tag and
      // entities are expanded after this scan: no subset is read at all.
      if (text.compare(i, 9, "<!DOCTYPE") == 0 && HasInternalSubset(text, i + 9)) {
        name.clear();
        return i;
      }
      int brackets = 0;
      const size_t end = ScanOutsideQuotes(text, i + 2, [&](char c) {
        if (c == '[') ++brackets;
        if (c == ']') --brackets;
        return c == '>' && brackets <= 0;
      });
      i = end + 1;
    } else {
      size_t count = 0;
      bool crowded = false;
      const size_t j = ScanOutsideQuotes(text, i + 1, [&](char c) {
        if (c != '=') return c == '>' || c == '<';
        crowded = ++count > XmlDocument::kMaxAttributes;
        return crowded;
      });
      if (crowded) {
        size_t end = i + 1;
        while (end < n && end - i <= 64 && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '>' &&
               text[end] != '/')
          ++end;
        name = text.substr(i + 1, end - i - 1);
        return i;
      }
      i = j;
    }
  }
  return std::string::npos;
}

// Qt's reader decodes text by its byte order mark or by the encoding its
// declaration names; the scan above reads bytes, where markup is ASCII.
// Text in any encoding but UTF-8 (UTF-16, UTF-32, EBCDIC, ISO-2022-JP...) is
// decoded here first, as the reader would decode it, so that the scan and
// the reader see the same text; false for text read as it is.
bool DecodeForeignText(const std::string& bytes, QString* text) {
  const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
  auto startsWith = [&](const char* prefix, int size) {
    return raw.size() >= size && std::memcmp(raw.constData(), prefix, static_cast<size_t>(size)) == 0;
  };
  const char* wide = nullptr;
  if (startsWith("\xFF\xFE\0\0", 4) || startsWith("\0\0\xFE\xFF", 4) || startsWith("<\0\0\0", 4) ||
      startsWith("\0\0\0<", 4))
    wide = startsWith("\0\0", 2) ? "UTF-32BE" : "UTF-32LE";
  else if (startsWith("\xFF\xFE", 2) || startsWith("<\0", 2))
    wide = "UTF-16LE";
  else if (startsWith("\xFE\xFF", 2) || startsWith("\0<", 2))
    wide = "UTF-16BE";
  if (wide) {
    QTextCodec* codec = QTextCodec::codecForName(wide);
    if (!codec) return false;
    *text = codec->toUnicode(raw);
    if (!text->isEmpty() && text->front() == QChar(0xFEFF)) text->remove(0, 1);
    return true;
  }
  // A declared encoding: taken after the declaration, as the reader does
  // (also after a UTF-8 mark, which the reader steps over).
  const int from = startsWith("\xEF\xBB\xBF", 3) ? 3 : 0;
  if (raw.size() < from + 5 || std::memcmp(raw.constData() + from, "<?xml", 5) != 0) return false;
  const int end = raw.indexOf("?>", from);
  if (end < 0) return false;
  const QByteArray declaration = raw.mid(from, end - from);
  const int key = declaration.indexOf("encoding");
  if (key < 0) return false;
  int open = key + 8;
  while (open < declaration.size() && declaration[open] != '"' && declaration[open] != '\'') ++open;
  if (open >= declaration.size()) return false;
  const int close = declaration.indexOf(declaration[open], open + 1);
  if (close < 0) return false;
  QTextCodec* codec = QTextCodec::codecForName(declaration.mid(open + 1, close - open - 1));
  if (!codec) return false;  // the reader refuses it
  // Every other encoding is decoded, also those that write markup as ASCII:
  // a stateful one (ISO-2022-JP, UTF-7) hides '<', '[' or quotes in bytes
  // that are no such characters once decoded, and vice versa.
  if (codec->mibEnum() == 106) return false;  // UTF-8: read as it is
  *text = QString::fromLatin1(raw.mid(from, end + 2 - from)) + codec->toUnicode(raw.mid(end + 2));
  return true;
}

bool IsBlank(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

void WriteElement(QXmlStreamWriter& w, const XmlElementData& e) {
  w.writeStartElement(XmlString(e.name).ToQString());
  for (const auto& a : e.attributes) w.writeAttribute(XmlString(a.first).ToQString(), XmlString(a.second).ToQString());
  if (!e.text.empty()) {
    // A bare carriage return would come back as a line feed: write it as a
    // character reference.
    const QStringList pieces = XmlString(e.text).ToQString().split('\r');
    for (int i = 0; i < pieces.size(); ++i) {
      if (i > 0) w.writeEntityReference("#13");
      if (!pieces[i].isEmpty()) w.writeCharacters(pieces[i]);
    }
  }
  for (const auto& c : e.children) WriteElement(w, *c);
  w.writeEndElement();
}

}  // namespace

XmlNode XmlDocument::CreateRoot(const std::string& name) {
  auto data = std::make_shared<XmlElementData>();
  data->name = name;
  root_ = XmlNode(data);
  return root_;
}

void XmlDocument::Parse(const std::string& bytes) {
  QString decoded;
  const bool foreign = DecodeForeignText(bytes, &decoded);
  const std::string decodedUtf8 = foreign ? decoded.toStdString() : std::string();
  const std::string& utf8 = foreign ? decodedUtf8 : bytes;
  // Qt's reader compares each attribute of an element with every one before
  // it: crowded elements are refused before it sees them.
  std::string crowded;
  if (const size_t at = FindCrowdedElement(utf8, crowded); at != std::string::npos) {
    const int64_t line = 1 + std::count(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    const size_t lineStart = utf8.rfind('\n', at);
    const int64_t column = static_cast<int64_t>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
    const std::string what = crowded.empty() ? std::string(kInternalSubset)
                                             : "element '" + crowded + "' has more than " +
                                                   std::to_string(kMaxAttributes) + " attributes";
    throw XmlParseException(XmlParseException::kMalformed,
                            "Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what, line,
                            column);
  }
  // Decoded text is read as decoded: its declaration names the encoding of
  // bytes no longer there.
  QXmlStreamReader reader;
  if (foreign)
    reader.addData(decoded);
  else
    reader.addData(QByteArray(utf8.data(), static_cast<int>(utf8.size())));
  // Element names are taken as written: documents name elements such as
  // "Name:de-DE" without declaring "Name" as a namespace.
  reader.setNamespaceProcessing(false);
  std::shared_ptr<XmlElementData> root;
  std::vector<std::shared_ptr<XmlElementData>> open;
  // Per open element, its text without the pieces that are only white space.
  std::vector<std::string> solidText;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    // Text the scan above could not read as bytes (another encoding) still
    // meets the rule here, before any element takes defaults from it.
    if (token == QXmlStreamReader::DTD && HasInternalSubset(reader.text().toString().toStdString(), 2)) {
      reader.raiseError(QString::fromLatin1(kInternalSubset));
      break;
    }
    if (token == QXmlStreamReader::StartElement) {
      if (open.size() >= kMaxDepth) {
        reader.raiseError(QStringLiteral("Elements nested too deeply"));
        break;
      }
      auto e = std::make_shared<XmlElementData>();
      e->name = reader.qualifiedName().toString().toStdString();
      for (const auto& a : reader.attributes())
        e->attributes.emplace_back(a.qualifiedName().toString().toStdString(), a.value().toString().toStdString());
      if (open.empty()) {
        root = e;
      } else {
        e->parent = open.back();
        open.back()->children.push_back(e);
      }
      open.push_back(e);
      solidText.emplace_back();
    } else if (token == QXmlStreamReader::EndElement) {
      auto& e = open.back();
      // White space that only lays out child elements is not content; left
      // in, every write with indentation would add to it.
      if (!e->children.empty()) e->text = solidText.back();
      open.pop_back();
      solidText.pop_back();
    } else if (token == QXmlStreamReader::Characters && !open.empty()) {
      const std::string piece = reader.text().toString().toStdString();
      open.back()->text += piece;
      if (!IsBlank(piece)) solidText.back() += piece;
    }
  }
  if (reader.hasError() || !root) {
    const std::string what = reader.hasError() ? reader.errorString().toStdString() : std::string("no root element");
    const int64_t line = reader.lineNumber();
    const int64_t column = reader.columnNumber();
    throw XmlParseException(XmlParseException::kMalformed,
                            "Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what, line,
                            column);
  }
  root_ = XmlNode(root);
}

XmlDocument XmlDocument::FromString(const std::string& utf8) {
  XmlDocument doc;
  doc.Parse(utf8);
  return doc;
}

std::string XmlDocument::ToString(bool declaration, bool indent) const {
  if (root_.IsNull()) return std::string();
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(indent);
  if (declaration) w.writeStartDocument();
  WriteElement(w, *root_.Data());
  if (declaration) w.writeEndDocument();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kavo::project
