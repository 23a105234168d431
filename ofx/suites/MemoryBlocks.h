#pragma once
// The heap blocks the memory suite and the image-effect suite's image memory
// hand out: a block's handle is its address. Only blocks handed out and not
// yet freed are known; anything else is a bad handle and left untouched.
#include <cstddef>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

// kOfxStatErrMemory with `out` null when the bytes cannot be had;
// kOfxStatErrBadHandle for a null `out`.
OfxStatus AllocateBlock(size_t bytes, void** out);
// kOfxStatErrBadHandle for a block not handed out or already freed.
OfxStatus FreeBlock(void* block);
bool IsLiveBlock(const void* block);

}  // namespace kavo::pendrel::OFX
