// The shared table of run formats and the compact runs of stored lines and topics.
#include "client/runs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

struct FormatHash {
	size_t operator()(const RunFormat *f) const {
		const uint64_t effects = uint64_t(f->bold) | uint64_t(f->italic) << 1 | uint64_t(f->underline) << 2 |
			uint64_t(f->crossed_out) << 3 | uint64_t(f->monospace) << 4 | uint64_t(f->inverse) << 5;
		uint64_t h = effects * 0x9E3779B97F4A7C15ull;
		h ^= (uint64_t(f->foreground) << 32 | f->background) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
		return size_t(h ^ (h >> 29));
	}
};

struct FormatEqual {
	bool operator()(const RunFormat *a, const RunFormat *b) const { return *a == *b; }
};

struct FormatTable {
	// A deque never moves what it holds, so the index can key on the formats themselves.
	std::deque<RunFormat> formats;
	std::unordered_map<const RunFormat *, uint32_t, FormatHash, FormatEqual> index;
};

// Made on first use and never destroyed: lines anywhere may still refer to it while the process ends.
FormatTable &table() {
	static FormatTable *formats = new FormatTable;
	return *formats;
}

// The code units above 0xFF in `text`, counted, and the first `room` of them listed: their positions
// and themselves. Where wchar_t has two bytes (Windows), four code units are tested at once, and most
// lines have none to look at closer; a wider wchar_t (holding a UTF-16 code unit all the same) is
// tested one by one.
size_t find_above(const wchar_t *text, size_t length, uint32_t *at, wchar_t *units, size_t room) {
	size_t found = 0;
	size_t i = 0;
	// Written out twice: the same body shared through a lambda measured slower under Wine.
	for (; sizeof(wchar_t) == 2 && i + 4 <= length; i += 4) {
		uint64_t four;
		std::memcpy(&four, text + i, sizeof four);
		if (!(four & 0xFF00FF00FF00FF00ull)) continue;
		for (size_t j = i; j < i + 4; j++) {
			if (text[j] <= 0xFF) continue;
			if (found < room) {
				at[found] = uint32_t(j);
				units[found] = text[j];
			}
			found++;
		}
	}
	for (; i < length; i++) {
		if (text[i] <= 0xFF) continue;
		if (found < room) {
			at[found] = uint32_t(i);
			units[found] = text[i];
		}
		found++;
	}
	return found;
}

}  // namespace

uint32_t store_format(const RunFormat &format) {
	FormatTable &t = table();
	auto found = t.index.find(&format);
	if (found != t.index.end()) return found->second;
	if (t.formats.size() >= UINT32_MAX) throw std::length_error("too many run formats");
	t.formats.push_back(format);
	const uint32_t index = uint32_t(t.formats.size() - 1);
	t.index.emplace(&t.formats.back(), index);
	return index;
}

const RunFormat &stored_format(uint32_t index) { return table().formats[index]; }

size_t stored_format_count() { return table().formats.size(); }

wchar_t StoredText::operator[](size_t index) const {
	if (wide_) return wide_[index];
	const uint32_t *found = std::lower_bound(at_, at_ + count_, origin_ + index);
	return found != at_ + count_ && *found == origin_ + index ? units_[found - at_] : wchar_t(narrow_[index]);
}

StoredText StoredText::substr(size_t at, size_t count) const {
	if (at > size_) at = size_;
	if (count > size_ - at) count = size_ - at;
	if (wide_) return StoredText(wide_ + at, count);
	const uint32_t *first = std::lower_bound(at_, at_ + count_, origin_ + at);
	const uint32_t *last = std::lower_bound(first, at_ + count_, origin_ + at + count);
	return StoredText(narrow_ + at, count, first, units_ + (first - at_), size_t(last - first), origin_ + at);
}

void StoredText::append_to(std::wstring &out) const {
	if (wide_) {
		out.append(wide_, size_);
		return;
	}
	// Resized, then widened in place: an append of a range of bytes would build a string of its own.
	const size_t start = out.size();
	out.resize(start + size_);
	wchar_t *to = &out[0] + start;
	std::copy(narrow_, narrow_ + size_, to);
	for (size_t i = 0; i < count_; i++) to[at_[i] - origin_] = units_[i];
}

bool StoredText::equals(std::wstring_view other) const {
	if (other.size() != size_) return false;
	if (wide_) return std::equal(wide_, wide_ + size_, other.begin());
	const auto same = [](unsigned char a, wchar_t b) { return wchar_t(a) == b; };
	size_t from = 0;
	for (size_t i = 0; i < count_; i++) {
		const size_t at = at_[i] - origin_;
		if (!std::equal(narrow_ + from, narrow_ + at, other.begin() + from, same) || other[at] != units_[i])
			return false;
		from = at + 1;
	}
	return std::equal(narrow_ + from, narrow_ + size_, other.begin() + from, same);
}

size_t BufferLineItems::block_size(const Block &block) {
	const size_t text = block.wide ? size_t(block.length) * sizeof(wchar_t)
	                               : size_t(block.above) * (sizeof(uint32_t) + sizeof(wchar_t)) + block.length;
	return sizeof(Block) + size_t(block.count) * (block.short_runs ? sizeof(ShortRun) : sizeof(Run)) + text;
}

BufferLineItems::BufferLineItems(const BufferLineItems &other) {
	if (!other.block_) return;
	const size_t size = block_size(*other.block_);
	block_ = static_cast<Block *>(::operator new(size));
	std::memcpy(block_, other.block_, size);
}

BufferLineItems::~BufferLineItems() { ::operator delete(block_); }

StoredText BufferLineItems::text() const {
	if (!block_) return StoredText();
	if (block_->wide) return StoredText(wide_text(), block_->length);
	return StoredText(narrow_text(), block_->length, above_at(), above_units(), block_->above, 0);
}

BufferLineItem BufferLineItems::operator[](size_t index) const {
	const size_t start = run_start(index);
	const uint32_t format = run_format(index);
	return {stored_format(format), format, text().substr(start, run_end(index) - start)};
}

BufferLineItem BufferLineItems::at(size_t index) const {
	if (index >= size()) throw std::out_of_range("no such run");
	return (*this)[index];
}

size_t BufferLineItems::bytes() const { return block_ ? block_size(*block_) : 0; }

void BufferLineItems::Builder::append(uint32_t format, std::wstring_view text) {
	// Counts and ends are 32 bits and the length 30; no frame of the wire can carry more.
	if (count_ >= UINT32_MAX || text.size() > kMostText - length_) throw std::length_error("formatted text too long");
	if (!long_ && text.size() > kInlineText - length_) {
		long_text_.assign(text_, length_);
		long_ = true;
	}
	if (long_)
		long_text_.append(text);
	else
		std::copy(text.begin(), text.end(), text_ + length_);
	length_ += text.size();

	if (format > last_format_) last_format_ = format;
	const Run run = {format, uint32_t(length_)};
	if (count_ < kInlineRuns)
		runs_[count_] = run;
	else
		more_runs_.push_back(run);
	count_++;
}

BufferLineItems BufferLineItems::Builder::finish() {
	BufferLineItems runs;
	if (count_ > 0) {
		const wchar_t *text = long_ ? long_text_.data() : text_;
		// A line has rarely more than a few; those are kept while counting, as the block is not made yet.
		constexpr size_t room = 16;
		uint32_t found_at[room];
		wchar_t found_units[room];
		const size_t above = find_above(text, length_, found_at, found_units, room);
		Block block = {};
		block.count = uint32_t(count_);
		block.length = uint32_t(length_);
		// Listed apart, a code unit costs its position and itself; the byte form is kept while that
		// costs less than a second byte for every code unit.
		block.wide = above * (sizeof(uint32_t) + sizeof(wchar_t)) >= length_ * (sizeof(wchar_t) - 1);
		block.above = block.wide ? 0 : uint32_t(above);
		block.short_runs = length_ <= UINT16_MAX && last_format_ <= UINT16_MAX;
		runs.block_ = static_cast<Block *>(::operator new(block_size(block)));
		*runs.block_ = block;
		const size_t inline_count = count_ < kInlineRuns ? count_ : kInlineRuns;
		if (block.short_runs) {
			const auto to_short = [](const Run &run) { return ShortRun{uint16_t(run.format), uint16_t(run.end)}; };
			ShortRun *next = std::transform(runs_, runs_ + inline_count, runs.short_runs(), to_short);
			std::transform(more_runs_.begin(), more_runs_.end(), next, to_short);
		} else {
			Run *next = std::copy(runs_, runs_ + inline_count, runs.runs());
			std::copy(more_runs_.begin(), more_runs_.end(), next);
		}
		if (block.wide) {
			std::copy_n(text, length_, runs.wide_text());
		} else {
			std::transform(text, text + length_, runs.narrow_text(),
				[](wchar_t unit) { return static_cast<unsigned char>(unit); });
			if (above <= room) {
				std::copy_n(found_at, above, runs.above_at());
				std::copy_n(found_units, above, runs.above_units());
			} else {
				find_above(text, length_, runs.above_at(), runs.above_units(), above);
			}
		}
	}
	more_runs_.clear();
	long_text_.clear();
	long_ = false;
	last_format_ = 0;
	count_ = 0;
	length_ = 0;
	return runs;
}
