// Storage for the small objects that decoding makes for every frame and frees as soon as the frame is
// handled: a formatted line alone is an event and half a dozen items. The system's allocator costs
// more per call than decoding the bytes of such an item (under Wine about 90 ns for a new and its
// delete), so freed blocks are kept, per size, and handed out again.
#pragma once

#include <cstddef>

namespace Relay {

// A block of at least `size` bytes, aligned for any object; throws std::bad_alloc like operator new.
void *small_block_new(std::size_t size);
// Takes back a block from small_block_new of the same `size`.
void small_block_delete(void *block, std::size_t size) noexcept;

// Gives a class and everything derived from it its storage from the small blocks.
struct SmallBlockStorage {
	static void *operator new(std::size_t size) { return small_block_new(size); }
	static void operator delete(void *block, std::size_t size) noexcept { small_block_delete(block, size); }
};

}  // namespace Relay
