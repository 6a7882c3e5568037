// Free lists of small blocks, one per multiple of 16 bytes, each kept per thread so that no lock is
// needed. A list keeps only so many blocks: what one unusually long frame needed goes back to the
// system. Under the address sanitizer every block comes from the system, so that it still sees each
// use after free.
#include "relay/small_blocks.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define LUMO_SYSTEM_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_SYSTEM_BLOCKS 1
#endif
#endif

namespace Relay {

namespace {

const std::size_t kGrain = 16;
const std::size_t kClasses = 16;  // blocks up to 256 bytes
const std::size_t kKept = 4096;   // per class and thread

struct FreeBlock {
	FreeBlock *next;
};

struct FreeList {
	FreeBlock *first;
	std::size_t count;
};

thread_local FreeList free_lists[kClasses];

// The class of a size, or kClasses for a block too large to keep.
std::size_t size_class(std::size_t size) {
#ifdef LUMO_SYSTEM_BLOCKS
	(void)size;
	return kClasses;
#else
	return size == 0 ? 0 : size <= kGrain * kClasses ? (size - 1) / kGrain : kClasses;
#endif
}

}  // namespace

void *small_block_new(std::size_t size) {
	const std::size_t c = size_class(size);
	if (c == kClasses)
		return ::operator new(size);
	FreeList &list = free_lists[c];
	if (FreeBlock *block = list.first) {
		list.first = block->next;
		list.count--;
		return block;
	}
	// Every block of a class has its full size, so that any block of the class can serve any size in it.
	return ::operator new((c + 1) * kGrain);
}

void small_block_delete(void *block, std::size_t size) noexcept {
	if (!block)
		return;
	const std::size_t c = size_class(size);
	if (c == kClasses || free_lists[c].count >= kKept) {
		::operator delete(block);
		return;
	}
	FreeList &list = free_lists[c];
	list.first = new (block) FreeBlock{list.first};
	list.count++;
}

}  // namespace Relay
