// The reader's steps and place at the DPI of the Wine prefix the test runs in (96, 144 and 192; see the
// list file): a page is the view's height less one row and a wheel notch the system's wheel lines,
// also where lines must come in first; the character at the top-left stays the same through blocks of
// lines coming in above and going below, in views taller than the 16 bits of a scroll position too.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/view/history_bar.h"
#include "ui/view/reader_steps.h"

namespace {

uint64_t now_ms() {
	static const uint64_t start = uint64_t(_time64(nullptr)) * 1000;
	return start;
}

// "L<number>:" opens every line's text, and nothing else in the view looks like it.
std::wstring line_text(int number, int words) {
	std::wstring text = L"L" + std::to_wstring(number) + L":";
	for (int i = 0; i < words; i++) text += i % 5 == 4 ? L" ipsum," : L" lorem";
	return text;
}

// Where the reader is: a line of the buffer and how many characters into its paragraph.
struct Place {
	long line = -1;
	LONG offset = 0;
	bool operator==(const Place &other) const { return line == other.line && offset == other.offset; }
};
std::ostream &operator<<(std::ostream &out, const Place &place) {
	return out << "line " << place.line << " +" << place.offset;
}

LONG top_left_character() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	POINTL corner = {rect.left + 1, rect.top + 1};
	return LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
}

Place place_of(const std::wstring &all, LONG at) {
	const size_t start = at > 0 ? all.rfind(L'\n', size_t(at - 1)) : std::wstring::npos;
	const size_t paragraph = start == std::wstring::npos ? 0 : start + 1;
	const size_t tag = all.find(L"L", paragraph);
	Place place;
	if (tag == std::wstring::npos) return place;
	place.line = std::wcstol(all.c_str() + tag + 1, nullptr, 10);
	place.offset = LONG(size_t(at) - paragraph);
	return place;
}

Place top_place() { return place_of(view_text(g.buffer_view), top_left_character()); }

// Where a place is in the view now; -1 when its line is not there.
LONG position_of(const Place &place) {
	const std::wstring all = view_text(g.buffer_view);
	const std::wstring tag = L"L" + std::to_wstring(place.line) + L":";
	for (size_t at = all.find(tag); at != std::wstring::npos; at = all.find(tag, at + 1)) {
		const size_t paragraph = at == 0 ? 0 : all.rfind(L'\n', at) + 1;
		if (all.find(L"L", paragraph) == at) return LONG(paragraph) + place.offset;
	}
	return -1;
}

LONG row_of(LONG at) { return LONG(SendMessageW(g.buffer_view, EM_LINEFROMCHAR, WPARAM(at), 0)); }

LONG row_top(LONG row) {
	POINTL point = {};
	const LONG at = LONG(SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(row), 0));
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), at);
	return point.y;
}

// The view's height less one row, in rows: the rows whose bottom is within the view, from its top row.
LONG page_rows() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
	const LONG top = row_of(top_left_character());
	LONG rows = 0;
	const LONG count = LONG(SendMessageW(g.buffer_view, EM_GETLINECOUNT, 0, 0));
	while (top + rows + 1 < count && row_top(top + rows + 1) - row_top(top) <= rect.bottom - rect.top) rows++;
	// At the end of the text, rows of the font's height would follow.
	if (top + rows + 1 >= count) rows += (rect.bottom - rect.top - (row_top(top + rows) - row_top(top))) / g.font_height;
	return rows - 1;
}

// How tall what the view holds is, from its first row to its last.
LONG held_height() {
	const LONG rows = LONG(SendMessageW(g.buffer_view, EM_GETLINECOUNT, 0, 0));
	return row_top(rows - 1) - row_top(0);
}

UINT wheel_lines = 3;

class ReaderStepsTest : public ViewFixture {
protected:
	void SetUp() override {
		ViewFixture::SetUp();
		saved_steps_ = reader_step_system();
		saved_bar_ = history_bar_system();
		reader_step_system().wheel_scroll_lines = [](UINT &lines) { lines = wheel_lines; return true; };
	}
	void TearDown() override {
		reader_step_system() = saved_steps_;
		history_bar_system() = saved_bar_;
		ViewFixture::TearDown();
	}
	ReaderStepSystem saved_steps_ = {};
	HistoryBarSystem saved_bar_ = {};

	Buffer &make_buffer(int count, int words) {
		SetWindowPos(g.main_window, nullptr, 0, 0, MulDiv(760, int(g.dpi), 96), MulDiv(560, int(g.dpi), 96),
			SWP_NOMOVE | SWP_NOZORDER);
		mirror.buffers.clear();
		buffer_view_start();
		mirror.buffers.emplace_back();
		Buffer &buffer = mirror.buffers.back();
		buffer.name = L"chan";
		mirror.buffer_current = buffer.name;
		for (int i = 0; i < count; i++)
			buffer.lines.push_back(make_line(Relay::Rendition::BARE, now_ms(), {make_run(line_text(i, words))}));
		refresh_buffer(buffer);
		pump();
		SetFocus(g.input_field);
		return buffer;
	}

	// The thumb dragged to shown line `number` and let go, as the bar reports it: a track position for
	// SB_THUMBTRACK, where Microsoft documents one, and none for SB_THUMBPOSITION.
	static void drag_thumb_to(int number) {
		static int track = 0;
		static bool tracking = false;
		track = number;
		history_bar_system().get_scroll_info = [](HWND bar, int kind, LPSCROLLINFO info) -> BOOL {
			const UINT mask = info->fMask;
			info->fMask &= ~UINT(SIF_TRACKPOS);
			const BOOL got = info->fMask ? GetScrollInfo(bar, kind, info) : TRUE;
			if (mask & SIF_TRACKPOS) info->nTrackPos = tracking ? track : 0;
			info->fMask = mask;
			return got;
		};
		tracking = true;
		const LPARAM bar = reinterpret_cast<LPARAM>(g.history_bar);
		SendMessageW(g.main_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, WORD(number)), bar);
		tracking = false;
		SendMessageW(g.main_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(number)), bar);
		SendMessageW(g.main_window, WM_VSCROLL, SB_ENDSCROLL, bar);
	}
};

struct Length {
	const char *name;
	int words;
};
// Short lines are a row each; wrapped ones many rows, so that the lines the view holds are taller than
// 65 535 pixels at 144 and 192 DPI.
const Length lengths[] = {{"short", 4}, {"wrapped", 180}};

// A step of the reader, `down` or up, and the rows it must move.
struct Step {
	const char *name;
	std::function<void(bool down)> take;
	std::function<LONG()> rows;
};

TEST_F(ReaderStepsTest, PagesAndNotchesAreTheirSizeAndThePlaceStaysThroughBlocksInAndOut) {
	const Step steps[] = {
		{"Page Up and Down from the input field", [](bool down) {
			SendMessageW(g.input_field, WM_KEYDOWN, down ? VK_NEXT : VK_PRIOR, 0);
		}, [] { return page_rows(); }},
		{"Page Up and Down in the view", [](bool down) {
			SetFocus(g.buffer_view);
			SendMessageW(g.buffer_view, WM_KEYDOWN, down ? VK_NEXT : VK_PRIOR, 0);
			SetFocus(g.input_field);
		}, [] { return page_rows(); }},
		{"the history bar's page areas", [](bool down) {
			SendMessageW(g.main_window, WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, reinterpret_cast<LPARAM>(g.history_bar));
		}, [] { return page_rows(); }},
		{"a wheel notch", [](bool down) {
			SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(down ? -WHEEL_DELTA : WHEEL_DELTA)), 0);
		}, [] { return LONG(wheel_lines); }},
		{"a wheel notch set to scroll a page", [](bool down) {
			wheel_lines = WHEEL_PAGESCROLL;
			SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(down ? -WHEEL_DELTA : WHEEL_DELTA)), 0);
			wheel_lines = 3;
		}, [] { return page_rows(); }},
		{"a high-resolution wheel's turn of a notch in four", [](bool down) {
			for (int i = 0; i < 4; i++)
				SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(down ? -WHEEL_DELTA / 4 : WHEEL_DELTA / 4)), 0);
		}, [] { return LONG(wheel_lines); }},
	};
	for (const Length &length : lengths) {
		for (const Step &step : steps) {
			SCOPED_TRACE(std::string(length.name) + " lines, " + step.name + " at " + std::to_string(g.dpi) + " DPI");
			ShownLimits limits(300, 40, 380);
			make_buffer(1000, length.words);
			// The reader a few lines below the top of what the view holds: the next steps up bring
			// blocks in above, and the view then drops lines below.
			const size_t first = buffer_first_shown_line();
			drag_thumb_to(int(first) + 2);
			pump();
			ASSERT_EQ(top_place(), (Place{long(first) + 2, 0}));
			if (length.words > 100 && g.dpi > 96) {
				EXPECT_GT(held_height(), 0xFFFF) << "the view must be taller than 16 bits";
			}
			int blocks = 0;
			for (const bool down : {false, true}) {
				for (int i = 0; i < 14; i++) {
					const Place before = top_place();
					const size_t held_first = buffer_first_shown_line(), held_end = buffer_end_of_shown_lines();
					const LONG rows = step.rows();
					step.take(down);
					const Place after = top_place();
					if (buffer_first_shown_line() != held_first || buffer_end_of_shown_lines() != held_end) blocks++;
					// The lines beyond the view's limit go, a moment later.
					pump();
					EXPECT_EQ(top_place(), after) << "the place moved as lines went; step " << i;
					const LONG from = position_of(before), to = position_of(after);
					ASSERT_GE(from, 0) << before;
					ASSERT_GE(to, 0) << after;
					EXPECT_EQ(row_of(from) - row_of(to), down ? -rows : rows)
						<< "step " << i << (down ? " down" : " up") << " from " << before << " to " << after
						<< ", the view holding lines " << held_first << " to " << held_end;
				}
			}
			EXPECT_GE(blocks, 1) << "blocks came in";
		}
	}
}

// The thumb puts the line asked for at the top, and it stays there, to the character, while blocks come
// in above and go below.
TEST_F(ReaderStepsTest, TheThumbsLineStaysAtTheTopThroughBlocksInAndOut) {
	for (const Length &length : lengths) {
		SCOPED_TRACE(std::string(length.name) + " lines at " + std::to_string(g.dpi) + " DPI");
		ShownLimits limits(300, 40, 380);
		make_buffer(1000, length.words);
		// A line far above what the view holds, and one near its top; blocks come in above the reader
		// as the reader nears the top.
		for (const int target : {int(buffer_first_shown_line()) + 5, 100}) {
			SCOPED_TRACE("line " + std::to_string(target));
			drag_thumb_to(target);
			pump();
			const Place place = {target, 0};
			ASSERT_EQ(top_place(), place);
			for (int i = 0; i < 3; i++) {
				buffer_bring_in_older();
				EXPECT_EQ(top_place(), place) << "block " << i << " came in above";
				pump();
				EXPECT_EQ(top_place(), place) << "lines went after block " << i;
			}
		}
	}
}

}  // namespace
