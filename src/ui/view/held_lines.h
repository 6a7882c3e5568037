// Lines held back while a batch of events is processed, or while a burst goes on from one read to the
// next. Whether they become an append or a rebuild is decided when they are printed, from the reader's
// place as it is then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One thing to append: a line of the current buffer, by its index, or the separator.
struct Append {
	static constexpr size_t separator = SIZE_MAX;
	size_t line;
};

struct HeldLines {
	int depth = 0;
	bool rebuild = false;          // the current buffer is to be rebuilt
	unsigned long long since = 0;  // when the oldest of the appends was held, in milliseconds
	std::vector<Append> appends;
	// The last batch's read stopped with bytes left, and its appends waited for them.
	bool more_coming = false;
	size_t added = 0;  // appends added since the outermost batch began

	void add(Append append, unsigned long long now) {
		if (appends.empty()) since = now;
		appends.push_back(append);
		added++;
	}
	// Whether the appends are young enough to wait for the next read, where more of the same burst
	// may make them cheaper than printing them all.
	bool can_wait(unsigned long long now, unsigned long long most_ms) const {
		return !rebuild && !appends.empty() && now - since < most_ms;
	}
};
