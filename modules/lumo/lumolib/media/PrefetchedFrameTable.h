#pragma once
// Frames a prefetcher decoded ahead of the render, by media asset: rows in
// CPU memory or a texture written on the prefetcher's own context. The
// render thread takes them; the prefetcher fills the table on its thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo::lib {

// A copy shares the rows.
struct CpuFrame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t dataType = 10;  // ZyChannelDataType
  std::shared_ptr<uint8_t[]> pixels;  // top row first, BGRA
  int32_t extra = 0;
};

enum PrefetchedFrameKind : int32_t {
  PrefetchedFrame_Cpu = 0,
  PrefetchedFrame_Texture = 1,
};

struct PrefetchedFrame {
  int32_t kind = PrefetchedFrame_Cpu;
  int32_t frame = 0;
  CpuFrame cpuFrame;                             // kind 0: 8-bit BGRA rows
  std::shared_ptr<zytl::gl::ZyTexture> texture;  // kind 1, fenced by its writer
};

class PrefetchedFrameTable {
 public:
  // The first entry of the asset with that frame number. A CPU frame is
  // copied out; a texture's fence is waited on and deleted before it is
  // handed out. Entries stay in the table.
  bool Take(const zytl::ZyID& asset, int32_t frame, CpuFrame& cpuFrame,
            std::shared_ptr<zytl::gl::ZyTexture>& texture);
  // Appended behind the asset's earlier entries.
  void Add(const zytl::ZyID& asset, PrefetchedFrame frame);
  void Clear();

 private:
  std::mutex mutex_;
  std::unordered_map<zytl::ZyID, std::vector<PrefetchedFrame>> frames_;
};

}  // namespace kavo::lumo::lib
