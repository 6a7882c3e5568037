// Keyboard commands and the buffer list's mouse actions, called as the main window and the
// subclassed controls call them; what reaches the relay is read back from the write buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "res/resource.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/input/input_support.h"
#include "ui/input/input.h"
#include "ui/input/navigation.h"

namespace {

using Commands = std::vector<std::wstring>;

// One row: the mirror's state, the accelerator pressed in it, and the commands that must be
// queued. An empty `expected` means that the key does nothing.
struct AcceleratorCase {
	const char *name;
	std::vector<std::wstring> buffers;
	std::wstring current;
	std::wstring last;
	// One mark per buffer, in order: '.' nothing, 'u' unread ordinary lines, 'i' only unread
	// unimportant lines, 'h' highlighted.
	const char *marks;
	unsigned short command;
	Commands expected;
};

// Must stay above the table: objects at namespace scope in one file are initialised in order of
// definition, and the rows copy this one.
const std::vector<std::wstring> XYZ = {L"X", L"Y", L"Z"};

// A current buffer that is empty or not in the list counts as the first position. With X, Y, Z,
// "next" then gives Y, "previous" wraps round to Z, and the activity jump does not consider X. The
// last buffer is different: its name is sent without being looked up, so even the missing W is
// asked for. For activity, any highlight comes before unread lines, and direction only chooses
// among equals: in "h.hh" from W, forwards finds X and backwards finds V.
const AcceleratorCase ACCELERATOR_CASES[] = {
	{"previous from the middle", XYZ, L"Y", L"", "...", ID_PREVIOUS_BUFFER, {L"activate X"}},
	{"next from the middle", XYZ, L"Y", L"", "...", ID_NEXT_BUFFER, {L"activate Z"}},
	{"previous wraps from the first", XYZ, L"X", L"", "...", ID_PREVIOUS_BUFFER, {L"activate Z"}},
	{"next from the first", XYZ, L"X", L"", "...", ID_NEXT_BUFFER, {L"activate Y"}},
	{"previous from the last", XYZ, L"Z", L"", "...", ID_PREVIOUS_BUFFER, {L"activate Y"}},
	{"next wraps from the last", XYZ, L"Z", L"", "...", ID_NEXT_BUFFER, {L"activate X"}},
	{"previous with no current buffer", XYZ, L"", L"", "...", ID_PREVIOUS_BUFFER, {L"activate Z"}},
	{"next with no current buffer", XYZ, L"", L"", "...", ID_NEXT_BUFFER, {L"activate Y"}},
	{"previous after the current was removed", XYZ, L"W", L"", "...", ID_PREVIOUS_BUFFER, {L"activate Z"}},
	{"next after the current was removed", XYZ, L"W", L"", "...", ID_NEXT_BUFFER, {L"activate Y"}},
	{"previous of a single buffer", {L"X"}, L"X", L"", ".", ID_PREVIOUS_BUFFER, {L"activate X"}},
	{"next of a single buffer", {L"X"}, L"X", L"", ".", ID_NEXT_BUFFER, {L"activate X"}},
	{"next of a single buffer not current", {L"X"}, L"", L"", ".", ID_NEXT_BUFFER, {L"activate X"}},
	{"previous without buffers", {}, L"", L"", "", ID_PREVIOUS_BUFFER, {}},
	{"next without buffers", {}, L"", L"", "", ID_NEXT_BUFFER, {}},
	{"activity without buffers", {}, L"", L"", "", ID_GOTO_ACTIVITY, {}},
	{"activity backwards without buffers", {}, L"", L"", "", ID_GOTO_ACTIVITY_BACKWARDS, {}},
	{"last before a second activation", XYZ, L"Y", L"", "...", ID_SWITCH_LAST_BUFFER, {}},
	{"last buffer", XYZ, L"Y", L"Z", "...", ID_SWITCH_LAST_BUFFER, {L"activate Z"}},
	{"last buffer that is gone", XYZ, L"Y", L"W", "...", ID_SWITCH_LAST_BUFFER, {L"activate W"}},
	{"last buffer without buffers", {}, L"", L"W", "", ID_SWITCH_LAST_BUFFER, {L"activate W"}},
	{"highlight wins forwards", XYZ, L"Y", L"", "u.h", ID_GOTO_ACTIVITY, {L"activate Z"}},
	{"highlight wins backwards", XYZ, L"Y", L"", "u.h", ID_GOTO_ACTIVITY_BACKWARDS, {L"activate Z"}},
	{"unread forwards", XYZ, L"Y", L"", "u.u", ID_GOTO_ACTIVITY, {L"activate Z"}},
	{"unread backwards", XYZ, L"Y", L"", "u.u", ID_GOTO_ACTIVITY_BACKWARDS, {L"activate X"}},
	{"unread forwards wraps", XYZ, L"Z", L"", ".u.", ID_GOTO_ACTIVITY, {L"activate Y"}},
	{"unread backwards wraps", XYZ, L"X", L"", ".u.", ID_GOTO_ACTIVITY_BACKWARDS, {L"activate Y"}},
	{"highlights forwards in order", {L"V", L"W", L"X", L"Y"}, L"W", L"", "h.hh", ID_GOTO_ACTIVITY,
		{L"activate X"}},
	{"highlights backwards in order", {L"V", L"W", L"X", L"Y"}, L"W", L"", "h.hh",
		ID_GOTO_ACTIVITY_BACKWARDS, {L"activate V"}},
	{"unimportant only is skipped", XYZ, L"Y", L"", "i.i", ID_GOTO_ACTIVITY, {}},
	{"unimportant only is skipped backwards", XYZ, L"Y", L"", "i.i", ID_GOTO_ACTIVITY_BACKWARDS, {}},
	{"unimportant skipped for unread", XYZ, L"Y", L"", "i.u", ID_GOTO_ACTIVITY_BACKWARDS, {L"activate Z"}},
	{"the current buffer is no target", XYZ, L"Y", L"", ".h.", ID_GOTO_ACTIVITY, {}},
	{"without a current buffer the first is no target", XYZ, L"", L"", "h..", ID_GOTO_ACTIVITY, {}},
	{"without a current buffer the first is no target backwards", XYZ, L"", L"", "h..",
		ID_GOTO_ACTIVITY_BACKWARDS, {}},
	{"without a current buffer the others are", XYZ, L"", L"", "h.u", ID_GOTO_ACTIVITY, {L"activate Z"}},
	{"toggle unimportant", XYZ, L"Y", L"", "...", ID_TOGGLE_UNIMPORTANT, {L"unimportant Y"}},
	{"toggle unimportant without a current buffer", XYZ, L"W", L"", "...", ID_TOGGLE_UNIMPORTANT, {}},
	{"log", XYZ, L"Y", L"", "...", ID_TOGGLE_LOG, {L"log Y"}},
	{"log without a current buffer", XYZ, L"", L"", "...", ID_TOGGLE_LOG, {}},
	{"unknown command", XYZ, L"Y", L"X", "uhu", 99, {}},
};

class Navigation : public InputFixture {};

TEST_F(Navigation, AcceleratorsAskTheRelayForTheRightBuffer) {
	for (const AcceleratorCase &c : ACCELERATOR_CASES) {
		SCOPED_TRACE(c.name);
		reset_mirror();
		add_buffers(c.buffers, c.current);
		mirror.buffer_last = c.last;
		// `marks` is indexed by buffer, so each row needs at least as many marks as buffers.
		for (size_t i = 0; i < c.buffers.size(); i++) {
			Buffer &b = mirror.buffers[i];
			switch (c.marks[i]) {
			case 'u': b.new_messages = 2; break;
			// Only the unimportant count is raised and `new_messages` stays 0, which is what makes
			// the activity jump pass over the buffer.
			case 'i': b.new_unimportant_messages = 5; break;
			case 'h': b.highlighted = true; b.new_messages = 1; break;
			default: break;
			}
		}

		process_accelerator(c.command);
		EXPECT_EQ(sent(), c.expected);
		// The accelerator only queues a request. No answer is fed in this test, so the current
		// buffer has to be the one the row started with.
		EXPECT_EQ(mirror.buffer_current, c.current) << "only the relay's answer switches buffers";
	}
}

// What happens after the user asked to switch from X, before the next keyboard command.
enum Step {
	ASK_NEXT,        // Ctrl+N
	CLICK_Y,         // a click on Y in the buffer list
	// This is the relay's own event, separate from its answer to the command. The two can come
	// apart, so the table has rows with either one alone.
	RELAY_SWITCHES,  // the relay's activation of Y
	ANSWER,          // the relay's success for the oldest switch not yet answered
	REFUSE,          // its error for it
	ANSWER_LATER,    // an answer for a later command, which completes the switches with "No response"
	REMOVE_Y,
	RENAME_Y_TO_V,
};

// The steps are replayed from the start for each of the four commands, because a pressed command
// asks for a switch of its own and would move the starting point of the next.
struct QuickHandsCase {
	const char *name;
	std::vector<Step> steps;
	// The buffer asked for by the previous buffer, the next buffer, the last buffer and the activity
	// jump, each pressed on its own after the steps.
	const wchar_t *expected[4];
	// The error boxes raised while the steps run, in order; the final command is outside this
	// check.
	std::vector<std::wstring> boxes;
};

// W X Y Z, with X current, Z the last buffer and unread lines in Y and Z: from X the commands ask for
// W, Y, Z and Y; from Y (the first switch asked for) for X, Z, X and Z.
const QuickHandsCase QUICK_HANDS_CASES[] = {
	{"waiting for its answer", {ASK_NEXT}, {L"X", L"Z", L"X", L"Z"}, {}},
	{"asked by a click in the list", {CLICK_Y}, {L"X", L"Z", L"X", L"Z"}, {}},
	{"switched by the relay, its answer still to come", {ASK_NEXT, RELAY_SWITCHES}, {L"X", L"Z", L"X", L"Z"}, {}},
	{"switched and answered", {ASK_NEXT, RELAY_SWITCHES, ANSWER}, {L"X", L"Z", L"X", L"Z"}, {}},
	{"answered without a switch", {ASK_NEXT, ANSWER}, {L"W", L"Y", L"Z", L"Y"}, {}},
	{"refused", {ASK_NEXT, REFUSE}, {L"W", L"Y", L"Z", L"Y"}, {L"No such buffer"}},
	{"completed by a later answer", {ASK_NEXT, ANSWER_LATER}, {L"W", L"Y", L"Z", L"Y"}, {L"No response"}},
	{"its buffer removed meanwhile", {ASK_NEXT, REMOVE_Y}, {L"W", L"Z", L"Z", L"Z"}, {}},
	// The switch asked for is to that buffer, whatever it is called by the time the answer comes.
	{"its buffer renamed meanwhile", {ASK_NEXT, RENAME_Y_TO_V}, {L"X", L"Z", L"X", L"Z"}, {}},
	{"two waiting: the newer decides", {ASK_NEXT, ASK_NEXT}, {L"Y", L"W", L"Y", L"Y"}, {}},
	{"the first of two answered", {ASK_NEXT, ASK_NEXT, ANSWER}, {L"Y", L"W", L"Y", L"Y"}, {}},
	{"both of two answered", {ASK_NEXT, ASK_NEXT, ANSWER, ANSWER}, {L"W", L"Y", L"Z", L"Y"}, {}},
};

// A waiting switch counts as if it had already happened, and the newest one decides. Take two
// presses of "next" from X: they ask for Y, then Z. Counting from Z, "previous" gives Y, "next"
// wraps to W, the last buffer is Y, and the activity jump finds Y, as Z is now the starting point.
// Once both are answered and the relay has sent no activation, counting starts from X again and
// the four give W, Y, Z and Y.
TEST_F(Navigation, QuickCommandsCountFromASwitchStillWaitingForItsAnswer) {
	const unsigned short commands[4] = {ID_PREVIOUS_BUFFER, ID_NEXT_BUFFER, ID_SWITCH_LAST_BUFFER, ID_GOTO_ACTIVITY};
	for (const QuickHandsCase &c : QUICK_HANDS_CASES) {
		for (size_t k = 0; k < 4; k++) {
			SCOPED_TRACE(std::string(c.name) + ", command " + std::to_string(commands[k]));
			reset_mirror();
			add_buffers({L"W", L"X", L"Y", L"Z"}, L"X");
			mirror.buffer_last = L"Z";
			buffer(L"Y").new_messages = 2;
			buffer(L"Z").new_messages = 2;

			// Numbers of the switches asked for, oldest first; `answered` is the index of the next
			// one to answer. A row that answers more switches than it asked for makes `at` throw.
			std::vector<uint32_t> asked;
			size_t answered = 0;
			// Draining the queue here also keeps the steps' commands out of the final `sent()`,
			// which must find only the command under test.
			auto take_asked = [&] {
				for (const SentCommand &command : sent_commands())
					if (command.as<Relay::CommandData_BufferActivate>())
						asked.push_back(command.seq);
			};
			std::vector<std::wstring> boxes = error_boxes_during([&] {
				for (Step step : c.steps) {
					switch (step) {
					case ASK_NEXT:
						process_accelerator(ID_NEXT_BUFFER);
						take_asked();
						break;
					case CLICK_Y:
						// LB_SETCURSEL does not send LBN_SELCHANGE to the parent, so the handler
						// is called by hand. Index 2 is Y in W, X, Y, Z.
						SendMessageW(g.buffer_list, LB_SETCURSEL, 2, 0);
						process_bufferlist_notification(LBN_SELCHANGE);
						take_asked();
						break;
					case RELAY_SWITCHES:
						feed(make::activate(L"Y"));
						break;
					case ANSWER:
						feed(make::response(asked.at(answered++), std::make_unique<Relay::ResponseData_BufferActivate>()));
						break;
					case REFUSE:
						feed(make::error(asked.at(answered++), L"No such buffer"));
						break;
					case ANSWER_LATER:
						// Any newer command will do. Answering it while the switch is unanswered
						// completes the switch with "No response", and counting goes back to X.
						relay_send(std::make_unique<Relay::CommandData_Active>());
						sent_commands();
						feed(make::response(relay_link.command_seq, std::make_unique<Relay::ResponseData_Active>()));
						break;
					case REMOVE_Y:
						feed(make::remove(L"Y"));
						break;
					case RENAME_Y_TO_V:
						// The next command still counts from this buffer's position, so a waiting
						// switch has to follow the buffer and not the name Y it was sent with.
						feed(make::rename(L"Y", L"V"));
						break;
					}
				}
			});
			EXPECT_EQ(boxes, c.boxes);

			process_accelerator(commands[k]);
			// The whole queue is compared, so a second command, or one left over from the steps,
			// fails as well.
			EXPECT_EQ(sent(), Commands{std::wstring(L"activate ") + c.expected[k]});
		}
	}
}

TEST_F(Navigation, ListSelectionActivatesThatBuffer) {
	add_buffers(XYZ, L"X");
	struct {
		int selection;
		unsigned short code;
		Commands expected;
	} cases[] = {
		{2, LBN_SELCHANGE, {L"activate Z"}},
		{0, LBN_SELCHANGE, {L"activate X"}},
		{-1, LBN_SELCHANGE, {}},
		{1, LBN_DBLCLK, {}},
		{1, LBN_SETFOCUS, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("selection " + std::to_string(c.selection) + ", code " + std::to_string(c.code));
		// An index of -1 clears the selection. The handler must then queue nothing, even though
		// the notification code is the one it acts on.
		SendMessageW(g.buffer_list, LB_SETCURSEL, WPARAM(c.selection), 0);
		process_bufferlist_notification(c.code);
		EXPECT_EQ(sent(), c.expected);
	}
}

TEST_F(Navigation, MiddleClickClosesOnlyAQualifyingItem) {
	add_buffers(XYZ, L"Y");
	RECT item = {};
	SendMessageW(g.buffer_list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
	RECT client = {};
	GetClientRect(g.buffer_list, &client);
	// The "below the items" row clicks 3 pixels under the last item, which has to be inside the
	// list's client area to test anything.
	ASSERT_GT(client.bottom, item.bottom + 4) << "the list needs room below its items";

	struct {
		const char *name;
		WPARAM keys;
		int x, y;
		Commands expected;
	} cases[] = {
		{"on the last item", 0, 10, (item.top + item.bottom) / 2, {L"input Y: /buffer close Z"}},
		{"on the first item", 0, 10, 2, {L"input Y: /buffer close X"}},
		{"below the items", 0, 10, item.bottom + 3, {}},
		{"with Ctrl", MK_CONTROL, 10, (item.top + item.bottom) / 2, {}},
		{"with Shift", MK_SHIFT, 10, (item.top + item.bottom) / 2, {}},
		{"with the left button held", MK_LBUTTON, 10, (item.top + item.bottom) / 2, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Sent straight to the control, so the held keys come from `wParam` and not from the real
		// keyboard, and the coordinates are relative to the list, like the item rectangle.
		LRESULT result = SendMessageW(g.buffer_list, WM_MBUTTONUP, c.keys, MAKELPARAM(c.x, c.y));
		EXPECT_EQ(sent(), c.expected);
		// Only a click that was acted on has a fixed result; for the others the return value is
		// left open.
		if (!c.expected.empty()) {
			EXPECT_EQ(result, 0);
		}
	}
	EXPECT_EQ(mirror.buffers.size(), 3u) << "the relay removes buffers, not the click";
}

TEST_F(Navigation, MiddleClickWithoutACurrentBufferStillGoesToTheRelay) {
	add_buffers(XYZ, L"");
	RECT item = {};
	SendMessageW(g.buffer_list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
	SendMessageW(g.buffer_list, WM_MBUTTONUP, 0, MAKELPARAM(10, (item.top + item.bottom) / 2));
	// The command goes out with an empty buffer name in front, as there is no current buffer; the
	// item clicked is still the one to be closed.
	EXPECT_EQ(sent(), Commands{L"input : /buffer close Y"});
}

// One message as the dialog manager would offer it to the field, and whether the field should
// claim it.
struct WantsCase {
	const char *name;
	UINT message;
	WPARAM key;
	// Key messages do not carry Shift, so the test sets it in the thread's key state.
	bool shift;
	bool wanted;
};

// Both message and key matter: 'n' is claimed as WM_SYSCHAR but not as WM_CHAR, and 'N' under
// Alt+Shift is a different character from 'n'. Shift+Tab is left to the dialog manager, which
// moves the focus back with it.
const WantsCase WANTS_CASES[] = {
	{"Enter", WM_KEYDOWN, VK_RETURN, false, true},
	{"Shift+Enter", WM_KEYDOWN, VK_RETURN, true, true},
	{"Tab", WM_KEYDOWN, VK_TAB, false, true},
	{"Shift+Tab", WM_KEYDOWN, VK_TAB, true, false},
	{"Alt+n", WM_SYSCHAR, 'n', false, true},
	{"Alt+p", WM_SYSCHAR, 'p', false, true},
	{"Alt+N", WM_SYSCHAR, 'N', true, false},
	{"Alt+a", WM_SYSCHAR, 'a', false, false},
	{"character n", WM_CHAR, 'n', false, false},
	{"Enter released", WM_KEYUP, VK_RETURN, false, false},
	{"Escape", WM_KEYDOWN, VK_ESCAPE, false, false},
	{"key N", WM_KEYDOWN, 'N', false, false},
};

TEST_F(Navigation, TheFieldClaimsItsKeysFromTheDialogManager) {
	for (const WantsCase &c : WANTS_CASES) {
		SCOPED_TRACE(c.name);
		BYTE keys[256] = {}, saved[256] = {};
		GetKeyboardState(saved);
		memcpy(keys, saved, sizeof keys);
		// The high bit marks a key as down. The general and the left Shift entries are set
		// together so that they agree, and both are cleared for rows without Shift.
		keys[VK_SHIFT] = keys[VK_LSHIFT] = c.shift ? 0x80 : 0;
		SetKeyboardState(keys);

		MSG message = {};
		message.hwnd = g.input_field;
		message.message = c.message;
		message.wParam = c.key;
		EXPECT_EQ(input_wants(&message), c.wanted);
		// The dialog manager passes the pending message in `lParam`, and the reply is for that one
		// message. It must agree with `input_wants` on every row.
		LRESULT code = SendMessageW(g.input_field, WM_GETDLGCODE, c.key, reinterpret_cast<LPARAM>(&message));
		EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, c.wanted);
		EXPECT_TRUE(code & DLGC_HASSETSEL) << "the control's own code is kept";

		// The key state belongs to the thread and outlives the row; a Shift left down would change
		// later tests. The checks above are EXPECTs, so a failure still gets here.
		SetKeyboardState(saved);
	}
}

TEST_F(Navigation, EveryCharacterTellsTheRelayTheUserIsActive) {
	add_buffers({L"X"}, L"X");
	SetFocus(g.input_field);
	// The backspace deletes the "i", so four characters leave "h!" while each of them, the
	// backspace included, sends its own Active.
	for (wchar_t c : std::wstring(L"hi\b!"))
		SendMessageW(g.input_field, WM_CHAR, c, 1);
	EXPECT_EQ(sent(), Commands(4, L"active"));
	EXPECT_EQ(field_text(), L"h!") << "the characters still reach the control";

	// Tab completes and Enter submits, each after its own Active.
	SendMessageW(g.input_field, WM_CHAR, '\t', 1);
	EXPECT_EQ(sent(), (Commands{L"active", L"complete X: h! @2"}));
	SendMessageW(g.input_field, WM_CHAR, '\r', 1);
	EXPECT_EQ(sent(), (Commands{L"active", L"input X: h!"}));
	EXPECT_EQ(field_text(), L"");
}

TEST_F(Navigation, DeclinedTabAndEnterStillSendActive) {
	// No current buffer: Enter has nothing to submit to; a selection stops completion.
	add_buffers({L"X"}, L"");
	// The whole text is selected, so a tab that reached the control as an ordinary character would
	// replace "abc" and the last check would notice.
	set_field(L"abc", 0, 3);
	SendMessageW(g.input_field, WM_CHAR, '\t', 1);
	SendMessageW(g.input_field, WM_CHAR, '\r', 1);
	EXPECT_EQ(sent(), (Commands{L"active", L"active"}));
	EXPECT_EQ(field_text(), L"abc");
}

TEST_F(Navigation, UpAndDownFallThroughWithoutHistory) {
	add_buffers({L"X"}, L"X");
	set_field(L"hello", 5);
	SendMessageW(g.input_field, WM_KEYDOWN, VK_UP, 1);
	EXPECT_EQ(field_text(), L"hello");
	// Without history the key goes on to the edit control, where Up in a single line moves the
	// cursor one character left, from 5 to 4.
	EXPECT_EQ(field_selection(), std::make_pair(DWORD(4), DWORD(4))) << "the control moved the cursor";

	buffer(L"X").history = {L"older"};
	// A position equal to the history's size stands for the text still being written. Up keeps
	// "hello" aside and moves to entry 0; Down comes back to 1 and restores it with the cursor at
	// its end.
	buffer(L"X").history_at = 1;
	set_field(L"hello", 5);
	SendMessageW(g.input_field, WM_KEYDOWN, VK_UP, 1);
	EXPECT_EQ(field_text(), L"older");
	SendMessageW(g.input_field, WM_KEYDOWN, VK_DOWN, 1);
	EXPECT_EQ(field_text(), L"hello");
	EXPECT_EQ(field_selection(), std::make_pair(DWORD(5), DWORD(5)));
	SendMessageW(g.input_field, WM_KEYDOWN, VK_UP, 1);
	// Bit 29 of `lParam` says that Alt is held, and the low word is a repeat count of 1, as in a
	// real WM_SYSCHAR.
	SendMessageW(g.input_field, WM_SYSCHAR, 'n', 0x20000001);
	EXPECT_EQ(field_text(), L"hello") << "Alt+n walks forwards";
	SendMessageW(g.input_field, WM_SYSCHAR, 'p', 0x20000001);
	EXPECT_EQ(field_text(), L"older") << "Alt+p walks backwards";
	EXPECT_TRUE(sent().empty()) << "keys are no characters: no Active";
}

// Fills a multi-line control with numbered lines and shows its end.
void fill(HWND view, int lines) {
	std::wstring text;
	for (int i = 0; i < lines; i++)
		text += L"line " + std::to_wstring(i) + L"\r\n";
	// Replacing the text does not leave the view at its end, so it is scrolled there afterwards;
	// paging up needs lines above to move to.
	SetWindowTextW(view, text.c_str());
	SendMessageW(view, EM_SCROLL, SB_BOTTOM, 0);
	SendMessageW(view, WM_VSCROLL, SB_BOTTOM, 0);
}

// The zero-based number of the topmost visible line: smaller after scrolling up, larger after
// scrolling down.
LRESULT first_line(HWND view) { return SendMessageW(view, EM_GETFIRSTVISIBLELINE, 0, 0); }

TEST_F(Navigation, PageKeysScrollTheVisibleView) {
	add_buffers({L"X"}, L"X");
	fill(g.buffer_view, 200);
	fill(g.log_view, 200);
	LRESULT buffer_bottom = first_line(g.buffer_view);
	// Paging up can only be observed if enough lines lie above the visible part.
	ASSERT_GT(buffer_bottom, 20);

	set_field(L"typed", 2);
	// The key goes to the input field, which passes the scrolling on to whichever view is visible
	// and leaves its own cursor alone.
	SendMessageW(g.input_field, WM_KEYDOWN, VK_PRIOR, 1);
	LRESULT paged_up = first_line(g.buffer_view);
	EXPECT_LT(paged_up, buffer_bottom);
	EXPECT_EQ(field_selection(), std::make_pair(DWORD(2), DWORD(2))) << "the field keeps its cursor";
	SendMessageW(g.input_field, WM_KEYDOWN, VK_NEXT, 1);
	EXPECT_GT(first_line(g.buffer_view), paged_up);

	// With the log shown, the log scrolls and the buffer view stays.
	ShowWindow(g.buffer_view, SW_HIDE);
	ShowWindow(g.log_view, SW_SHOW);
	fill(g.log_view, 200);
	LRESULT log_bottom = first_line(g.log_view);
	// Measured after the buffer view is hidden, so that only the key press lies between the two
	// readings.
	LRESULT buffer_before = first_line(g.buffer_view);
	SendMessageW(g.input_field, WM_KEYDOWN, VK_PRIOR, 1);
	EXPECT_LT(first_line(g.log_view), log_bottom);
	EXPECT_EQ(first_line(g.buffer_view), buffer_before);
	EXPECT_TRUE(sent().empty());
}

}  // namespace
