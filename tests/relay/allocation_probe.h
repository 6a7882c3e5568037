// Records the largest single allocation made through operator new while a probe is alive, to
// show that a decoder sets aside storage in proportion to its input, not to counts it was told.
#pragma once

#include <cstddef>

class AllocationProbe {
public:
	AllocationProbe();
	~AllocationProbe();
	std::size_t largest() const;
};
