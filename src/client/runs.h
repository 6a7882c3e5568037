// Formatted runs as the mirror keeps them. Every line of every buffer is stored for the life of the
// program, so a run holds no character format of its own, only the index of its format in one table
// that all buffers share, and its text is a stretch of the one text of its line.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The table of character formats: each distinct format is kept once and never removed, so an index
// stays valid, and a reference to its format stays put, for the life of the process.
uint32_t store_format(const CHARFORMAT2W &format);
const CHARFORMAT2W &stored_format(uint32_t index);
size_t stored_format_count();

// One run as printing reads it: the whole character format, ready for EM_SETCHARFORMAT, and the
// run's text. Both are borrowed; the text lasts as long as the runs it came from stay unchanged.
struct BufferLineItem {
	const CHARFORMAT2W &format;
	std::wstring_view text;
};

// The runs of one line or topic, in order, in one allocation: the count of runs and the length of the
// text, then per run its format index and the end of its text, then the text of all runs back to back.
class BufferLineItems {
public:
	class Builder;
	class iterator;

	BufferLineItems() = default;
	BufferLineItems(const BufferLineItems &other);
	BufferLineItems(BufferLineItems &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
	BufferLineItems &operator=(BufferLineItems other) noexcept {
		std::swap(block_, other.block_);
		return *this;
	}
	~BufferLineItems();

	size_t size() const { return block_ ? block_->count : 0; }
	bool empty() const { return size() == 0; }
	BufferLineItem operator[](size_t index) const;
	// Throws std::out_of_range past the last run.
	BufferLineItem at(size_t index) const;
	iterator begin() const;
	iterator end() const;

	// The plain text of every run back to back, and where each run lies in it: what a search reads,
	// with no format looked up and nothing copied.
	std::wstring_view text() const { return block_ ? std::wstring_view(chars(), block_->length) : std::wstring_view(); }
	size_t run_start(size_t index) const { return index ? runs()[index - 1].end : 0; }
	size_t run_end(size_t index) const { return runs()[index].end; }
	uint32_t run_format(size_t index) const { return runs()[index].format; }

	// What the runs hold on the heap, for the memory benchmark.
	size_t bytes() const;

private:
	struct Run {
		uint32_t format;
		uint32_t end;  // of its text, counted from the start of the line's text
	};
	struct Block {
		uint32_t count;
		uint32_t length;
		// Then `count` runs and `length` UTF-16 code units.
	};
	static size_t block_size(uint32_t count, uint32_t length);
	Run *runs() const { return reinterpret_cast<Run *>(block_ + 1); }
	wchar_t *chars() const { return reinterpret_cast<wchar_t *>(runs() + block_->count); }

	Block *block_ = nullptr;
};

class BufferLineItems::iterator {
public:
	using iterator_category = std::forward_iterator_tag;
	using value_type = BufferLineItem;
	using difference_type = std::ptrdiff_t;
	using pointer = void;
	using reference = BufferLineItem;

	iterator(const BufferLineItems *runs, size_t index) : runs_(runs), index_(index) {}
	BufferLineItem operator*() const { return (*runs_)[index_]; }
	iterator &operator++() {
		index_++;
		return *this;
	}
	iterator operator++(int) {
		iterator before = *this;
		index_++;
		return before;
	}
	bool operator==(const iterator &other) const { return index_ == other.index_ && runs_ == other.runs_; }
	bool operator!=(const iterator &other) const { return !(*this == other); }

private:
	const BufferLineItems *runs_;
	size_t index_;
};

inline BufferLineItems::iterator BufferLineItems::begin() const { return iterator(this, 0); }
inline BufferLineItems::iterator BufferLineItems::end() const { return iterator(this, size()); }

// Collects runs and makes them into one BufferLineItems. Lines of usual length are collected
// without an allocation of the builder's own.
class BufferLineItems::Builder {
public:
	Builder() = default;
	Builder(const Builder &) = delete;
	Builder &operator=(const Builder &) = delete;

	// The text is copied at once. `format` is an index from store_format.
	void append(uint32_t format, std::wstring_view text);
	void append(const CHARFORMAT2W &format, std::wstring_view text) { append(store_format(format), text); }
	// Every run appended so far; the builder is empty again afterwards.
	BufferLineItems finish();

private:
	static const size_t kInlineRuns = 12;
	static const size_t kInlineText = 256;
	Run runs_[kInlineRuns] = {};
	std::vector<Run> more_runs_;
	wchar_t text_[kInlineText] = {};
	std::wstring long_text_;  // all of the text, once it outgrows text_
	bool long_ = false;
	size_t count_ = 0;
	size_t length_ = 0;
};
