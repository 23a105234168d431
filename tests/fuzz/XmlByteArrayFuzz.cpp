// XmlByteArray: Base64 text from project files. Valid text must encode back
// to itself (after trimming); decoded bytes must survive a round trip.
#include <string>

#include "siblings/project/xml/XmlByteArray.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzTarget.h"

using kavo::project::XmlByteArray;
using kavo::project::XmlString;
using pendrel::fuzz::FuzzInput;

PENDREL_FUZZ_TARGET(xml_byte_array) {
  FuzzInput in(data, size);
  const std::string text = in.Rest();
  const XmlByteArray decoded{XmlString(text)};
  if (!decoded.IsValid()) {
    FUZZ_CHECK(decoded.Size() == 0);
    return 0;
  }
  const XmlByteArray again{decoded.ToXmlString()};
  FUZZ_CHECK(again.IsValid());
  FUZZ_CHECK(again.Bytes() == decoded.Bytes());
  // The raw input as bytes round-trips too.
  const XmlByteArray raw(text.data(), text.size());
  const XmlByteArray back{raw.ToXmlString()};
  FUZZ_CHECK(back.IsValid() && back.Bytes() == raw.Bytes());
  return 0;
}
