/*
 * Derives a stable ZyID from a text by taking its SHA-1 digest and spreading the first four digest
 * words over the ID fields, forcing a few fixed bits.
 */
#include "foundation/util/PluginIdentityHash.h"

#include <boost/uuid/detail/sha1.hpp>

namespace kavo::pendrel {

zytl::ZyID HashedPluginID(const std::string& text) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(text.data(), text.size());
  boost::uuids::detail::sha1::digest_type h;
  sha.get_digest(h);
  zytl::ZyID id;
  id.Data1 = static_cast<uint32_t>(h[0]);
  id.Data2 = static_cast<uint16_t>((h[1] >> 16) & 0xFFFF);
  // Keeps bits 8-15 and 0-3 of the second word and sets bits 4-7 to 0101.
  id.Data3 = static_cast<uint16_t>((h[1] & 0xFF00) | 0x50 | (h[1] & 0x0F));
  // The same low four bits appear again here, under a fixed 0xD0.
  id.Data4[0] = static_cast<uint8_t>(0xD0 | (h[1] & 0x0F));
  id.Data4[1] = static_cast<uint8_t>((h[2] >> 16) & 0xFF);
  id.Data4[2] = static_cast<uint8_t>((h[2] >> 8) & 0xFF);
  id.Data4[3] = static_cast<uint8_t>(h[2] & 0xFF);
  id.Data4[4] = static_cast<uint8_t>((h[3] >> 24) & 0xFF);
  id.Data4[5] = static_cast<uint8_t>((h[3] >> 16) & 0xFF);
  id.Data4[6] = static_cast<uint8_t>((h[3] >> 8) & 0xFF);
  id.Data4[7] = static_cast<uint8_t>(h[3] & 0xFF);
  return id;
}

}  // namespace kavo::pendrel
