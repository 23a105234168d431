/*
 * One process-wide atomic counter: CountEdit increments it and EditCount reads it, with acquire
 * and release ordering.
 */
#include "siblings/project/project/EditCount.h"

#include <atomic>

namespace kavo::project {

namespace {
std::atomic<uint64_t> edits{0};
}  // namespace

uint64_t EditCount() { return edits.load(std::memory_order_acquire); }

void CountEdit() { edits.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace kavo::project
