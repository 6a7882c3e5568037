// Rebuilding the whole view (refresh_buffer) against appending the same buffer line by line, as
// incoming lines are appended: the same text and the same character formats at every position, for
// buffers with every kind of element, and for hostile text, which must show as the text it is.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <richole.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/convert.h"
#include "client/lines.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

namespace {

using Rendition = Relay::Rendition;
using Items = std::vector<std::unique_ptr<Relay::ItemData>>;

// ---- Lines as the relay sends them, converted as they would be on arrival ----

template <class Item> std::unique_ptr<Relay::ItemData> item() { return std::make_unique<Item>(); }

std::unique_ptr<Relay::ItemData> text(const std::wstring &value) {
	auto item = std::make_unique<Relay::ItemData_Text>();
	item->text = value;
	return item;
}

std::unique_ptr<Relay::ItemData> fg(short colour) {
	auto item = std::make_unique<Relay::ItemData_FgColor>();
	item->color = colour;
	return item;
}

std::unique_ptr<Relay::ItemData> bg(short colour) {
	auto item = std::make_unique<Relay::ItemData_BgColor>();
	item->color = colour;
	return item;
}

template <typename... Item> Items items(Item... list) {
	Items result;
	(result.push_back(std::move(list)), ...);
	return result;
}

struct LineShape {
	Rendition rendition = Rendition::BARE;
	uint64_t when = 0;
	bool unimportant = false;
	bool leaked = false;
};

void add_line(Buffer &buffer, const LineShape &shape, Items list) {
	Relay::EventData_BufferLine event;
	event.buffer_name = buffer.name;
	event.rendition = shape.rendition;
	event.when = shape.when;
	event.is_unimportant = shape.unimportant;
	event.items = std::move(list);
	BufferLine line = convert_buffer_line(event);
	line.leaked = shape.leaked;
	buffer.lines.push_back(std::move(line));
}

// A line of one text arriving from the relay now, for the current buffer `buffer`.
void arrive(Buffer &buffer, const std::wstring &words) {
	Relay::EventData_BufferLine event;
	event.buffer_name = buffer.name;
	event.when = uint64_t(_time64(nullptr)) * 1000;
	event.items = items(text(words));
	relay_process_buffer_line(buffer, event);
}

// ---- What the view shows ----

struct Shown {
	std::wstring text;
	std::vector<CHARFORMAT2W> formats;  // one per character of text
};

Shown shown() {
	Shown result;
	// Reading a character's format selects it; the reader's selection is put back after.
	CHARRANGE selection = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
	result.text = view_text(g.buffer_view);
	for (size_t i = 0; i < result.text.size(); i++) result.formats.push_back(format_at(g.buffer_view, LONG(i)));
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
	return result;
}

// Empties the view and gives it the buffer's lines one at a time, each appended as the line that
// arrives last is, with the separator, hidden lines and the trailing date where a rebuild places them.
Shown appended_one_by_one(Buffer &buffer) {
	std::vector<BufferLine> lines;
	lines.swap(buffer.lines);
	// Without its lines (and so without a separator) the buffer rebuilds to an empty view of it.
	refresh_buffer(buffer);
	const uint64_t unread_start = uint64_t(lines.size()) - buffer.new_messages - buffer.new_unimportant_messages;
	for (size_t i = 0; i < lines.size(); i++) {
		buffer.lines.push_back(std::move(lines[i]));
		if (i == unread_start) buffer_append_separator();
		if (!(buffer.lines[i].is_unimportant && buffer.hide_unimportant)) buffer_append_line(buffer, i);
	}
	buffer_print_and_watch_trailing_date_changes();
	return shown();
}

Shown rebuilt(const Buffer &buffer) {
	refresh_buffer(buffer);
	return shown();
}

void expect_same(const Shown &expected, const Shown &actual) {
	ASSERT_EQ(actual.text, expected.text);
	for (size_t i = 0; i < expected.text.size(); i++)
		EXPECT_EQ(describe_format(actual.formats[i]), describe_format(expected.formats[i]))
			<< "character " << i << " (U+" << std::hex << unsigned(expected.text[i]) << ")";
}

// Counts the messages that put text into the buffer view (whichever control is the view at the time:
// a rebuild replaces it) while it is installed.
struct Insertions {
	int streamed = 0;
	int replaced = 0;
};
Insertions insertions;

LRESULT CALLBACK count_insertions(int code, WPARAM wparam, LPARAM lparam) {
	const auto *call = reinterpret_cast<const CWPSTRUCT *>(lparam);
	if (code == HC_ACTION && GetDlgCtrlID(call->hwnd) == 12 && GetParent(call->hwnd) == g.main_window) {
		if (call->message == EM_STREAMIN) insertions.streamed++;
		if (call->message == EM_REPLACESEL) insertions.replaced++;
	}
	return CallNextHookEx(nullptr, code, wparam, lparam);
}

class Counting {
public:
	Counting() : hook_(SetWindowsHookExW(WH_CALLWNDPROC, count_insertions, nullptr, GetCurrentThreadId())) {
		insertions = {};
	}
	~Counting() { UnhookWindowsHookEx(hook_); }
	Counting(const Counting &) = delete;
	Counting &operator=(const Counting &) = delete;

private:
	HHOOK hook_;
};

class RebuildTest : public ViewFixture {
protected:
	// Every rendition, leaked lines, date changes (one on a hidden line), unimportant lines, colours,
	// every effect, monospace, inverse, empty runs, non-ASCII and non-BMP text, a link.
	void fill(Buffer &buffer) {
		const uint64_t day1 = local_ms(2024, 3, 14, 23, 58, 0), day2 = local_ms(2024, 3, 15, 0, 1, 2);
		const uint64_t day3 = local_ms(2024, 3, 16, 12, 0, 0);
		add_line(buffer, {Rendition::BARE, day1}, items(fg(4), text(L"alice"), item<Relay::ItemData_Reset>(),
			text(L": plain "), item<Relay::ItemData_FlipBold>(), text(L"bold"), item<Relay::ItemData_FlipBold>(),
			text(L" tail")));
		add_line(buffer, {Rendition::INDENT, day1}, items(item<Relay::ItemData_FlipItalic>(), text(L"italic "),
			item<Relay::ItemData_FlipUnderline>(), text(L"underlined "), item<Relay::ItemData_FlipCrossedOut>(),
			text(L"struck"), item<Relay::ItemData_Reset>(), text(L" reset")));
		add_line(buffer, {Rendition::STATUS, day1, true}, items(text(L"hidden when unimportant lines are")));
		add_line(buffer, {Rendition::ERROR, day2}, items(fg(196), bg(21), text(L"cube colours "), fg(-1),
			text(L"automatic text on blue"), bg(-1), text(L" none")));
		add_line(buffer, {Rendition::JOIN, day2}, items(item<Relay::ItemData_FlipMonospace>(), text(L"monospace "),
			item<Relay::ItemData_FlipMonospace>(), text(L"back")));
		add_line(buffer, {Rendition::PART, day2, false, true}, items(fg(9), text(L"leaked "),
			item<Relay::ItemData_FlipBold>(), text(L"bold leaked")));
		add_line(buffer, {Rendition::ACTION, day2}, items(item<Relay::ItemData_FlipInverse>(), text(L"inverse "),
			fg(9), text(L"red inverse"), item<Relay::ItemData_FlipInverse>(), text(L" straight")));
		add_line(buffer, {Rendition(9), day2}, items(text(L""), text(L"caf\u00E9 \u2014 \u65E5\u672C\u8A9E "),
			text(L"\xD83D\xDE00 \xD834\xDD1E"), text(L"")));
		add_line(buffer, {Rendition::BARE, day3, true}, items(text(L"a hidden line on a new day")));
		add_line(buffer, {Rendition::BARE, day3}, items(text(L"see https://example.org/a?b=1 here")));
		add_line(buffer, {Rendition::STATUS, day3, false, true}, items(text(L"leaked status")));
	}

	// The only buffer, current, of twelve fills, with these unread counts.
	Buffer &long_buffer(bool hide_unimportant, uint32_t new_messages, uint32_t new_unimportant) {
		mirror.buffers.clear();
		// A buffer the view has not shown yet, as after a switch to it.
		buffer_view_start();
		Buffer &buffer = add_current_buffer(L"chan");
		for (int i = 0; i < 12; i++) fill(buffer);
		buffer.hide_unimportant = hide_unimportant;
		buffer.new_messages = new_messages;
		buffer.new_unimportant_messages = new_unimportant;
		return buffer;
	}
};

TEST_F(RebuildTest, RebuildShowsWhatAppendingLineByLineShows) {
	struct Case {
		const char *name;
		bool hide_unimportant;
		uint32_t new_messages;
		uint32_t new_unimportant;
	} cases[] = {
		{"no unread lines", false, 0, 0},
		{"hidden lines, separator in the middle", true, 4, 1},
		{"separator before a hidden line", true, 3, 0},
		{"every line unread", false, 9, 2},
		{"more unread than held", true, 50, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		mirror.buffers.clear();
		Buffer &buffer = add_current_buffer(L"chan");
		fill(buffer);
		buffer.hide_unimportant = c.hide_unimportant;
		buffer.new_messages = c.new_messages;
		buffer.new_unimportant_messages = c.new_unimportant;
		Shown expected = appended_one_by_one(buffer);
		expect_same(expected, rebuilt(buffer));
	}
}

TEST_F(RebuildTest, RebuildOfAnEmptyBufferIsEmpty) {
	Buffer &buffer = add_current_buffer(L"chan");
	SetWindowTextW(g.buffer_view, L"left over");
	refresh_buffer(buffer);
	EXPECT_EQ(view_text(g.buffer_view), L"");
}

TEST_F(RebuildTest, RebuildAndIncomingLinesAreStreamedOnceEach) {
	Buffer &buffer = add_current_buffer(L"chan");
	fill(buffer);

	Counting counting;
	refresh_buffer(buffer);
	EXPECT_EQ(insertions.streamed, 1);
	// Only the trailing date of a buffer whose last line is not from today is printed on its own.
	EXPECT_EQ(insertions.replaced, 1);

	// With unread lines already counted no separator comes before the line, whatever the scroll position.
	buffer.new_messages = 1;
	insertions = {};
	Relay::EventData_BufferLine event;
	event.buffer_name = buffer.name;
	event.rendition = Rendition::ERROR;
	event.when = uint64_t(_time64(nullptr)) * 1000;
	event.items = items(text(L"one"), item<Relay::ItemData_FlipBold>(), text(L" two"));
	relay_process_buffer_line(buffer, event);
	// Date line, timestamp, gap, prefix and both runs in one document.
	EXPECT_EQ(insertions.streamed, 1);
	EXPECT_EQ(insertions.replaced, 0);

	// A rebuild asked for within a batch is made once for requests that follow each other, but before a
	// line of the shown buffer arrives, so that the batch shows what processing each event alone shows.
	const auto events = [&](Buffer &target) {
		refresh_buffer(target);
		event.items = items(text(L"three"));
		relay_process_buffer_line(target, event);
		target.hide_unimportant = true;
		refresh_buffer(target);
		event.items = items(text(L"four"));
		relay_process_buffer_line(target, event);
	};
	const Buffer before = buffer;
	events(buffer);
	const Shown alone = shown();
	buffer = before;
	insertions = {};
	{
		EventBatch batch;
		events(buffer);
		// The first rebuild, before "three"; the second waits, and "four" makes it.
		EXPECT_EQ(insertions.streamed, 2);
	}
	EXPECT_EQ(insertions.streamed, 3) << "\"four\" is printed after the second rebuild";
	expect_same(alone, shown());
}

LONG first_character_y(LONG position) {
	POINTL point = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), position);
	return point.y;
}

LONG row_of(LONG position) { return LONG(SendMessageW(g.buffer_view, EM_LINEFROMCHAR, WPARAM(position), 0)); }

LONG top_left_row() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	POINTL corner = {rect.left + 1, rect.top + 1};
	return row_of(LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner))));
}

// The rows a reader's message moves the view, as it stands now: a line, a page (the view's height less
// a row), a wheel notch (the system's wheel lines); the scroll bar's top goes to the top of what the
// view holds, where a block comes in and the reader stays.
LONG rows_of_step(UINT message, WPARAM wparam) {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	const LONG top = top_left_row();
	const auto row_y = [](LONG row) {
		return first_character_y(LONG(SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(row), 0)));
	};
	LONG whole = 0;
	const LONG count = LONG(SendMessageW(g.buffer_view, EM_GETLINECOUNT, 0, 0));
	while (top + whole + 1 < count && row_y(top + whole + 1) - row_y(top) <= rect.bottom - rect.top) whole++;
	// At the end of the text, rows of the font's height would follow.
	if (top + whole + 1 >= count) whole += (rect.bottom - rect.top - (row_y(top + whole) - row_y(top))) / g.font_height;
	const LONG page = whole - 1;
	UINT wheel = 3;
	SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheel, 0);
	switch (message) {
	case WM_MOUSEWHEEL: return LONG(wheel);
	case WM_KEYDOWN: return page;
	default: return LOWORD(wparam) == SB_LINEUP || LOWORD(wparam) == SB_LINEDOWN ? 1 : LOWORD(wparam) == SB_TOP ? 0 : page;
	}
}

// A long buffer shows its newest part; older blocks come in as the reader scrolls up, each keeping the
// line the reader was looking at in its place, until the view holds what a full rebuild shows.
TEST_F(RebuildTest, LongBufferShowsItsNewestPartAndTheRestComesInFromTheTop) {
	struct Case {
		const char *name;
		bool hide_unimportant;
		uint32_t new_messages, new_unimportant;
		bool separator_at_first;  // shown by the first rebuild
		UINT message;
		WPARAM wparam;
	} cases[] = {
		{"no unread lines, scroll bar to the top", false, 0, 0, false, WM_VSCROLL, SB_TOP},
		{"separator within reach, wheel", true, 60, 2, true, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},
		{"separator far back, Page Up", false, 100, 0, false, WM_KEYDOWN, VK_PRIOR},
		{"every line unread, line up", true, 120, 12, false, EM_SCROLL, SB_LINEUP},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Buffer &buffer = long_buffer(c.hide_unimportant, c.new_messages, c.new_unimportant);
		const Shown full = rebuilt(buffer);
		ASSERT_EQ(buffer_first_shown_line(), 0u);

		ShownLimits limits(40, 15);
		refresh_buffer(buffer);
		pump();
		std::wstring text = view_text(g.buffer_view);
		ASSERT_LT(text.size(), full.text.size());
		ASSERT_GT(buffer_first_shown_line(), 0u);
		// The newest part, as the full view ends; its first line starts the view without a line break.
		EXPECT_EQ(full.text.substr(full.text.size() - text.size()), text);
		EXPECT_EQ(full.text[full.text.size() - text.size() - 1], L'\n');
		EXPECT_EQ(text.find(L"\n---\n") != std::wstring::npos || text.compare(0, 4, L"---\n") == 0, c.separator_at_first);

		int steps = 0;
		while (buffer_first_shown_line() > 0 && steps++ < 100) {
			const size_t first = buffer_first_shown_line();
			// To the top without a word to the view's own scrolling, then what the reader does there.
			POINT top = {0, 0};
			SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&top));
			ASSERT_EQ(buffer_first_shown_line(), first);
			const LONG rows = rows_of_step(c.message, c.wparam);
			const LONG before = LONG(view_text(g.buffer_view).size());
			SendMessageW(g.buffer_view, c.message, c.wparam, 0);
			ASSERT_LT(buffer_first_shown_line(), first) << "nothing came in";
			const LONG added = LONG(view_text(g.buffer_view).size()) - before;
			// The line the reader saw first is as many rows down as the step goes, the block above it.
			if (buffer_first_shown_line() > 0) EXPECT_EQ(row_of(added) - top_left_row(), rows) << "the step's size";
			else EXPECT_LE(row_of(added) - top_left_row(), rows) << "the step's size at the first line";
			text = view_text(g.buffer_view);
			ASSERT_EQ(full.text.substr(full.text.size() - text.size()), text);
		}
		EXPECT_EQ(buffer_first_shown_line(), 0u);
		expect_same(full, shown());

		// Every shown line's text is where the view says it is.
		const std::wstring all = view_text(g.buffer_view);
		for (size_t i = 0; i < buffer.lines.size(); i++) {
			const LONG at = buffer_line_text_position(i);
			const BufferLine &line = buffer.lines[i];
			if (line.is_unimportant && buffer.hide_unimportant) {
				EXPECT_EQ(at, -1) << "line " << i;
				continue;
			}
			ASSERT_GE(at, 0) << "line " << i;
			std::wstring first_run;
			for (const auto &item : line.items) {
				first_run = item.text.str();
				if (!first_run.empty()) break;
			}
			EXPECT_EQ(all.substr(size_t(at), first_run.size()), first_run) << "line " << i;
		}
	}
}

// A view holds at most so many lines: going up drops the newest, going down again brings them back and
// drops the oldest. At every step the view is exactly the part of the full view between two lines,
// and what the reader saw stays where it was.
TEST_F(RebuildTest, AViewHoldsAtMostItsLimitAndTheLinesItDroppedComeBack) {
	struct Case {
		const char *name;
		bool hide_unimportant;
		uint32_t new_messages;
		UINT up, down;
		WPARAM up_wparam, down_wparam;
	} cases[] = {
		{"scroll bar, a separator", false, 70, WM_VSCROLL, WM_VSCROLL, SB_TOP, SB_PAGEDOWN},
		{"wheel, hidden lines", true, 0, WM_MOUSEWHEEL, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
			MAKEWPARAM(0, WORD(-WHEEL_DELTA))},
		{"keys", false, 0, WM_KEYDOWN, WM_KEYDOWN, VK_PRIOR, VK_NEXT},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Buffer &buffer = long_buffer(c.hide_unimportant, c.new_messages, 0);
		Shown full = rebuilt(buffer);
		std::vector<LONG> full_at;
		for (size_t i = 0; i < buffer.lines.size(); i++) full_at.push_back(buffer_line_text_position(i));

		// Room for a screenful under the reader's top line and a block above it.
		ShownLimits limits(20, 10, 60);
		refresh_buffer(buffer);
		pump();
		// Where the view stands in the full one; checked to be whole lines of it, character for character.
		auto offset_in_full = [&]() -> LONG {
			const std::wstring text = view_text(g.buffer_view);
			EXPECT_LE(buffer_end_of_shown_lines() - buffer_first_shown_line(), 60u);
			LONG offset = -1;
			for (size_t i = buffer_first_shown_line(); i < buffer_end_of_shown_lines() && offset < 0; i++) {
				const LONG at = buffer_line_text_position(i);
				if (at >= 0) offset = full_at[i] - at;
			}
			EXPECT_GE(offset, 0);
			if (offset < 0 || size_t(offset) + text.size() > full.text.size()) return -1;
			EXPECT_EQ(full.text.substr(size_t(offset), text.size()), text);
			EXPECT_TRUE(offset == 0 || full.text[size_t(offset) - 1] == L'\n');
			const size_t after = size_t(offset) + text.size();
			EXPECT_TRUE(after == full.text.size() || full.text[after] == L'\n');
			return offset;
		};
		int steps = 0;
		// Sends the reader's message at the view's edge, and checks that the character at the view's
		// top left did not move.
		auto step = [&](bool up, bool to_edge) {
			if (to_edge) {
				POINT edge = {0, up ? 0 : 1 << 24};
				SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&edge));
				// Taken as the reader's own scrolling takes it: a trim while pumping keeps it.
				buffer_take_reader_place();
			}
			pump();
			const LONG before = offset_in_full();
			RECT rect = {};
			SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
			POINTL corner = {rect.left + 1, rect.top + 1};
			const LONG seen = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
			const LONG rows = rows_of_step(up ? c.up : c.down, up ? c.up_wparam : c.down_wparam);
			SendMessageW(g.buffer_view, up ? c.up : c.down, up ? c.up_wparam : c.down_wparam, 0);
			const LONG after = offset_in_full();
			if (up || after != before) {
				// What the reader saw moved by the step, wherever lines came in; less at the buffer's ends.
				const LONG moved = row_of(seen + before - after) - top_left_row();
				const bool at_an_end = up ? buffer_first_shown_line() == 0 : !buffer_view_cut();
				if (at_an_end) EXPECT_LE(up ? moved : -moved, rows);
				else EXPECT_EQ(moved, up ? rows : -rows) << "the step's size, going " << (up ? "up" : "down") << " at line " << buffer_first_shown_line();
			}
		};

		while (buffer_first_shown_line() > 0 && steps++ < 100) step(true, true);
		ASSERT_EQ(buffer_first_shown_line(), 0u);
		EXPECT_TRUE(buffer_view_cut());
		EXPECT_FALSE(buffer_at_bottom());
		const Shown top = shown();
		for (size_t i = 0; i < top.text.size(); i++)
			ASSERT_EQ(describe_format(top.formats[i]), describe_format(full.formats[i])) << "character " << i;

		// A line arriving meanwhile waits for the reader to come down to it; nothing shows or scrolls.
		arrive(buffer, L"arrived while away");
		EXPECT_EQ(shown().text, top.text);
		// The full view, with that line, is what the view must match from here on.
		full_at.clear();
		{
			ShownLimits everything(100000, 100000, 100000);
			full = rebuilt(buffer);
			for (size_t i = 0; i < buffer.lines.size(); i++) full_at.push_back(buffer_line_text_position(i));
		}

		// Back to the top of a view cut short, then all the way down.
		refresh_buffer(buffer);
		steps = 0;
		while (buffer_first_shown_line() > 0 && steps++ < 100) step(true, true);
		steps = 0;
		while (buffer_view_cut() && steps++ < 100) step(false, true);
		ASSERT_FALSE(buffer_view_cut());
		offset_in_full();
		const std::wstring text = view_text(g.buffer_view);
		EXPECT_EQ(full.text.substr(full.text.size() - text.size()), text);
		EXPECT_EQ(text.substr(text.size() - 18), L"arrived while away");

		// Far from a cut view's lines, a line's position is that of a view rebuilt around it.
		while (buffer_first_shown_line() > 0 && steps++ < 200) step(true, true);
		ASSERT_TRUE(buffer_view_cut());
		const LONG last = buffer_line_text_position(buffer.lines.size() - 1);
		ASSERT_GE(last, 0);
		EXPECT_EQ(view_text(g.buffer_view).substr(size_t(last)), L"arrived while away");
		offset_in_full();

		// The scroll bar's bottom and Ctrl+End show the newest part again.
		for (const bool keys : {false, true}) {
			SCOPED_TRACE(keys ? "Ctrl+End" : "scroll bar's bottom");
			while (buffer_first_shown_line() > 0 && steps++ < 400) step(true, true);
			ASSERT_TRUE(buffer_view_cut());
			if (keys)
				press_ctrl_end(g.buffer_view);
			else
				SendMessageW(g.buffer_view, WM_VSCROLL, SB_BOTTOM, 0);
			pump();
			EXPECT_FALSE(buffer_view_cut());
			EXPECT_TRUE(buffer_at_bottom());
			EXPECT_EQ(buffer_end_of_shown_lines(), buffer.lines.size());
		}
	}
}

// A burst into a following view: its lines wait from one batch to the next while more come, and the
// batch that ends the burst prints them, as one rebuild of the newest part when they are more than it
// shows. Whatever reads or changes the view before then finds them printed; lines for a view that
// does not follow, or that waited long enough, are printed at once.
TEST_F(RebuildTest, LinesOfABurstWaitForTheRestOfIt) {
	Buffer &buffer = add_current_buffer(L"chan");
	for (int i = 0; i < 3; i++) fill(buffer);
	ShownLimits limits(30, 20);
	refresh_buffer(buffer);
	const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
	int number = 0;
	auto burst = [&](int count, bool more_to_come) {
		EventBatch batch;
		for (int i = 0; i < count; i++) arrive(buffer, L"burst line " + std::to_wstring(++number));
		// As the connection says it: its read stopped with bytes left.
		relay_socket.read_pending = more_to_come;
	};
	auto last_text = [&] { return L"burst line " + std::to_wstring(number); };
	auto ends_with_last_line = [&] {
		const std::wstring all = view_text(g.buffer_view);
		const std::wstring last = last_text();
		return all.size() >= last.size() && all.compare(all.size() - last.size(), last.size(), last) == 0;
	};

	// Waiting, then more than a burst's rebuild shows: one rebuild, of an eighth of what a switch shows.
	const std::wstring before = view_text(g.buffer_view);
	burst(10, true);
	EXPECT_EQ(view_text(g.buffer_view), before);
	EXPECT_EQ(buffer_held_appends(), 10u);
	{
		Counting counting;
		burst(25, false);
		EXPECT_EQ(insertions.streamed, 1);
		EXPECT_EQ(insertions.replaced, 0);
	}
	EXPECT_EQ(buffer_held_appends(), 0u);
	EXPECT_TRUE(buffer_at_bottom());
	const Shown after_burst = shown();
	{
		ShownLimits eighth(30 / 8, 20);
		expect_same(rebuilt(buffer), after_burst);
	}

	struct Ender {
		const char *name;
		std::function<void()> act;
	};
	const Ender enders[] = {
		{"the position of a line", [&] {
			const LONG at = buffer_line_text_position(buffer.lines.size() - 1);
			ASSERT_GE(at, 0);
			EXPECT_EQ(view_text(g.buffer_view).substr(size_t(at)), last_text());
		}},
		{"older lines brought in", [&] { EXPECT_TRUE(buffer_bring_in_older()); }},
		{"a line printed at once", [&] {
			add_line(buffer, {Rendition::BARE, now}, items(text(L"burst line " + std::to_wstring(++number))));
			buffer_append_line(buffer, buffer.lines.size() - 1);
		}},
		{"the date timer", [&] { buffer_print_and_watch_trailing_date_changes(); }},
		{"a rebuild", [&] { refresh_buffer(buffer); }},
	};
	for (const Ender &ender : enders) {
		SCOPED_TRACE(ender.name);
		refresh_buffer(buffer);
		burst(3, true);
		ASSERT_FALSE(ends_with_last_line());
		ender.act();
		EXPECT_EQ(buffer_held_appends(), 0u);
		EXPECT_TRUE(ends_with_last_line());
		const std::wstring all = view_text(g.buffer_view), fresh = rebuilt(buffer).text;
		EXPECT_EQ(all.substr(all.size() - fresh.size()), fresh) << "a line is missing or twice";
	}

	// Lines that waited long enough are printed at the end of their batch.
	{
		const unsigned long long wait = buffer_view_held_wait_ms;
		buffer_view_held_wait_ms = 100;
		refresh_buffer(buffer);
		burst(2, true);
		Sleep(DWORD(buffer_view_held_wait_ms) + 100);
		burst(3, true);
		buffer_view_held_wait_ms = wait;
		EXPECT_EQ(buffer_held_appends(), 0u);
		EXPECT_TRUE(ends_with_last_line());
	}

	// A view scrolled up: a few lines are printed below what the reader sees, more wait below its end
	// until the reader scrolls down to them.
	// Enough lines shown that the view scrolls, and an eighth of them more than the next burst.
	burst(80, false);
	ShownLimits more(400, 20);
	refresh_buffer(buffer);
	SetFocus(g.input_field);  // a focused view would follow its end
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	pump();
	ASSERT_NE(GetFocus(), g.buffer_view);
	ASSERT_FALSE(buffer_at_bottom());
	burst(3, false);
	EXPECT_TRUE(ends_with_last_line());
	ASSERT_FALSE(buffer_at_bottom());
	// Read without moving the selection, which would scroll the view.
	const std::wstring reading = view_text(g.buffer_view);
	burst(5, true);
	ASSERT_EQ(buffer_held_appends(), 5u);
	burst(100, false);
	EXPECT_EQ(view_text(g.buffer_view), reading);
	EXPECT_FALSE(buffer_at_bottom());
	POINT kept = {};
	SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&kept));
	EXPECT_EQ(kept.y, 0);
	EXPECT_GT(buffer_held_appends() + buffer.lines.size() - buffer_end_of_shown_lines(), 100u);
	for (int i = 0; i < 100 && !buffer_at_bottom(); i++) {
		POINT bottom = {0, 1 << 24};
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&bottom));
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_LINEDOWN, 0);
	}
	EXPECT_TRUE(ends_with_last_line());
	const std::wstring all = view_text(g.buffer_view), fresh = rebuilt(buffer).text;
	EXPECT_EQ(all.substr(all.size() - fresh.size()), fresh) << "a line is missing or twice";
}

// A read that stopped with bytes left, then one that found none yet: the sender is still making the
// rest of the burst. Its lines wait a moment more, and are printed in one rebuild with the rest when
// it comes, or on their own when it does not.
TEST_F(RebuildTest, ABurstThatPausesWaitsAMomentForItsRest) {
	Buffer &buffer = add_current_buffer(L"chan");
	for (int i = 0; i < 3; i++) fill(buffer);
	ShownLimits limits(30, 20);
	refresh_buffer(buffer);
	int number = 0;
	auto burst = [&](int count, bool more_to_come) {
		EventBatch batch;
		for (int i = 0; i < count; i++) arrive(buffer, L"burst line " + std::to_wstring(++number));
		relay_socket.read_pending = more_to_come;
	};
	auto ends_with_last_line = [&] {
		const std::wstring all = view_text(g.buffer_view), last = L"burst line " + std::to_wstring(number);
		return all.size() >= last.size() && all.compare(all.size() - last.size(), last.size(), last) == 0;
	};
	auto after_the_pause = [] {
		Sleep(buffer_view_burst_pause_ms + 50);
		MSG message;
		while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
	};

	for (const bool rest_comes : {true, false}) {
		SCOPED_TRACE(rest_comes ? "the rest comes" : "nothing more comes");
		Counting counting;
		burst(10, true);
		burst(0, false);
		EXPECT_EQ(buffer_held_appends(), 10u);
		EXPECT_EQ(insertions.streamed, 0);
		if (rest_comes) burst(25, false);
		after_the_pause();
		EXPECT_EQ(buffer_held_appends(), 0u);
		EXPECT_EQ(insertions.streamed, 1);
		EXPECT_TRUE(ends_with_last_line());
		EXPECT_TRUE(buffer_at_bottom());
	}
}

// Once blocks have filled the view, the next turn drops the lines beyond room for one more block at
// the end away from the reader, and what the reader sees stays where it is.
TEST_F(RebuildTest, AfterABlockCameInATurnOfItsOwnMakesRoomForTheNext) {
	Buffer &buffer = long_buffer(false, 0, 0);
	ShownLimits limits(20, 10, 60);
	refresh_buffer(buffer);
	pump();
	auto top_left_text = [] {
		POINTL corner = {1, 1};
		const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
		return view_text(g.buffer_view).substr(size_t(at), 30);
	};
	// Up to the top again and again, as fast as the reader can: no turn in between.
	for (int i = 0; i < 8; i++) {
		POINT top = {0, 0};
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&top));
		buffer_take_reader_place();
		ASSERT_TRUE(buffer_bring_in_older());
		EXPECT_LE(buffer_end_of_shown_lines() - buffer_first_shown_line(), 60u);
	}
	ASSERT_EQ(buffer_end_of_shown_lines() - buffer_first_shown_line(), 60u);
	const std::wstring seen = top_left_text();
	for (int i = 0; i < 100 && buffer_end_of_shown_lines() - buffer_first_shown_line() > 50; i++) {
		Sleep(10);
		pump();
	}
	EXPECT_LE(buffer_end_of_shown_lines() - buffer_first_shown_line(), 50u);
	EXPECT_TRUE(buffer_view_cut());
	EXPECT_EQ(top_left_text(), seen);
}

// A view that follows its end holds at most its limit: past it, it is rebuilt to its newest part.
TEST_F(RebuildTest, AFollowingViewOfALongSessionKeepsItsNewestPart) {
	Buffer &buffer = add_current_buffer(L"chan");
	fill(buffer);
	ShownLimits limits(12, 5, 20);
	refresh_buffer(buffer);
	size_t largest = 0;
	for (int i = 1; i <= 60; i++) {
		arrive(buffer, L"session line " + std::to_wstring(i));
		largest = std::max(largest, buffer_end_of_shown_lines() - buffer_first_shown_line());
	}
	EXPECT_LE(largest, 20u);
	EXPECT_GT(buffer_first_shown_line(), 0u);
	EXPECT_TRUE(buffer_at_bottom());
	// What it holds is what a rebuild of as many newest lines shows.
	const std::wstring all = view_text(g.buffer_view);
	ShownLimits as_many(buffer_end_of_shown_lines() - buffer_first_shown_line(), 5, 20);
	EXPECT_EQ(all, rebuilt(buffer).text);
}

// Asking where a line not yet shown begins brings it in.
TEST_F(RebuildTest, PositionOfALineNotYetShownBringsItIn) {
	Buffer &buffer = add_current_buffer(L"chan");
	for (int i = 0; i < 20; i++) fill(buffer);
	ShownLimits limits(30, 20);
	refresh_buffer(buffer);
	ASSERT_GT(buffer_first_shown_line(), 100u);
	const LONG at = buffer_line_text_position(1);
	EXPECT_LE(buffer_first_shown_line(), 1u);
	ASSERT_GE(at, 0);
	EXPECT_EQ(view_text(g.buffer_view).substr(size_t(at), 7), L"italic ");
	EXPECT_EQ(buffer_line_text_position(buffer.lines.size()), -1);
}

// Lines appended to a rebuilt view, alone and several at once, have their texts where the view says.
TEST_F(RebuildTest, PositionOfAnAppendedLine) {
	Buffer &buffer = add_current_buffer(L"chan");
	fill(buffer);
	refresh_buffer(buffer);
	const size_t first_new = buffer.lines.size();
	auto append = [&](const std::wstring &words) {
		add_line(buffer, {Rendition::ACTION, local_ms(2024, 3, 16, 12, 0, 1)}, items(text(words), text(L" end")));
		buffer_append_line(buffer, buffer.lines.size() - 1);
	};
	append(L"alone");
	buffer_hold();
	buffer_append_separator();
	append(L"first of two");
	append(L"second of two");
	buffer_release();

	const std::wstring all = view_text(g.buffer_view);
	const wchar_t *const words[] = {L"alone end", L"first of two end", L"second of two end"};
	for (size_t i = 0; i < 3; i++) {
		const LONG at = buffer_line_text_position(first_new + i);
		ASSERT_GE(at, 0) << "line " << i;
		EXPECT_EQ(all.substr(size_t(at), wcslen(words[i])), words[i]) << "line " << i;
	}
}

TEST_F(RebuildTest, FaceNameTheDocumentCannotHoldIsPrintedElementByElement) {
	// Runs keep the interface font's face as it was when they were converted.
	lstrcpynW(g.font_description.lfFaceName, L"Caf\u00E9 Sans", LF_FACESIZE);
	Buffer &buffer = add_current_buffer(L"chan");
	fill(buffer);
	Shown expected = appended_one_by_one(buffer);
	Shown actual;
	{
		Counting counting;
		actual = rebuilt(buffer);
		EXPECT_EQ(insertions.streamed, 0);
	}
	expect_same(expected, actual);
	EXPECT_NE(actual.text.find(L"monospace back"), std::wstring::npos);
}

// Text from the wire stays text: no control word, group, field, picture or object comes of it.
TEST_F(RebuildTest, HostileTextShowsAsTheTextItIs) {
	struct Case {
		std::wstring raw;
		std::wstring shown;  // what EM_REPLACESEL makes of it too: line breaks become paragraphs
	} cases[] = {
		{L"{\\rtf1\\ansi {\\object\\objemb {\\*\\objdata 01050000}}}", L""},
		{L"\\par \\line \\page \\sect", L""},
		{L"{\\field{\\*\\fldinst HYPERLINK \"http://evil.example/\"}{\\fldrslt click}}", L""},
		{L"\\bin4 \x01\x02\x03\x04 then \\bin", L""},
		{L"{\\pict\\wmetafile8 0100}", L""},
		{L"{", L""},
		{L"}", L""},
		{L"}}}{{{", L""},
		{L"\\", L""},
		{L"\\\\", L""},
		{L"trailing backslash \\", L""},
		{L"\\u8212? \\'e9 \\uc0 \\*\\", L""},
		{L"\\b bold? \\cf1 red? \\plain \\f1 font?", L""},
		{std::wstring(L"before\0after", 12), L"before\xFFFD" L"after"},
		{L"bell\x07 tab\t vt\x0B ff\x0C esc\x1B del\x7F", L""},
		{L"lf\ncr\rcrlf\r\nend", L"lf\rcr\rcrlf\rend"},
		{L"\xD83D\xDE00 \xD83C\xDDFA\xD83C\xDDF8 pairs", L""},
		{L"lone \xD800 and \xDFFF", L""},
		{L"\xFFFE\xFFFF\xFEFF", L""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.raw));
		mirror.buffers.clear();
		Buffer &buffer = add_current_buffer(L"chan");
		const uint64_t when = uint64_t(_time64(nullptr)) * 1000;
		add_line(buffer, {Rendition::BARE, when}, items(text(c.raw)));

		Shown actual = rebuilt(buffer);
		std::wstring expected_text = clock_text(when) + L" " + (c.shown.empty() ? c.raw : c.shown);
		for (wchar_t &ch : expected_text)
			if (ch == L'\r') ch = L'\n';
		EXPECT_EQ(actual.text, expected_text);
		// And in the plain format, as the control shows text given to it as text.
		const size_t runs = clock_text(when).size() + 1;
		expect_element(g.buffer_view, LONG(runs), expected_text.substr(runs), look_of(default_charformat()));
		expect_same(appended_one_by_one(buffer), actual);

		refresh_buffer(buffer);
		IRichEditOle *ole = nullptr;
		SendMessageW(g.buffer_view, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
		ASSERT_NE(ole, nullptr);
		EXPECT_EQ(ole->GetObjectCount(), 0);
		ole->Release();
	}
}

TEST(RtfText, EveryCharacterIsWrittenAsTextOrAsItsCodeUnit) {
	struct Case {
		std::wstring text;
		std::string written;
	} cases[] = {
		{L"plain text, 0-9 ~!", "plain text, 0-9 ~!"},
		{L"\\", "\\\\"},
		{L"{}", "\\{\\}"},
		{L"\\par", "\\\\par"},
		{L"\u00E9", "\\u233?"},
		{L"\u2014", "\\u8212?"},
		{L"\u7FFF\u8000", "\\u32767?\\u-32768?"},
		{L"\xD83D\xDE00", "\\u-10179?\\u-8704?"},
		{L"\xFFFF", "\\u-1?"},
		{L"\n\r\t", "\\par \\par \\u9?"},
		{L"a\r\nb\n\nc", "a\\par b\\par \\par c"},
		{L"\x01\x1F\x7F", "\\u1?\\u31?\\u127?"},
		{L"?5", "?5"},
		{L"\u00E95", "\\u233?5"},
		{std::wstring(L"a\0b", 3), "a"},
		{L"", ""},
	};
	for (const Case &c : cases) EXPECT_EQ(buffer_rtf_text(c.text), c.written) << testing::PrintToString(c.text);
}

}  // namespace
