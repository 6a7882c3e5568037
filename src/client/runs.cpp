// The shared table of character formats and the compact runs of stored lines and topics.
#include "client/runs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

// Member by member: the bytes between members are not part of a format.
bool same_format(const CHARFORMAT2W &a, const CHARFORMAT2W &b) {
	return a.cbSize == b.cbSize && a.dwMask == b.dwMask && a.dwEffects == b.dwEffects && a.yHeight == b.yHeight &&
		a.yOffset == b.yOffset && a.crTextColor == b.crTextColor && a.bCharSet == b.bCharSet &&
		a.bPitchAndFamily == b.bPitchAndFamily &&
		std::memcmp(a.szFaceName, b.szFaceName, sizeof a.szFaceName) == 0 && a.wWeight == b.wWeight &&
		a.sSpacing == b.sSpacing && a.crBackColor == b.crBackColor && a.lcid == b.lcid &&
		a.dwReserved == b.dwReserved && a.sStyle == b.sStyle && a.wKerning == b.wKerning &&
		a.bUnderlineType == b.bUnderlineType && a.bAnimation == b.bAnimation && a.bRevAuthor == b.bRevAuthor &&
		a.bUnderlineColor == b.bUnderlineColor;
}

// Formats differ in their effects, colours and face; the rest is the same for all of ours.
struct FormatHash {
	size_t operator()(const CHARFORMAT2W *f) const {
		uint64_t h = uint64_t(f->dwEffects) * 0x9E3779B97F4A7C15ull;
		h ^= (uint64_t(f->crTextColor) << 32 | f->crBackColor) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
		for (size_t i = 0; i < 4 && f->szFaceName[i]; i++) h = (h ^ f->szFaceName[i]) * 0x100000001B3ull;
		return size_t(h ^ (h >> 29));
	}
};

struct FormatEqual {
	bool operator()(const CHARFORMAT2W *a, const CHARFORMAT2W *b) const { return same_format(*a, *b); }
};

struct FormatTable {
	// A deque never moves what it holds, so the index can key on the formats themselves.
	std::deque<CHARFORMAT2W> formats;
	std::unordered_map<const CHARFORMAT2W *, uint32_t, FormatHash, FormatEqual> index;
};

// Made on first use and never destroyed: lines anywhere may still refer to it while the process ends.
FormatTable &table() {
	static FormatTable *formats = new FormatTable;
	return *formats;
}

}  // namespace

uint32_t store_format(const CHARFORMAT2W &format) {
	FormatTable &t = table();
	auto found = t.index.find(&format);
	if (found != t.index.end()) return found->second;
	if (t.formats.size() >= UINT32_MAX) throw std::length_error("too many character formats");
	t.formats.push_back(format);
	const uint32_t index = uint32_t(t.formats.size() - 1);
	t.index.emplace(&t.formats.back(), index);
	return index;
}

const CHARFORMAT2W &stored_format(uint32_t index) { return table().formats[index]; }

size_t stored_format_count() { return table().formats.size(); }

size_t BufferLineItems::block_size(uint32_t count, uint32_t length) {
	return sizeof(Block) + size_t(count) * sizeof(Run) + size_t(length) * sizeof(wchar_t);
}

BufferLineItems::BufferLineItems(const BufferLineItems &other) {
	if (!other.block_) return;
	const size_t size = block_size(other.block_->count, other.block_->length);
	block_ = static_cast<Block *>(::operator new(size));
	std::memcpy(block_, other.block_, size);
}

BufferLineItems::~BufferLineItems() { ::operator delete(block_); }

BufferLineItem BufferLineItems::operator[](size_t index) const {
	const Run *run = runs() + index;
	const uint32_t start = index ? run[-1].end : 0;
	return {stored_format(run->format), std::wstring_view(chars() + start, run->end - start)};
}

BufferLineItem BufferLineItems::at(size_t index) const {
	if (index >= size()) throw std::out_of_range("no such run");
	return (*this)[index];
}

size_t BufferLineItems::bytes() const { return block_ ? block_size(block_->count, block_->length) : 0; }

void BufferLineItems::Builder::append(uint32_t format, std::wstring_view text) {
	// Counts and ends are 32 bits; no frame of the wire can carry more.
	if (count_ >= UINT32_MAX || text.size() > UINT32_MAX - length_) throw std::length_error("formatted text too long");
	if (!long_ && text.size() > kInlineText - length_) {
		long_text_.assign(text_, length_);
		long_ = true;
	}
	if (long_)
		long_text_.append(text);
	else
		std::copy(text.begin(), text.end(), text_ + length_);
	length_ += text.size();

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
		const auto count = uint32_t(count_), length = uint32_t(length_);
		runs.block_ = static_cast<Block *>(::operator new(block_size(count, length)));
		runs.block_->count = count;
		runs.block_->length = length;
		std::copy(runs_, runs_ + (count_ < kInlineRuns ? count_ : kInlineRuns), runs.runs());
		if (!more_runs_.empty()) std::copy(more_runs_.begin(), more_runs_.end(), runs.runs() + kInlineRuns);
		std::copy_n(long_ ? long_text_.data() : text_, length_, runs.chars());
	}
	more_runs_.clear();
	long_text_.clear();
	long_ = false;
	count_ = 0;
	length_ = 0;
	return runs;
}
