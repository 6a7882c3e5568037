/*
 * Replaces the global operator new and delete with malloc and free, and while a probe is alive
 * keeps the largest requested size in a static that the next probe resets.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> probing{false};
std::atomic<std::size_t> largest_seen{0};

}  // namespace

AllocationProbe::AllocationProbe() {
	largest_seen = 0;
	probing = true;
}

AllocationProbe::~AllocationProbe() {
	probing = false;
}

std::size_t AllocationProbe::largest() const {
	return largest_seen;
}

void *operator new(std::size_t size) {
	if (probing && size > largest_seen)
		largest_seen = size;
	// malloc(0) may return null, which would be taken for exhausted memory, so a zero size asks
	// for one byte.
	if (void *p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
	std::free(p);
}

void operator delete(void *p, std::size_t) noexcept {
	std::free(p);
}
