// Incoming lines: where each line is stored, whether it is printed, counted, preceded by the separator,
// whether the view follows it, and when it beeps, marks its buffer and switches the window icon.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/lines.h"
#include "ui/alerts/alerts.h"
#include "ui/shell/window_text.h"
#include "ui/view/status_line.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

namespace {

// What beep asked of the system, instead of sound.
struct SoundLog {
	// The three play lists grow together, so entry i of flags, names and modules belongs to one
	// call, and the size of this list is the number of sounds asked for.
	std::vector<DWORD> play_flags;
	std::vector<const wchar_t *> play_names;
	std::vector<HMODULE> play_modules;
	std::vector<std::pair<DWORD, DWORD>> tones;
	// What fake_play reports back; setting it to FALSE lets a test take beep down its fallback
	// path.
	BOOL play_result = TRUE;
} sounds;

// Stands in for the system's sound call through the pointer beep_play_sound, so its signature and
// WINAPI convention must match that pointer. The name is kept as a bare pointer and not read as
// text, because it can be a resource number packed into a pointer.
BOOL WINAPI fake_play(LPCWSTR name, HMODULE module, DWORD flags) {
	sounds.play_names.push_back(name);
	sounds.play_modules.push_back(module);
	sounds.play_flags.push_back(flags);
	return sounds.play_result;
}

BOOL WINAPI fake_tone(DWORD frequency, DWORD duration) {
	sounds.tones.emplace_back(frequency, duration);
	return TRUE;
}

// Takes ICON_SMALL or ICON_BIG. The tests compare the returned handle with those in g, so icons
// are told apart by identity and not by their pictures.
HICON window_icon(WPARAM which) { return HICON(SendMessageW(g.main_window, WM_GETICON, which, 0)); }

// The view's scroll position in pixels (the test's views are far shorter than 16 bits of them).
int scroll_position() {
	POINT position = {};
	SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&position));
	return position.y;
}

// True when some part of the buffer list waits to be redrawn. The answer covers everything since
// the last ValidateRect, so a test validates the list just before the step it wants to judge.
// Asking leaves the pending region as it was.
bool list_needs_painting() {
	RECT rect;
	return GetUpdateRect(g.buffer_list, &rect, FALSE);
}

// The situations a line can find the reader in: where the view is scrolled, whether it has the
// focus, and whether the window is minimized or the log is shown. LinesTest::arrange brings each
// of them about.
enum class View { following, scrolled_up, focused_following, focused_scrolled_up, minimized, log_shown };

// Fixture with three buffers at fixed places, which tests use by index: 0 is "chan", a channel
// shown with many lines; 1 is "other", a channel; 2 is "query", a private conversation. Sound goes
// to the fakes, and the icons are replaced by two distinct system ones.
class LinesTest : public ViewFixture {
protected:
	void SetUp() override {
		ViewFixture::SetUp();
		// The log is a global that outlives a test, so it is emptied here; otherwise the beeps of
		// an earlier test would be counted again.
		sounds = SoundLog{};
		real_play = beep_play_sound;
		real_tone = beep_tone;
		beep_play_sound = fake_play;
		beep_tone = fake_tone;

		// Milliseconds since 1970, the unit event times are given in; _time64 gives seconds.
		when = uint64_t(_time64(nullptr)) * 1000;
		for (const wchar_t *name : {L"chan", L"other", L"query"}) {
			mirror.buffers.emplace_back();
			mirror.buffers.back().name = name;
			mirror.buffers.back().kind = Relay::BufferKind::CHANNEL;
		}
		mirror.buffers[2].kind = Relay::BufferKind::PRIVATE_MESSAGE;
		// The buffer needs more lines than fit in the view, or scrolling to the top would leave
		// its end in sight and the scrolled-up situations could not arise.
		show_long_buffer(mirror.buffers[0], when);
		// Two icons that surely differ, whatever the program's own look like.
		g.icon_normal = LoadIconW(nullptr, IDI_APPLICATION);
		g.icon_highlighted = LoadIconW(nullptr, IDI_WARNING);
		ASSERT_NE(g.icon_normal, g.icon_highlighted);
		// Puts the icons just assigned on the window; until then window_icon would return a handle
		// that matches neither.
		refresh_icon();
	}
	// The two function pointers are globals, so the real ones go back before the next test, which
	// would otherwise save a fake as the real one.
	void TearDown() override {
		beep_play_sound = real_play;
		beep_tone = real_tone;
		ViewFixture::TearDown();
	}

	Buffer &chan() { return mirror.buffers[0]; }

	// Starts from one known state, at the end with the focus in the input field, and then makes
	// the single departure that `view` names. It does not undo a minimized window or a shown log,
	// so a test that calls it repeatedly must do that first. It returns void because the ASSERT
	// macros need it.
	void arrange(View view) {
		buffer_scroll_to_bottom();
		SetFocus(g.input_field);
		switch (view) {
		case View::following: break;
		case View::scrolled_up: SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0); break;
		case View::focused_following: SetFocus(g.buffer_view); break;
		case View::focused_scrolled_up:
			SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
			SetFocus(g.buffer_view);
			break;
		case View::minimized: ShowWindow(g.main_window, SW_MINIMIZE); break;
		case View::log_shown: ShowWindow(g.log_view, SW_SHOW); break;
		}
		pump();
		// Checks that the system really did what was asked: a focus change or a minimize that
		// failed would make the later results meaningless.
		ASSERT_EQ(GetFocus() == g.buffer_view, view == View::focused_following || view == View::focused_scrolled_up);
		ASSERT_EQ(bool(IsIconic(g.main_window)), view == View::minimized);
		// Clears what the arranging itself left to redraw, so that list_needs_painting afterwards
		// speaks of the line under test.
		ValidateRect(g.buffer_list, nullptr);
	}

	// Delivers one line stamped with `when` through the same function that handles lines from the
	// relay. The buffer must exist in the mirror, since the looked-up pointer is dereferenced
	// unchecked.
	void receive(const std::wstring &buffer, const std::wstring &text, bool leak = false, bool unimportant = false,
		bool highlight = false) {
		auto event = make_event(buffer, text, when);
		event->leak_to_active = leak;
		event->is_unimportant = unimportant;
		event->is_highlight = highlight;
		relay_process_buffer_line(*buffer_by_name(buffer), *event);
	}

	// One fixed time for the test's lines, so that clock_text(when) gives the very clock text they
	// are printed with.
	uint64_t when = 0;
	BOOL(WINAPI *real_play)(LPCWSTR, HMODULE, DWORD) = nullptr;
	BOOL(WINAPI *real_tone)(DWORD, DWORD) = nullptr;
};

// One row of the table: a line, the state it arrives in, and what must follow. The expected
// message counts are totals and not increases: a row with chan_unread 2 and a line that counts
// expects chan_new 3.
struct Case {
	const char *name;
	// Where the line goes and what it is.
	const wchar_t *buffer;
	View view;
	bool leak, unimportant, highlight;
	// The current buffer's state before it arrives.
	bool hide;
	// Unread counts set before the line arrives. The second applies to the line's own buffer, and
	// is ignored when that is the current one.
	uint32_t chan_unread, other_unread;
	// What follows.
	bool printed, separator;
	// kept means the same pixel position as before, bottom means the view stands at its end, and
	// any leaves the position unchecked, as for a minimized window.
	enum { kept, bottom, any } scroll;
	uint32_t chan_new, chan_unimportant;
	uint32_t other_new, other_unimportant;  // the line's own buffer when it is not the current one
	// Lines added to the current buffer: 0 when the line stays in another buffer, 1 for its own
	// line or a leaked copy, and 2 when it leaks from the current buffer itself, which then holds
	// both the line and the copy.
	size_t chan_lines_added;
	// Separate because a highlight the reader sees as it arrives still beeps, yet leaves no mark
	// on its buffer.
	bool beeps, marks;
};

// A shown line counts as new when the reader can't see it, or when the buffer already has unread
// lines: following with 0 unread stays at 0, following with 2 gives 3. The separator comes with
// the step from none to one. A leak also touches the count of its source buffer, but just when
// that has unread lines: with 1 unread, "other" keeps 1 new and gains 1 unimportant; with 0 it
// stays at 0 and 0.
const Case cases[] = {
	{"current, following", L"chan", View::following, false, false, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, false, false},
	{"current, scrolled up", L"chan", View::scrolled_up, false, false, false, false, 0, 0,
		true, true, Case::kept, 1, 0, 0, 0, 1, false, false},
	{"current, scrolled up, already unread", L"chan", View::scrolled_up, false, false, false, false, 2, 0,
		true, false, Case::kept, 3, 0, 0, 0, 1, false, false},
	{"current, following, already unread", L"chan", View::following, false, false, false, false, 2, 0,
		true, false, Case::bottom, 3, 0, 0, 0, 1, false, false},
	// The focus does not move the reader: a focused view at its end follows, one scrolled up stays.
	{"current, focused, following", L"chan", View::focused_following, false, false, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, false, false},
	{"current, focused while scrolled up", L"chan", View::focused_scrolled_up, false, false, false, false, 0, 0,
		true, true, Case::kept, 1, 0, 0, 0, 1, false, false},
	{"current, focused highlight while scrolled up", L"chan", View::focused_scrolled_up, false, false, true, false,
		0, 0, true, true, Case::kept, 1, 0, 0, 0, 1, true, true},
	{"current, following, window minimized", L"chan", View::minimized, false, false, false, false, 0, 0,
		true, true, Case::any, 1, 0, 0, 0, 1, false, false},
	{"current, following, log shown", L"chan", View::log_shown, false, false, false, false, 0, 0,
		true, true, Case::bottom, 1, 0, 0, 0, 1, false, false},
	{"current, unimportant, not hidden", L"chan", View::following, false, true, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, false, false},
	{"current, unimportant, hidden", L"chan", View::following, false, true, false, true, 0, 0,
		false, false, Case::kept, 0, 1, 0, 0, 1, false, false},
	{"current, unimportant, hidden, scrolled up", L"chan", View::scrolled_up, false, true, false, true, 0, 0,
		false, false, Case::kept, 0, 1, 0, 0, 1, false, false},
	{"current, highlight seen", L"chan", View::following, false, false, true, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, true, false},
	{"current, highlight while scrolled up", L"chan", View::scrolled_up, false, false, true, false, 0, 0,
		true, true, Case::kept, 1, 0, 0, 0, 1, true, true},
	{"current, highlight while minimized", L"chan", View::minimized, false, false, true, false, 0, 0,
		true, true, Case::any, 1, 0, 0, 0, 1, true, true},
	{"current, highlight while the log is shown", L"chan", View::log_shown, false, false, true, false, 0, 0,
		true, true, Case::bottom, 1, 0, 0, 0, 1, true, true},
	{"other buffer", L"other", View::following, false, false, false, false, 0, 0,
		false, false, Case::kept, 0, 0, 1, 0, 0, false, false},
	{"other buffer, unimportant", L"other", View::following, false, true, false, false, 0, 0,
		false, false, Case::kept, 0, 0, 0, 1, 0, false, false},
	{"other buffer, highlight", L"other", View::following, false, false, true, false, 0, 0,
		false, false, Case::kept, 0, 0, 1, 0, 0, true, true},
	{"other buffer, current scrolled up", L"other", View::scrolled_up, false, false, false, false, 0, 0,
		false, false, Case::kept, 0, 0, 1, 0, 0, false, false},
	{"private conversation", L"query", View::following, false, false, false, false, 0, 0,
		false, false, Case::kept, 0, 0, 1, 0, 0, true, true},
	{"private conversation, unimportant", L"query", View::following, false, true, false, false, 0, 0,
		false, false, Case::kept, 0, 0, 0, 1, 0, false, false},
	{"leak from another buffer, following", L"other", View::following, true, false, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, false, false},
	{"leak from another buffer that has unread lines", L"other", View::following, true, false, false, false, 0, 1,
		true, false, Case::bottom, 0, 0, 1, 1, 1, false, false},
	{"leak from another buffer, scrolled up", L"other", View::scrolled_up, true, false, false, false, 0, 0,
		true, true, Case::kept, 1, 0, 0, 0, 1, false, false},
	{"leak from another buffer, current already unread", L"other", View::following, true, false, false, false, 1, 0,
		true, false, Case::bottom, 2, 0, 0, 0, 1, false, false},
	{"unimportant leak into a hiding buffer", L"other", View::following, true, true, false, true, 0, 0,
		false, false, Case::kept, 0, 1, 0, 0, 1, false, false},
	{"leak from a private conversation, seen", L"query", View::following, true, false, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 1, false, false},
	{"leak from the current buffer, following", L"chan", View::following, true, false, false, false, 0, 0,
		true, false, Case::bottom, 0, 0, 0, 0, 2, false, false},
	{"leak from the current buffer, scrolled up", L"chan", View::scrolled_up, true, false, false, false, 0, 0,
		true, true, Case::kept, 1, 0, 0, 0, 2, false, false},
};

// Found by the test library through the argument's type; without it a failing row would be printed
// as raw bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class IncomingLineTest : public LinesTest, public ::testing::WithParamInterface<Case> {};

// Runs one row: set the counts and the view, note the state, deliver the line, then compare
// storage, printed text, scrolling, counts, sound, mark, icon and repainting with what the row
// expects.
TEST_P(IncomingLineTest, StoresPrintsCountsAndSignals) {
	const Case &c = GetParam();
	Buffer &target = *buffer_by_name(c.buffer);
	bool to_current = &target == &chan();
	// The flags and counts are set before arrange, so that scrolling and pumping there already
	// happen in the state the row describes.
	chan().hide_unimportant = c.hide;
	chan().new_messages = c.chan_unread;
	if (!to_current) target.new_messages = c.other_unread;
	arrange(c.view);

	refresh_status();
	// Taken before the line arrives; target_lines is then also the index at which the new line
	// must stand. For a leak from the current buffer the original is at that index and the copy
	// follows it as the last line.
	size_t chan_lines = chan().lines.size(), target_lines = target.lines.size();
	std::wstring before = view_text(g.buffer_view);
	int position = scroll_position();
	receive(c.buffer, L"arrived", c.leak, c.unimportant, c.highlight);

	// Stored in its own buffer always; a leak adds a greyed copy to the current one.
	EXPECT_EQ(target.lines.size(), target_lines + (to_current ? c.chan_lines_added : 1));
	EXPECT_EQ(chan().lines.size(), chan_lines + c.chan_lines_added);
	EXPECT_EQ(target.lines[target_lines].items.at(0).text, L"arrived");
	EXPECT_FALSE(target.lines[target_lines].leaked);
	if (c.leak) {
		EXPECT_TRUE(chan().lines.back().leaked);
	}

	// Each piece begins with the line break because the view's text does not end in one. A row
	// with neither piece demands that the text stay exactly as it was.
	std::wstring added;
	if (c.separator) added += L"\n---";
	if (c.printed) added += L"\n" + clock_text(when) + L" arrived";
	EXPECT_EQ(view_text(g.buffer_view), before + added);
	if (c.scroll == Case::kept) {
		EXPECT_EQ(scroll_position(), position) << "the view moved";
	}
	if (c.scroll == Case::bottom) {
		EXPECT_TRUE(buffer_at_bottom()) << "the view did not follow";
	}

	EXPECT_EQ(chan().new_messages, c.chan_new);
	EXPECT_EQ(chan().new_unimportant_messages, c.chan_unimportant);
	if (!to_current) {
		EXPECT_EQ(target.new_messages, c.other_new);
		EXPECT_EQ(target.new_unimportant_messages, c.other_unimportant);
	}

	EXPECT_EQ(sounds.play_flags.size(), c.beeps ? 1u : 0u);
	EXPECT_EQ(target.highlighted, c.marks);
	// No buffer was marked beforehand, so the icon depends on this one line: a marked buffer means
	// the highlighted icon, in both sizes.
	HICON expected = c.marks ? g.icon_highlighted : g.icon_normal;
	EXPECT_EQ(window_icon(ICON_SMALL), expected);
	EXPECT_EQ(window_icon(ICON_BIG), expected);
	// A minimized window's children have nothing to repaint.
	if (c.view != View::minimized) {
		EXPECT_TRUE(list_needs_painting()) << "the buffer list was not repainted";
		// Whatever the printing scrolled, the status line's arrow still tells where the view is.
		pump();
		// rfind with position 0 looks at the start alone, which makes this a test for a leading
		// arrow.
		bool arrow = window_get_text(g.status_label).rfind(status_arrow(), 0) == 0;
		// The arrow must be there exactly when the end is out of sight, so both a missing and a
		// stale arrow fail.
		EXPECT_EQ(arrow, !buffer_at_bottom()) << "the status line disagrees with the view";
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, IncomingLineTest, ::testing::ValuesIn(cases),
	[](const ::testing::TestParamInfo<Case> &info) {
		std::string name;
		// Test names may hold only letters, digits and underscores, so "other buffer, highlight"
		// becomes "otherbufferhighlight". Rows must still differ after this, as the test library
		// refuses duplicate names.
		for (const char *p = info.param.name; *p; p++)
			if (isalnum(static_cast<unsigned char>(*p))) name += *p;
		return name;
	});

TEST_F(LinesTest, BeforeTheFirstActivationLinesAreOnlyStored) {
	// An empty name is the state before a first buffer is activated. It differs from the name of a
	// buffer that no longer exists, for which lines are counted and signalled.
	mirror.buffer_current.clear();
	// A marker text: printing a line or rebuilding the view would change it.
	SetWindowTextW(g.buffer_view, L"untouched");
	ValidateRect(g.buffer_list, nullptr);
	// Leak and highlight are both set, so a copy, a beep or a mark would show if the early state
	// did not hold them back.
	for (const wchar_t *name : {L"other", L"query"}) receive(name, L"early", true, false, true);

	for (const wchar_t *name : {L"other", L"query"}) {
		const Buffer &buffer = *buffer_by_name(name);
		ASSERT_EQ(buffer.lines.size(), 1u) << "one line, no leaked copy anywhere";
		EXPECT_EQ(buffer.new_messages + buffer.new_unimportant_messages, 0u);
		EXPECT_FALSE(buffer.highlighted);
	}
	EXPECT_EQ(view_text(g.buffer_view), L"untouched");
	EXPECT_TRUE(sounds.play_flags.empty());
	EXPECT_EQ(window_icon(ICON_SMALL), g.icon_normal);
	EXPECT_FALSE(list_needs_painting());
}

// Once the current buffer is gone, no line is seen: each is counted, and a signal beeps and marks, as
// for any buffer the user is not looking at; a leaked one has no current buffer to go to.
TEST_F(LinesTest, AfterTheCurrentBufferIsRemovedLinesOfOthersAreCountedAndSignalled) {
	// A name that no buffer in the mirror has, which is how the state looks once the current one
	// is gone.
	mirror.buffer_current = L"removed";
	receive(L"other", L"x", false, false, true);
	receive(L"query", L"y", true);
	EXPECT_EQ(mirror.buffers[1].lines.size(), 1u);
	EXPECT_EQ(mirror.buffers[1].new_messages, 1u);
	EXPECT_TRUE(mirror.buffers[1].highlighted);
	EXPECT_EQ(mirror.buffers[2].lines.size(), 1u);
	EXPECT_EQ(mirror.buffers[2].new_messages, 1u);
	EXPECT_TRUE(mirror.buffers[2].highlighted) << "a private line nobody saw";
	EXPECT_EQ(sounds.play_flags.size(), 2u) << "each signal beeps";
	EXPECT_EQ(window_icon(ICON_SMALL), g.icon_highlighted);
}

// "quiet" is hidden but leaves one unread unimportant line. "loud" then counts as new although the
// view follows the end, and gets no separator, because the unread tail had already begun with
// "quiet".
TEST_F(LinesTest, AfterAHiddenUnreadLineTheNextShownLineIsCountedWithoutSeparator) {
	chan().hide_unimportant = true;
	arrange(View::following);
	std::wstring before = view_text(g.buffer_view);
	receive(L"chan", L"quiet", false, true);
	receive(L"chan", L"loud");
	EXPECT_EQ(view_text(g.buffer_view), before + L"\n" + clock_text(when) + L" loud");
	EXPECT_EQ(chan().new_unimportant_messages, 1u);
	EXPECT_EQ(chan().new_messages, 1u);

	// Rebuilt, the separator stands before the hidden line's place, so before "loud".
	refresh_buffer(chan());
	EXPECT_EQ(view_text(g.buffer_view), before + L"\n---\n" + clock_text(when) + L" loud");
}

// "one" takes the count from 0 to 1 and brings the separator; "two" and "three" find unread lines
// already there and are simply appended.
TEST_F(LinesTest, OnlyTheFirstUnseenLineGetsTheSeparator) {
	arrange(View::scrolled_up);
	std::wstring before = view_text(g.buffer_view);
	for (const wchar_t *text : {L"one", L"two", L"three"}) receive(L"chan", text);
	std::wstring t = clock_text(when);
	EXPECT_EQ(view_text(g.buffer_view), before + L"\n---\n" + t + L" one\n" + t + L" two\n" + t + L" three");
	EXPECT_EQ(chan().new_messages, 3u);

	// Scrolled back down, further lines are still part of the unread tail.
	buffer_scroll_to_bottom();
	// Seen as it arrives, yet counted, 3 to 4: reaching the end by scrolling does not by itself
	// reset the count.
	receive(L"chan", L"four");
	EXPECT_EQ(chan().new_messages, 4u);
	EXPECT_TRUE(buffer_at_bottom());
}

TEST_F(LinesTest, LeakedCopyIsPrintedGreyed) {
	arrange(View::following);
	// The length before the copy arrives, and so the position of the line break that will precede
	// it.
	LONG start = LONG(view_text(g.buffer_view).size());
	receive(L"other", L"copy", true);
	COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
	// Starts from the default look and changes the colour alone, so any other difference in the
	// copy's format fails as well.
	Look greyed = look_of(default_charformat());
	greyed.text = grey;
	// The offset 10 skips the line break (1), the clock text (8) and the space (1), which leads to
	// the "c" of "copy".
	expect_element(g.buffer_view, start + 10, L"copy", greyed);
}

TEST_F(LinesTest, MinimizedHighlightIsClearedByRestoringAtTheEnd) {
	arrange(View::following);
	ShowWindow(g.main_window, SW_MINIMIZE);
	pump();
	receive(L"chan", L"ping", false, false, true);
	ASSERT_TRUE(chan().highlighted);
	ASSERT_EQ(window_icon(ICON_BIG), g.icon_highlighted);
	// Nothing clears it while the window stays minimized.
	recheck_highlighted();
	EXPECT_TRUE(chan().highlighted);

	// The command that the user's own restore sends to the window. The view was left at its end,
	// so once restored the marked line is in sight and the mark goes, and both icons with it.
	SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
	pump();
	EXPECT_FALSE(IsIconic(g.main_window));
	EXPECT_FALSE(chan().highlighted);
	EXPECT_EQ(window_icon(ICON_SMALL), g.icon_normal);
	EXPECT_EQ(window_icon(ICON_BIG), g.icon_normal);
}

// Restoring alone does not clear the mark: the line is below what the scrolled-up view shows, so
// the reader has still not seen it.
TEST_F(LinesTest, RestoringWhileScrolledUpKeepsTheHighlight) {
	arrange(View::scrolled_up);
	ShowWindow(g.main_window, SW_MINIMIZE);
	pump();
	receive(L"chan", L"ping", false, false, true);
	SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
	pump();
	EXPECT_FALSE(buffer_at_bottom());
	EXPECT_TRUE(chan().highlighted);
	EXPECT_EQ(window_icon(ICON_BIG), g.icon_highlighted);
}

TEST_F(LinesTest, IconStaysHighlightedWhileAnyBufferIsMarked) {
	arrange(View::scrolled_up);
	receive(L"chan", L"ping", false, false, true);
	receive(L"other", L"ping", false, false, true);
	ASSERT_TRUE(chan().highlighted);
	ASSERT_TRUE(mirror.buffers[1].highlighted);

	// Brings the end of the current buffer in sight, which clears its own mark, while the icon
	// stays because it reflects the marks of every buffer.
	buffer_scroll_to_bottom();
	recheck_highlighted();
	EXPECT_FALSE(chan().highlighted);
	EXPECT_EQ(window_icon(ICON_BIG), g.icon_highlighted) << "the other buffer is still marked";

	// Setting the field does not touch the window, so refresh_icon has to be called to work the
	// icon out anew.
	mirror.buffers[1].highlighted = false;
	refresh_icon();
	EXPECT_EQ(window_icon(ICON_SMALL), g.icon_normal);
	EXPECT_EQ(window_icon(ICON_BIG), g.icon_normal);
}

TEST_F(LinesTest, RecheckClearsTheMarkOnlyWhenTheEndIsInSight) {
	struct Check {
		View view;
		bool cleared;
	} checks[] = {
		{View::following, true},
		{View::focused_scrolled_up, false},  // the focus is not where the reader is
		{View::scrolled_up, false},
		{View::minimized, false},
		{View::log_shown, false},
	};
	for (const Check &check : checks) {
		SCOPED_TRACE(int(check.view));
		// Undoes what the minimized and log_shown rounds leave behind, which arrange does not
		// reset.
		ShowWindow(g.main_window, SW_RESTORE);
		ShowWindow(g.log_view, SW_HIDE);
		arrange(check.view);
		// The mark is set by hand and the other possible one cleared, so the icon afterwards
		// depends on this buffer alone.
		chan().highlighted = true;
		mirror.buffers[2].highlighted = false;
		refresh_icon();
		recheck_highlighted();
		EXPECT_EQ(chan().highlighted, !check.cleared);
		EXPECT_EQ(window_icon(ICON_BIG), check.cleared ? g.icon_normal : g.icon_highlighted);
		// The list is redrawn when a mark went away, and left alone when nothing changed; arrange
		// has validated it just before.
		EXPECT_EQ(list_needs_painting(), check.cleared);
	}
}

// The end of the current buffer being in sight says nothing about lines waiting in another, so the
// recheck must keep to the current one.
TEST_F(LinesTest, RecheckLeavesOtherBuffersMarks) {
	arrange(View::following);
	mirror.buffers[2].highlighted = true;
	recheck_highlighted();
	EXPECT_TRUE(mirror.buffers[2].highlighted);
}

// A sound that plays needs no tone; one that fails is replaced by a single tone of 800 Hz for 100
// ms. The log starts afresh for each outcome, so the first call can't hide in the second's
// results.
TEST_F(LinesTest, BeepPlaysTheSoundResourceInTheBackgroundOrFallsBackToATone) {
	struct Outcome {
		BOOL played;
		std::vector<std::pair<DWORD, DWORD>> tones;
	} outcomes[] = {
		{TRUE, {}},
		{FALSE, {{800, 100}}},
	};
	for (const Outcome &outcome : outcomes) {
		sounds = SoundLog{};
		sounds.play_result = outcome.played;
		beep();
		ASSERT_EQ(sounds.play_flags.size(), 1u);
		EXPECT_EQ(sounds.play_names[0], MAKEINTRESOURCEW(3));
		EXPECT_EQ(sounds.play_modules[0], GetModuleHandleW(nullptr));
		// SND_RESOURCE is 0x40004 and SND_ASYNC is 0x1, together 0x40005. Without the second, the
		// call would hold up the window's thread until the sound ended.
		EXPECT_EQ(sounds.play_flags[0], 0x40005u) << "SND_RESOURCE | SND_ASYNC";
		EXPECT_EQ(sounds.tones, outcome.tones);
	}
}

// The fake does not load anything, so a resource missing from the program would go unnoticed by
// the test of beep; this one looks it up in the running module.
TEST_F(LinesTest, TheProgramCarriesTheSoundResource) {
	HRSRC sound = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(3), L"WAVE");
	ASSERT_NE(sound, nullptr) << "no WAVE resource 3";
	EXPECT_GT(SizeofResource(GetModuleHandleW(nullptr), sound), 44u) << "not even a header of a wave file";
}

// ---- Lines that arrive together ----

struct Arrival {
	const wchar_t *buffer;
	const wchar_t *text;
	// Whole days before the run's common time, used to make date changes between lines.
	int days_ago;
	bool leak = false, unimportant = false, highlight = false;
};

// Everything a user can tell about the lines once they are in.
struct Outcome {
	std::wstring text;
	// Starts at the first character after the filler, so index 0 here is not the first character
	// of `text`.
	std::vector<Look> looks;  // one per character
	int position = 0;
	bool at_bottom = false;
	uint32_t chan_new = 0, chan_unimportant = 0, query_new = 0;
	bool chan_marked = false, other_marked = false, query_marked = false;
	size_t beeps = 0;
	HICON icon = nullptr;
	std::wstring status;
};

// Sends the same lines twice, once one by one and once inside an EventBatch, and records both
// results for comparison.
class BatchTest : public LinesTest {
protected:
	// Each run gets fresh windows and buffers by tearing down and setting up within the test. It
	// ends set up, so the test library's own TearDown still has its counterpart.
	Outcome run(View view, const std::vector<Arrival> &arrivals, bool together) {
		TearDown();
		SetUp();
		// Every run from the same moment, so that both show the same times.
		if (!start) start = when;
		// SetUp has just put the current time here; the first run's time replaces it.
		when = start;
		// SetUp filled the buffer with lines of its own moment, so they are dropped and made again
		// from the shared time.
		chan().lines.clear();
		show_long_buffer(chan(), when);
		chan().hide_unimportant = true;
		arrange(view);
		// Length of the text before the arrivals; the looks are compared from here on.
		const size_t filler = view_text(g.buffer_view).size();
		{
			// The batch exists only when `together` is set, and the enclosing block ends it before
			// anything is read. Reading inside the block would look at the view while the batch is
			// still open.
			std::optional<EventBatch> batch;
			if (together) batch.emplace();
			for (const Arrival &a : arrivals) {
				// A day is 86 400 000 ms, so days_ago 3 goes back 259 200 000. The cast keeps the
				// product in 64 bits; as an int it would overflow from 25 days on.
				auto event = make_event(a.buffer, a.text, when - uint64_t(a.days_ago) * 86400000);
				event->leak_to_active = a.leak;
				event->is_unimportant = a.unimportant;
				event->is_highlight = a.highlight;
				relay_process_buffer_line(*buffer_by_name(a.buffer), *event);
			}
		}
		pump();
		Outcome out;
		out.text = view_text(g.buffer_view);
		out.position = scroll_position();
		out.at_bottom = buffer_at_bottom();
		out.status = window_get_text(g.status_label);
		// The filler looks the same either way; what came after it is what differs if anything does.
		for (size_t i = filler; i < out.text.size(); i++) out.looks.push_back(look_of(format_at(g.buffer_view, LONG(i))));
		out.chan_new = chan().new_messages;
		out.chan_unimportant = chan().new_unimportant_messages;
		out.query_new = mirror.buffers[2].new_messages;
		out.chan_marked = chan().highlighted;
		out.other_marked = mirror.buffers[1].highlighted;
		out.query_marked = mirror.buffers[2].highlighted;
		out.beeps = sounds.play_flags.size();
		out.icon = window_icon(ICON_SMALL);
		return out;
	}

	// Zero until the first run sets it. It survives the repeated SetUp because the fixture object
	// stays the same.
	uint64_t start = 0;
};

TEST_F(BatchTest, LinesArrivingTogetherShowWhatTheyShowOneByOne) {
	struct Case {
		const char *name;
		std::vector<Arrival> arrivals;
	};
	const Case cases[] = {
		{"plain lines", {{L"chan", L"one", 0}, {L"chan", L"two", 0}, {L"chan", L"three", 0}}},
		{"date changes", {{L"chan", L"old", 3}, {L"chan", L"older day", 3}, {L"chan", L"yesterday", 1},
			{L"chan", L"today", 0}}},
		{"leaked and hidden lines", {{L"other", L"leaked", 0, true}, {L"chan", L"quiet", 0, false, true},
			{L"chan", L"loud", 0}, {L"other", L"quiet leak", 0, true, true}, {L"other", L"stays there", 0}}},
		{"a hidden line first", {{L"chan", L"quiet", 0, false, true}, {L"chan", L"loud", 1}}},
		{"highlights", {{L"chan", L"you there", 0, false, false, true}, {L"other", L"and there", 0, false, false, true},
			{L"query", L"private", 0}, {L"chan", L"after", 0}}},
		{"a long burst", {}},
	};
	std::vector<Arrival> burst;
	static const wchar_t *texts[] = {L"burst a", L"burst b", L"burst c"};
	for (int i = 0; i < 120; i++) burst.push_back({L"chan", texts[i % 3], i < 60 ? 1 : 0, i % 40 == 7, i % 9 == 4, i == 100});

	for (const Case &c : cases) {
		// An empty list in the table stands for the burst built above.
		const std::vector<Arrival> &arrivals = c.arrivals.empty() ? burst : c.arrivals;
		for (View view : {View::following, View::scrolled_up, View::minimized}) {
			SCOPED_TRACE(std::string(c.name) + (view == View::following ? ", following" : view == View::scrolled_up ? ", scrolled up" : ", minimized"));
			const Outcome alone = run(view, arrivals, false);
			// Beeps are the one result that may differ. The "highlights" lines call for three one
			// by one, two highlights and a private line, and for one when batched.
			const size_t beeps_alone = alone.beeps;
			const Outcome together = run(view, arrivals, true);
			// Stops at a difference in text, since the looks and positions compared below would
			// then belong to different characters.
			ASSERT_EQ(together.text, alone.text);
			EXPECT_EQ(together.looks, alone.looks);
			EXPECT_EQ(together.position, alone.position);
			EXPECT_EQ(together.at_bottom, alone.at_bottom);
			EXPECT_EQ(together.status, alone.status);
			EXPECT_EQ(together.chan_new, alone.chan_new);
			EXPECT_EQ(together.chan_unimportant, alone.chan_unimportant);
			EXPECT_EQ(together.query_new, alone.query_new);
			EXPECT_EQ(together.chan_marked, alone.chan_marked);
			EXPECT_EQ(together.other_marked, alone.other_marked);
			EXPECT_EQ(together.query_marked, alone.query_marked);
			EXPECT_EQ(together.icon, alone.icon);
			// One sound for the batch, however many lines called for one.
			EXPECT_EQ(together.beeps, beeps_alone ? 1u : 0u);
		}
	}
}

}  // namespace
