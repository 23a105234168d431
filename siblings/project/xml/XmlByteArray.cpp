/*
 * Converts bytes to and from Base64 XML text through QByteArray.
 */
#include "siblings/project/xml/XmlByteArray.h"

#include <QByteArray>

namespace kavo::project {

XmlByteArray::XmlByteArray(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A null pointer gives no bytes, whatever size says.
  if (bytes != nullptr) bytes_.assign(bytes, bytes + size);
}

XmlByteArray::XmlByteArray(const XmlString& text) {
  // Trimmed first because strict decoding would refuse the surrounding white space.
  const QByteArray encoded = QByteArray::fromStdString(text.ToStdString()).trimmed();
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // Any decoding error leaves the bytes empty and marks the array invalid.
  if (!decoded) {
    valid_ = false;
    return;
  }
  bytes_.assign(decoded.decoded.begin(), decoded.decoded.end());
}

XmlString XmlByteArray::ToXmlString() const {
  const QByteArray raw(reinterpret_cast<const char*>(bytes_.data()), static_cast<int>(bytes_.size()));
  return XmlString(raw.toBase64().toStdString());
}

}  // namespace kavo::project
