/*
 * Makes random version 4 identifiers from one engine that is seeded once and shared by all
 * callers.
 */
#include "siblings/project/project/ObjectID.h"

#include <cstring>
#include <mutex>
#include <random>

namespace kavo::project {

zytl::ZyID NewObjectID() {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  uint64_t words[2];
  {
    std::lock_guard<std::mutex> guard(lock);
    words[0] = engine();
    words[1] = engine();
  }
  zytl::ZyID id;
  std::memcpy(&id, words, sizeof id);
  // Sets the version nibble to 4 and the variant bits of Data4[0] to binary 10.
  id.Data3 = static_cast<uint16_t>((id.Data3 & 0x0fff) | 0x4000);
  id.Data4[0] = static_cast<uint8_t>((id.Data4[0] & 0x3f) | 0x80);
  return id;  // the version bits make it non-null
}

}  // namespace kavo::project
