// The buffer view against the real rich-text control: what each printed line, date line and separator
// reads like and looks like, character by character, and when date lines and separators appear.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/view/view_support.h"
#include "client/lines.h"
#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

namespace {

using Rendition = Relay::Rendition;

// The baseline of the expectations: the tests take this look and change just the fields that
// should differ, so a stray change in another field shows up as well.
Look default_look() { return look_of(default_charformat()); }

Look timestamp_look() {
	Look look = default_look();
	look.text = RGB(187, 187, 187);
	look.back = RGB(248, 248, 248);
	return look;
}

// An empty colour is stored too, so the prefix is then expected to have no text colour of its own.
Look prefix_look(std::optional<COLORREF> colour) {
	Look look = default_look();
	look.bold = true;
	look.face = L"Courier New";
	look.text = colour;
	return look;
}

// Whole seconds scaled to milliseconds, so the result is a multiple of 1000.
uint64_t now_ms() { return uint64_t(_time64(nullptr)) * 1000; }

// What a rebuild prints after a last line that is not from today.
std::wstring todays_date_line() { return L"\n" + date_text(now_ms()); }

class BufferViewTest : public ViewFixture {
protected:
	void clear_view() { SetWindowTextW(g.buffer_view, L""); }
	// The view of `buffer` with no lines, as a clear of the buffer leaves it.
	void empty(Buffer &buffer) {
		buffer.lines = {};
		refresh_buffer(buffer);
	}
	// A line of one text arriving from the relay for `buffer`, the current one.
	void arrive(Buffer &buffer, const std::wstring &text, uint64_t when, Rendition rendition = Rendition::BARE) {
		relay_process_buffer_line(buffer, *make_event(buffer.name, text, when, rendition));
	}
};

// The line of the example: an ERROR line after one of the same day, with a run of its own format.
TEST_F(BufferViewTest, ErrorLineAppendsTimestampGapPrefixAndRunEachInItsFormat) {
	RunFormat own;
	own.italic = true;
	own.foreground = RGB(0, 0, 136);
	Buffer &buffer = add_current_buffer(L"chan");
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 15, 8, 0, 0),
		{make_run(L"first")}));
	buffer.lines.push_back(make_line(Rendition::ERROR, local_ms(2024, 3, 15, 9, 3, 7), {make_run(L"oops", own)}));
	refresh_buffer(buffer);

	const std::wstring first = L"03/15/24\n08:00:00 first";
	const LONG start = LONG(first.size());
	EXPECT_EQ(view_text(g.buffer_view), first + L"\n09:03:07 =!= oops" + todays_date_line());
	expect_element(g.buffer_view, start, L"\n09:03:07", timestamp_look());
	expect_element(g.buffer_view, start + 9, L" ", default_look());
	expect_element(g.buffer_view, start + 10, L"=!= ", prefix_look(RGB(255, 0, 0)));
	Look run = default_look();
	run.italic = true;
	run.text = RGB(0, 0, 136);
	expect_element(g.buffer_view, start + 14, L"oops", run);
}

TEST_F(BufferViewTest, TimestampIsTheLocalTimeToTheSecond) {
	// TZ is IST-5:30 for this program, so the epoch reads 05:30 and a UTC slip shows.
	struct Case {
		uint64_t when;
		const wchar_t *shown;
	} cases[] = {
		{0, L"05:30:00"},
		{1999, L"05:30:01"},  // the fraction of a second is dropped, not rounded
		{local_ms(2024, 3, 15, 23, 59, 59) + 999, L"23:59:59"},
		{uint64_t(1710500000) * 1000, L"16:23:20"},
	};
	Buffer &buffer = add_current_buffer(L"chan");
	for (const Case &c : cases) {
		empty(buffer);
		arrive(buffer, L"x", c.when);
		std::wstring text = view_text(g.buffer_view);
		EXPECT_EQ(text.substr(text.find(L'\n') + 1), std::wstring(c.shown) + L" x") << "when " << c.when;
	}
}

TEST_F(BufferViewTest, RenditionPrefixes) {
	struct Case {
		int rendition;
		const wchar_t *prefix;
		std::optional<COLORREF> colour;
	} cases[] = {
		{1, L"", {}},
		{2, L"    ", {}},
		{3, L" -  ", {}},
		{4, L"=!= ", RGB(255, 0, 0)},
		{5, L"\u2014\u2014> ", RGB(0, 136, 0)},
		{6, L"<\u2014\u2014 ", RGB(136, 0, 0)},
		{7, L" *  ", RGB(136, 0, 0)},
		{8, L"", {}},
		{-1, L"", {}},
		{127, L"", {}},
	};
	uint64_t when = now_ms();
	Buffer &buffer = add_current_buffer(L"chan");
	for (const Case &c : cases) {
		SCOPED_TRACE("rendition " + std::to_string(c.rendition));
		empty(buffer);
		arrive(buffer, L"text", when, Rendition(c.rendition));

		std::wstring prefix = c.prefix;
		EXPECT_EQ(view_text(g.buffer_view), clock_text(when) + L" " + prefix + L"text");
		expect_element(g.buffer_view, 8, L" ", default_look());
		if (!prefix.empty()) expect_element(g.buffer_view, 9, prefix, prefix_look(c.colour));
		expect_element(g.buffer_view, LONG(9 + prefix.size()), L"text", default_look());
	}
}

TEST_F(BufferViewTest, LeakedLineIsGreyedButItsTimestampIsNot) {
	COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
	RunFormat loud;
	loud.bold = true;
	loud.foreground = RGB(255, 0, 0);
	loud.background = RGB(255, 255, 0);
	RunFormat slanted;
	slanted.italic = true;

	struct Case {
		Rendition rendition;
		const wchar_t *prefix;
	} cases[] = {{Rendition::INDENT, L"    "}, {Rendition::JOIN, L"\u2014\u2014> "}, {Rendition::BARE, L""}};
	uint64_t when = now_ms();
	Buffer &buffer = add_current_buffer(L"chan");
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.rendition));
		buffer.lines = {};
		buffer.lines.push_back(make_line(c.rendition, when, {make_run(L"loud", loud), make_run(L"soft", slanted)}));
		buffer.lines.back().leaked = true;
		// From today: no date line before it or after it.
		refresh_buffer(buffer);

		std::wstring prefix = c.prefix;
		LONG runs = LONG(9 + prefix.size());
		EXPECT_EQ(view_text(g.buffer_view), clock_text(when) + L" " + prefix + L"loudsoft");
		expect_element(g.buffer_view, 0, clock_text(when), timestamp_look());
		expect_element(g.buffer_view, 8, L" ", default_look());
		if (!prefix.empty()) expect_element(g.buffer_view, 9, prefix, prefix_look(grey));
		Look greyed_loud = default_look();
		greyed_loud.bold = true;
		greyed_loud.text = grey;
		expect_element(g.buffer_view, runs, L"loud", greyed_loud);
		Look greyed_soft = default_look();
		greyed_soft.italic = true;
		greyed_soft.text = grey;
		expect_element(g.buffer_view, runs + 4, L"soft", greyed_soft);
	}
}

TEST_F(BufferViewTest, FirstLineOfABufferGetsADateLineOnlyWhenNotFromToday) {
	uint64_t today = now_ms();
	uint64_t yesterday = today - 86400 * 1000;
	Buffer &buffer = add_current_buffer(L"chan");
	struct Case {
		uint64_t when;
		std::wstring shown;
	} cases[] = {
		{today, clock_text(today) + L" x"},
		{yesterday, date_text(yesterday) + L"\n" + clock_text(yesterday) + L" x"},
	};
	for (const Case &c : cases) {
		empty(buffer);
		arrive(buffer, L"x", c.when);
		// Printed into an empty view: no line feed leads.
		EXPECT_EQ(view_text(g.buffer_view), c.shown);
	}
	Look date = default_look();
	date.bold = true;
	expect_element(g.buffer_view, 0, date_text(yesterday), date);
}

TEST_F(BufferViewTest, DateLineWhenTheDayChangesBetweenLines) {
	Buffer &buffer = add_current_buffer(L"chan");
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 15, 23, 59, 30), {make_run(L"late")}));
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 16, 0, 0, 10), {make_run(L"early")}));
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 16, 9, 0, 0), {make_run(L"later")}));
	refresh_buffer(buffer);

	std::wstring head = L"03/15/24\n23:59:30 late\n03/16/24\n00:00:10 early\n09:00:00 later";
	// The last line is not from today, so today's date follows it.
	EXPECT_EQ(view_text(g.buffer_view), head + L"\n" + date_text(now_ms()));
	Look date = default_look();
	date.bold = true;
	expect_element(g.buffer_view, 22, L"\n03/16/24", date);
	expect_element(g.buffer_view, LONG(head.size()), L"\n" + date_text(now_ms()), date);
}

TEST_F(BufferViewTest, DaysDifferByYearMonthOrDayOfMonth) {
	struct Case {
		uint64_t previous, line;
		bool date_line;
	} cases[] = {
		{local_ms(2024, 3, 16, 0, 0, 0), local_ms(2024, 3, 16, 23, 59, 59), false},
		{local_ms(2024, 3, 16, 23, 59, 59), local_ms(2024, 3, 17, 0, 0, 0), true},
		{local_ms(2024, 2, 16, 12, 0, 0), local_ms(2024, 3, 16, 12, 0, 0), true},
		{local_ms(2023, 3, 16, 12, 0, 0), local_ms(2024, 3, 16, 12, 0, 0), true},
		// Later lines may carry earlier times; a different day is a different day.
		{local_ms(2024, 3, 17, 1, 0, 0), local_ms(2024, 3, 16, 12, 0, 0), true},
	};
	Buffer &buffer = add_current_buffer(L"chan");
	for (const Case &c : cases) {
		buffer.lines = {};
		buffer.lines.push_back(make_line(Rendition::BARE, c.previous, {make_run(L"p")}));
		refresh_buffer(buffer);
		// What follows the line "p" that the view shows is decided by "p" alone; today's date after it
		// gives way to the line.
		const std::wstring printed = view_text(g.buffer_view), today = todays_date_line();
		ASSERT_GE(printed.size(), today.size());
		ASSERT_EQ(printed.substr(printed.size() - today.size()), today);
		const std::wstring before = printed.substr(0, printed.size() - today.size());
		arrive(buffer, L"l", c.line);
		std::wstring date = c.date_line ? L"\n" + date_text(c.line) : L"";
		EXPECT_EQ(view_text(g.buffer_view), before + date + L"\n" + clock_text(c.line) + L" l")
			<< c.previous << " then " << c.line;
	}
}

TEST_F(BufferViewTest, HiddenUnimportantLineStillServesAsThePredecessor) {
	Buffer &buffer = add_current_buffer(L"chan");
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 15, 12, 0, 0), {make_run(L"A")}));
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 16, 0, 30, 0), {make_run(L"B")}));
	buffer.lines.back().is_unimportant = true;
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 16, 8, 0, 0), {make_run(L"C")}));

	std::wstring today = L"\n" + date_text(now_ms());
	struct Case {
		bool hide;
		std::wstring shown;
	} cases[] = {
		{true, L"03/15/24\n12:00:00 A\n08:00:00 C" + today},
		{false, L"03/15/24\n12:00:00 A\n03/16/24\n00:30:00 B\n08:00:00 C" + today},
	};
	for (const Case &c : cases) {
		buffer.hide_unimportant = c.hide;
		refresh_buffer(buffer);
		EXPECT_EQ(view_text(g.buffer_view), c.shown) << "hiding " << c.hide;
	}
}

TEST_F(BufferViewTest, SeparatorStandsBeforeTheUnreadTail) {
	uint64_t when = now_ms();
	std::wstring t = clock_text(when);
	Buffer &buffer = add_current_buffer(L"chan");
	for (const wchar_t *text : {L"A", L"B", L"C"})
		buffer.lines.push_back(make_line(Rendition::BARE, when, {make_run(text)}));
	buffer.lines[1].is_unimportant = true;

	struct Case {
		uint32_t new_messages, new_unimportant;
		bool hide;
		std::wstring shown;
	} cases[] = {
		{0, 0, false, t + L" A\n" + t + L" B\n" + t + L" C"},
		{1, 0, false, t + L" A\n" + t + L" B\n---\n" + t + L" C"},
		{0, 2, false, t + L" A\n---\n" + t + L" B\n" + t + L" C"},
		// Every line unread: the separator is the first thing in the view.
		{2, 1, false, L"---\n" + t + L" A\n" + t + L" B\n" + t + L" C"},
		// More counted than held (the relay's counts after a clear): no separator.
		{3, 1, false, t + L" A\n" + t + L" B\n" + t + L" C"},
		{UINT32_MAX, 2, false, t + L" A\n" + t + L" B\n" + t + L" C"},
		// The first unread line is hidden; the separator still goes where it would be.
		{1, 1, true, t + L" A\n---\n" + t + L" C"},
		{2, 0, true, t + L" A\n---\n" + t + L" C"},
	};
	for (const Case &c : cases) {
		buffer.new_messages = c.new_messages;
		buffer.new_unimportant_messages = c.new_unimportant;
		buffer.hide_unimportant = c.hide;
		SetWindowTextW(g.buffer_view, L"whatever was shown before");
		refresh_buffer(buffer);
		EXPECT_EQ(view_text(g.buffer_view), c.shown)
			<< c.new_messages << " + " << c.new_unimportant << " unread, hiding " << c.hide;
	}

	buffer.new_messages = 1;
	buffer.new_unimportant_messages = 0;
	buffer.hide_unimportant = false;
	refresh_buffer(buffer);
	Look separator = default_look();
	separator.text = RGB(255, 95, 0);
	expect_element(g.buffer_view, LONG(2 * (t.size() + 3) - 1), L"\n---", separator);
}

// A line that arrives while the window is minimized comes after the separator, which has a line feed
// before it only when something stands before it.
TEST_F(BufferViewTest, SeparatorIntoAnEmptyViewHasNoLineFeed) {
	const uint64_t when = now_ms();
	const std::wstring t = clock_text(when);
	Buffer &buffer = add_current_buffer(L"chan");
	struct Case {
		const wchar_t *before;  // the line the view shows already, if any
		std::wstring shown;
	} cases[] = {
		{nullptr, L"---\n" + t + L" x"},
		{L"A", t + L" A\n---\n" + t + L" x"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.before ? "after a line" : "into an empty view");
		ShowWindow(g.main_window, SW_RESTORE);
		pump();
		buffer.lines = {};
		buffer.new_messages = 0;
		if (c.before) buffer.lines.push_back(make_line(Rendition::BARE, when, {make_run(c.before)}));
		refresh_buffer(buffer);
		ShowWindow(g.main_window, SW_MINIMIZE);
		pump();
		ASSERT_TRUE(IsIconic(g.main_window));
		arrive(buffer, L"x", when);
		EXPECT_EQ(view_text(g.buffer_view), c.shown);
		EXPECT_EQ(buffer.new_messages, 1u) << "the line is unread";
	}
}

// A time the runtime cannot convert must not reach wcsftime as a nonsense tm, which ends the process.
TEST_F(BufferViewTest, LineWithATimeBeyondTheRuntimeIsPrintedWithAnUnknownTime) {
	const uint64_t latest = uint64_t(32535215999) * 1000;  // 3000-12-31 23:59:59 UTC
	struct Case {
		uint64_t when;
		std::wstring shown;
	} cases[] = {
		{UINT64_MAX, L"??:??:?? x"},
		{latest + 1000, L"??:??:?? x"},
		{uint64_t(LLONG_MAX), L"??:??:?? x"},
		// The latest convertible second still converts: 3001-01-01 05:29:59 in IST.
		{latest + 999, L"01/01/01\n05:29:59 x"},
	};
	Buffer &buffer = add_current_buffer(L"chan");
	for (const Case &c : cases) {
		empty(buffer);
		arrive(buffer, L"x", c.when);
		EXPECT_EQ(view_text(g.buffer_view), c.shown) << "when " << c.when;
	}
	expect_element(g.buffer_view, 0, L"01/01/01", [] {
		Look date = default_look();
		date.bold = true;
		return date;
	}());
}

TEST_F(BufferViewTest, LinesAroundAnUnknownTimeKeepTheirDates) {
	Buffer &buffer = add_current_buffer(L"chan");
	buffer.lines.push_back(make_line(Rendition::ERROR, UINT64_MAX, {make_run(L"odd")}));
	buffer.lines.push_back(make_line(Rendition::BARE, local_ms(2024, 3, 16, 10, 0, 0), {make_run(L"next")}));
	refresh_buffer(buffer);
	// The line after the unknown time cannot share its day, so its date is shown.
	EXPECT_EQ(view_text(g.buffer_view), L"??:??:?? =!= odd\n03/16/24\n10:00:00 next\n" + date_text(now_ms()));
	expect_element(g.buffer_view, 0, L"??:??:??", timestamp_look());
	EXPECT_EQ(buffer_localtime(32535216000).tm_mday, 0);
	EXPECT_FALSE(buffer_time_known(buffer_localtime(-1)));
	EXPECT_TRUE(buffer_time_known(buffer_localtime(0)));
}

TEST_F(BufferViewTest, TimeTextsLongerThanTheBufferAreNotShown) {
	tm day = buffer_localtime(1710570000);  // 2024-03-16 in IST
	// The limit is 64 wide characters with the terminator, so 63 are the most that fit. A longer
	// result comes back empty, not cut short.
	std::wstring fits(63, L'a'), too_long(64, L'a');
	struct Case {
		std::wstring format;
		std::wstring text;
	} cases[] = {
		{L"%Y", L"2024"},
		{fits, fits},
		{too_long, L""},
		{L"%x %x %x %x %x %x %x %x", L""},  // 71 characters once expanded
		{std::wstring(300, L'b'), L""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(buffer_format_time(c.format.c_str(), day), c.text) << "format of " << c.format.size();
	// A zeroed tm has tm_mday 0, the same mark that a failed conversion leaves.
	EXPECT_EQ(buffer_format_time(L"%H", tm{}), L"") << "an unknown time has no text";
}

TEST_F(BufferViewTest, DateThatDoesNotFitIsShownInTheIsoForm) {
	buffer_date_format = L"%x, which is how this program would write the day if it had the room";
	Buffer &buffer = add_current_buffer(L"chan");
	empty(buffer);
	arrive(buffer, L"x", local_ms(2024, 3, 16, 10, 0, 0));
	EXPECT_EQ(view_text(g.buffer_view), L"2024-03-16\n10:00:00 x");
}

// Timer state of the kernel: the time left until a waitable timer fires.
LONGLONG timer_remaining(HANDLE timer) {
	// The layout has to match what NtQueryTimer writes for information class 0, since the call
	// fills it through an untyped pointer and is given its size.
	struct TimerBasicInformation {
		LARGE_INTEGER remaining;
		BOOLEAN signalled;
	} info = {};
	using Query = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
	auto query = reinterpret_cast<Query>(
		reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryTimer")));
	// Failure gives -1, which the callers' checks for a time left reject, so a query that did not
	// work cannot pass for an armed timer.
	if (!query) return -1;
	ULONG size = 0;
	if (query(timer, 0, &info, sizeof info, &size) != 0) return -1;
	// In units of 100 nanoseconds, hence the division by 1e7 to get seconds.
	return info.remaining.QuadPart;
}

TEST_F(BufferViewTest, AtMidnightTodaysDateFollowsAQuietBufferAndTheTimerIsArmedAgain) {
	uint64_t now = now_ms();
	uint64_t yesterday = now - 86400 * 1000;
	Buffer &buffer = add_current_buffer(L"chan");
	empty(buffer);
	// A line as it arrives gets no date after it: that is the timer's to print.
	arrive(buffer, L"quiet", yesterday);
	std::wstring before = view_text(g.buffer_view);

	// Armed by the view's rebuild; it is the watch that must arm it again.
	CancelWaitableTimer(g.date_change_timer);
	buffer_print_and_watch_trailing_date_changes();
	EXPECT_EQ(view_text(g.buffer_view), before + L"\n" + date_text(now));

	// One second after the next local midnight, counted here from the local time of day.
	__time64_t seconds = _time64(nullptr);
	tm local = {};
	_localtime64_s(&local, &seconds);
	long long expected = 86400 - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) + 1;
	LONGLONG remaining = timer_remaining(g.date_change_timer);
	ASSERT_GE(remaining, 0) << "the timer is not armed";
	EXPECT_NEAR(double(remaining) / 1e7, double(expected), 2.0);

	// The next line of the new day takes the date line's place and prints it once, as a rebuild does.
	arrive(buffer, L"awake", now);
	const std::wstring once = before + L"\n" + date_text(now) + L"\n" + clock_text(now) + L" awake";
	EXPECT_EQ(view_text(g.buffer_view), once);
	refresh_buffer(buffer);
	EXPECT_EQ(view_text(g.buffer_view), once);

	// Nothing more to print while the last line is from today.
	before = view_text(g.buffer_view);
	buffer_print_and_watch_trailing_date_changes();
	EXPECT_EQ(view_text(g.buffer_view), before);
}

// Lines left below a view scrolled up come in under the last line in the place of the date line
// after it, as they do into a view that follows: the new day's date comes once.
TEST_F(BufferViewTest, LinesBroughtInBelowTakeTheTrailingDatesPlace) {
	ShownLimits limits(40, 8, 80);
	const uint64_t now = now_ms(), yesterday = now - 86400 * 1000;
	Buffer &buffer = add_current_buffer(L"chan");
	for (int i = 0; i < 60; i++)
		buffer.lines.push_back(make_line(Rendition::BARE, yesterday, {make_run(L"old " + std::to_wstring(i))}));
	refresh_buffer(buffer);
	ASSERT_TRUE(view_text(g.buffer_view).size() > todays_date_line().size());
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	buffer_take_reader_place();
	ASSERT_FALSE(buffer_at_bottom());
	{
		// More than a burst's rebuild shows: they wait below the view.
		EventBatch batch;
		for (int i = 0; i < 8; i++) arrive(buffer, L"new " + std::to_wstring(i), now);
	}
	ASSERT_TRUE(buffer_view_cut());
	while (buffer_bring_in_newer()) {
	}
	// The unread separator, then the first new line with its date, as a rebuild prints them.
	const std::wstring text = view_text(g.buffer_view), tail = L"old 59\n---" + todays_date_line() + L"\n" +
		clock_text(now) + L" new 0";
	EXPECT_NE(text.find(tail), std::wstring::npos) << testing::PrintToString(text.substr(text.size() > 300 ? text.size() - 300 : 0));
	EXPECT_EQ(text.find(todays_date_line()), text.rfind(todays_date_line())) << "today's date once";
}

TEST_F(BufferViewTest, TimerIsArmedWithoutACurrentBuffer) {
	mirror.buffer_current = L"nowhere";
	SetWindowTextW(g.buffer_view, L"kept");
	CancelWaitableTimer(g.date_change_timer);
	buffer_print_and_watch_trailing_date_changes();
	EXPECT_EQ(view_text(g.buffer_view), L"kept");
	EXPECT_GT(timer_remaining(g.date_change_timer), 0);
}

// Whether the view's history bar has anything to scroll: more lines than a page.
bool history_scrolls() {
	SCROLLINFO info = {};
	info.cbSize = sizeof info;
	info.fMask = SIF_RANGE | SIF_PAGE;
	GetScrollInfo(g.history_bar, SB_CTL, &info);
	// The range includes both ends, so 0 to 99 is 100 lines; with a page of 100 there is nothing
	// to scroll. nPage is unsigned and is cast to keep the comparison signed.
	return info.nMax - info.nMin + 1 > int(info.nPage);
}

TEST_F(BufferViewTest, AtBottomFollowsTheScrollPosition) {
	clear_view();
	EXPECT_FALSE(history_scrolls()) << "an empty view has nothing to scroll";
	EXPECT_TRUE(buffer_at_bottom());

	Buffer &buffer = add_current_buffer(L"chan");
	HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
	SetCursor(arrow);
	show_long_buffer(buffer, now_ms());
	EXPECT_EQ(GetCursor(), arrow) << "the cursor before the rebuild is back";
	EXPECT_TRUE(history_scrolls());
	EXPECT_TRUE(buffer_at_bottom()) << "a rebuilt view ends at its last line";

	SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
	EXPECT_FALSE(buffer_at_bottom());
	SendMessageW(g.buffer_view, WM_VSCROLL, SB_LINEDOWN, 0);
	EXPECT_FALSE(buffer_at_bottom());
	buffer_scroll_to_bottom();
	EXPECT_TRUE(buffer_at_bottom());
}

TEST_F(BufferViewTest, PrintingCollapsesTheUsersSelectionAtTheEnd) {
	SetWindowTextW(g.buffer_view, L"some text");
	CHARRANGE selection = {0, 4};
	SendMessageW(g.buffer_view, EM_EXSETSEL, 0, LPARAM(&selection));
	// The result tells a view with text from an empty one: above 0 here, 0 after clear_view().
	EXPECT_GT(buffer_reset_selection(), 0);
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, LPARAM(&selection));
	// "some text" has 9 characters, so both ends at 9 mean an empty selection after the last one.
	EXPECT_EQ(selection.cpMin, 9);
	EXPECT_EQ(selection.cpMax, 9);
	clear_view();
	EXPECT_EQ(buffer_reset_selection(), 0);
}

TEST_F(BufferViewTest, ReplaceSelAppliesTheFormatToTheInsertedText) {
	clear_view();
	CHARFORMAT2W format = default_charformat();
	// As with the text colour, the background colour counts only once its automatic flag is
	// cleared.
	format.dwEffects = (format.dwEffects | CFE_UNDERLINE | CFE_STRIKEOUT) & ~CFE_AUTOBACKCOLOR;
	format.crBackColor = RGB(1, 2, 3);
	// The insertion replaces the selection, so the selection is first collapsed at the end. After
	// "one" it stands behind the new text, and "two" can follow without another reset.
	buffer_reset_selection();
	richedit_replacesel(g.buffer_view, &format, L"one");
	CHARFORMAT2W plain = default_charformat();
	// The plain format has to undo the underline, strikeout and background, which text typed at
	// this point would otherwise take over from "one".
	richedit_replacesel(g.buffer_view, &plain, L"two");
	EXPECT_EQ(view_text(g.buffer_view), L"onetwo");
	Look marked = default_look();
	marked.underline = marked.strikeout = true;
	marked.back = RGB(1, 2, 3);
	expect_element(g.buffer_view, 0, L"one", marked);
	expect_element(g.buffer_view, 3, L"two", default_look());
}

// The view's text is in whole half points, the unit of its documents, wherever that draws at the
// font's own pixel height; the size is never set after a document then. Checked before and after a
// rebuild, which makes the control anew.
TEST_F(BufferViewTest, TheViewPrintsInHalfPointsAtTheFontsPixelHeight) {
	HDC dc = GetDC(g.buffer_view);
	const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
	ReleaseDC(g.buffer_view, dc);
	const LONG pixels = std::abs(g.font_description.lfHeight);
	ASSERT_GT(pixels, 0);
	Buffer &buffer = add_current_buffer(L"chan");
	buffer.lines.push_back(make_line(Rendition::BARE, now_ms(), {make_run(L"sized")}));
	for (int round = 0; round < 2; round++) {
		if (round == 1) refresh_buffer(buffer);
		CHARFORMAT2W format = {};
		format.cbSize = sizeof format;
		SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
		ASSERT_TRUE(format.dwMask & CFM_SIZE);
		EXPECT_EQ(MulDiv(format.yHeight, dpi, 1440), pixels) << "round " << round;
		const LONG rounded = (format.yHeight + 5) / 10 * 10;
		if (MulDiv(rounded, dpi, 1440) == pixels) {
			EXPECT_EQ(format.yHeight % 10, 0) << "round " << round;
		}
	}
}

}  // namespace
