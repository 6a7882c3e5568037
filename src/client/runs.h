// Formatted runs as the mirror keeps them. Every line of every buffer is stored for the life of the
// program, so a run holds no character format of its own, only the index of its format in one table
// that all buffers share, and its text is a stretch of the one text of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A run's format as the relay gives it. Colours are either automatic (the colour of whatever surface
// shows the run) or a value in COLORREF's layout, 0x00BBGGRR. Inverse is kept as a flag beside the
// colours as they were given: what an automatic colour swaps to is the surface's, in the theme that
// stands when the run is shown, not when it arrived.
struct RunFormat {
	// No 0x00BBGGRR value has its top byte set.
	static constexpr uint32_t automatic = 0xFFFFFFFFu;

	bool bold = false;
	bool italic = false;
	bool underline = false;
	bool crossed_out = false;
	bool monospace = false;
	bool inverse = false;
	uint32_t foreground = automatic;
	uint32_t background = automatic;

	friend bool operator==(const RunFormat &a, const RunFormat &b) {
		return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
			a.crossed_out == b.crossed_out && a.monospace == b.monospace && a.inverse == b.inverse &&
			a.foreground == b.foreground && a.background == b.background;
	}
	friend bool operator!=(const RunFormat &a, const RunFormat &b) { return !(a == b); }
};

// The table of run formats: each distinct format is kept once and never removed, so an index stays
// valid, and a reference to its format stays put, for the life of the process.
uint32_t store_format(const RunFormat &format);
const RunFormat &stored_format(uint32_t index);
size_t stored_format_count();

// Stored text, borrowed like a string_view. Chat text is mostly ASCII and Latin-1, with now and then
// a dash, a curly quote or an emoji, so a line is kept at one byte per UTF-16 code unit, with the few
// code units above 0xFF listed apart (where each stands, and what it is); a line with many of those
// is kept as its code units. Sizes and positions count UTF-16 code units in either form.
class StoredText {
public:
	static const size_t npos = size_t(-1);

	StoredText() = default;
	// Code units as they are.
	StoredText(const wchar_t *wide, size_t size) : wide_(wide), size_(size) {}
	// One byte per code unit, except at the `count` ascending positions `at` (counted from `origin`,
	// where `narrow` starts), where the code units `units` stand instead.
	StoredText(const unsigned char *narrow, size_t size, const uint32_t *at, const wchar_t *units, size_t count,
		size_t origin)
		: narrow_(narrow), size_(size), at_(at), units_(units), count_(count), origin_(origin) {}

	size_t size() const { return size_; }
	bool empty() const { return size_ == 0; }
	// Whether the text is kept as code units; false for one byte per code unit.
	bool wide() const { return wide_ != nullptr; }
	wchar_t operator[](size_t index) const;
	// As std::wstring_view::substr, without its exception: `at` past the end gives an empty text.
	StoredText substr(size_t at, size_t count = npos) const;

	// Widened onto the end of `out`.
	void append_to(std::wstring &out) const;
	std::wstring str() const {
		std::wstring out;
		append_to(out);
		return out;
	}

	friend bool operator==(const StoredText &a, std::wstring_view b) { return a.equals(b); }
	friend bool operator==(std::wstring_view a, const StoredText &b) { return b.equals(a); }
	friend bool operator!=(const StoredText &a, std::wstring_view b) { return !a.equals(b); }
	friend bool operator!=(std::wstring_view a, const StoredText &b) { return !b.equals(a); }

private:
	bool equals(std::wstring_view other) const;

	// At most one of the two is set: the form the text is kept in.
	const wchar_t *wide_ = nullptr;
	const unsigned char *narrow_ = nullptr;
	size_t size_ = 0;
	// The narrow form's code units above 0xFF.
	const uint32_t *at_ = nullptr;
	const wchar_t *units_ = nullptr;
	size_t count_ = 0;
	size_t origin_ = 0;
};

// One run as printing reads it: its format in the table and that format's index (under which a view
// keeps what it made of the format), and its text. The text is borrowed and lasts as long as the runs
// it came from stay unchanged.
struct BufferLineItem {
	const RunFormat &format;
	uint32_t format_index;
	StoredText text;
};

// The runs of one line or topic, in order, in one allocation: the counts and the text's form, then per
// run its format index and the end of its text, then the text of all runs back to back (see
// StoredText): its code units, or the positions and code units of those above 0xFF and a byte for
// every code unit.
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
	StoredText text() const;
	size_t run_start(size_t index) const { return index ? run_end(index - 1) : 0; }
	size_t run_end(size_t index) const { return block_->short_runs ? short_runs()[index].end : runs()[index].end; }
	uint32_t run_format(size_t index) const {
		return block_->short_runs ? short_runs()[index].format : runs()[index].format;
	}

	// What the runs hold on the heap, for the memory benchmark.
	size_t bytes() const;

private:
	struct Run {
		uint32_t format;
		uint32_t end;  // of its text, counted from the start of the line's text
	};
	// The same, for the usual line: shorter than 64 K code units, of formats among the first 64 K.
	struct ShortRun {
		uint16_t format;
		uint16_t end;
	};
	struct Block {
		uint32_t count;
		uint32_t length : 30;  // in code units
		uint32_t wide : 1;
		uint32_t short_runs : 1;
		uint32_t above;  // code units above 0xFF listed apart; 0 when wide
		// Then `count` runs (ShortRun or Run), and then either `length` wchar_t, or `above` positions
		// (uint32_t), `above` wchar_t and `length` bytes.
	};
	static size_t block_size(const Block &block);
	Run *runs() const { return reinterpret_cast<Run *>(block_ + 1); }
	ShortRun *short_runs() const { return reinterpret_cast<ShortRun *>(block_ + 1); }
	void *after_runs() const {
		return block_->short_runs ? static_cast<void *>(short_runs() + block_->count) : runs() + block_->count;
	}
	uint32_t *above_at() const { return static_cast<uint32_t *>(after_runs()); }
	wchar_t *above_units() const { return reinterpret_cast<wchar_t *>(above_at() + block_->above); }
	unsigned char *narrow_text() const { return reinterpret_cast<unsigned char *>(above_units() + block_->above); }
	wchar_t *wide_text() const { return static_cast<wchar_t *>(after_runs()); }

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
	void append(const RunFormat &format, std::wstring_view text) { append(store_format(format), text); }
	// Every run appended so far; the builder is empty again afterwards.
	BufferLineItems finish();

private:
	static const size_t kInlineRuns = 12;
	static const size_t kInlineText = 256;
	static const size_t kMostText = 0x3FFFFFFF;
	Run runs_[kInlineRuns] = {};
	std::vector<Run> more_runs_;
	wchar_t text_[kInlineText] = {};
	std::wstring long_text_;  // all of the text, once it outgrows text_
	bool long_ = false;
	uint32_t last_format_ = 0;  // the highest format index so far
	size_t count_ = 0;
	size_t length_ = 0;
};
