#pragma once
// Bytes carried as XML text: Base64 (RFC 4648, with padding).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "siblings/project/xml/XmlString.h"

namespace kavo::project {

class XmlByteArray {
 public:
  XmlByteArray() = default;
  XmlByteArray(const void* data, size_t size);
  explicit XmlByteArray(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Decodes Base64 text; surrounding white space is ignored. Text that is
  // not Base64 gives no bytes and IsValid false.
  explicit XmlByteArray(const XmlString& text);

  XmlString ToXmlString() const;
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  bool IsValid() const { return valid_; }

 private:
  std::vector<uint8_t> bytes_;
  bool valid_ = true;
};

}  // namespace kavo::project
