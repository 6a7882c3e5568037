// Real keyboard and mouse input through the main loop's message processing: the accelerator table
// of the resources, the dialog manager's Tab handling, the input field's and the find bar's own keys.
// Keys go in through SendInput, so the system makes the messages a keyboard would (WM_SYSKEYDOWN and
// WM_SYSCHAR under Alt, the key state of each modifier).
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "tests/fixture/stored_lines.h"
#include "tests/ui/input/input_support.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"

namespace {

using Commands = std::vector<std::wstring>;

class Keys : public KeyboardFixture {
protected:
	void click(HWND window, POINT client, DWORD down, DWORD up) {
		ClientToScreen(window, &client);
		INPUT inputs[3] = {};
		for (INPUT &input : inputs)
			input.type = INPUT_MOUSE;
		inputs[0].mi.dx = client.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
		inputs[0].mi.dy = client.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
		inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
		inputs[1].mi.dwFlags = down;
		inputs[2].mi.dwFlags = up;
		ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
		pump(100);
	}
};

// Where the focus is when a key is pressed. The find field is there only while the bar is open.
// The log view is there only while the log is shown, in the buffer view's place.
enum Place : unsigned { INPUT_FIELD = 1, LIST = 2, VIEW = 4, TOPIC = 8, FIND_FIELD = 16, LOG = 32 };
constexpr unsigned ANY_CHILD = INPUT_FIELD | LIST | VIEW | TOPIC | FIND_FIELD;

const wchar_t *place_name(HWND window) {
	if (window == g.input_field) return L"input field";
	if (window == g.buffer_list) return L"list";
	if (window == g.buffer_view) return L"view";
	if (window == g.topic_view) return L"topic";
	if (window == g.find_field) return L"find field";
	if (window == g.log_view) return L"log";
	return L"elsewhere";
}

HWND place_window(Place place) {
	switch (place) {
	case INPUT_FIELD: return g.input_field;
	case LIST: return g.buffer_list;
	case VIEW: return g.buffer_view;
	case TOPIC: return g.topic_view;
	case LOG: return g.log_view;
	default: return g.find_field;
	}
}

struct KeyRow {
	const char *name;
	std::vector<WORD> modifiers;
	WORD vk;
	unsigned where;  // Place bits: the row is pressed from each of them
	Commands effects;
};

// Buffers X, Y, Z with Y current, X the last one, X and Z unread; Y's history "one", "two", walked
// back to "two" from "new"; in the find field, "needle" found in the newest of Y's three matching
// lines. The effects are the commands queued, then whatever of the focus, the input field, the find
// bar and its count changed.
const KeyRow KEY_ROWS[] = {
	{"Ctrl+P", {VK_CONTROL}, 'P', ANY_CHILD, {L"activate X"}},
	{"Ctrl+N", {VK_CONTROL}, 'N', ANY_CHILD, {L"activate Z"}},
	{"F5", {}, VK_F5, ANY_CHILD, {L"activate X"}},
	{"F6", {}, VK_F6, ANY_CHILD, {L"activate Z"}},
	{"Ctrl+Page Up", {VK_CONTROL}, VK_PRIOR, ANY_CHILD, {L"activate X"}},
	{"Ctrl+Page Down", {VK_CONTROL}, VK_NEXT, ANY_CHILD, {L"activate Z"}},
	{"Ctrl+Tab", {VK_CONTROL}, VK_TAB, ANY_CHILD, {L"activate X"}},
	{"Alt+a", {VK_MENU}, 'A', ANY_CHILD, {L"activate Z"}},
	{"Alt+Shift+a", {VK_MENU, VK_SHIFT}, 'A', ANY_CHILD, {L"activate X"}},
	{"Alt+Shift+h", {VK_MENU, VK_SHIFT}, 'H', ANY_CHILD, {L"unimportant Y"}},
	{"Alt+h", {VK_MENU}, 'H', ANY_CHILD, {L"log Y"}},
	{"Ctrl+Alt+h is none of them", {VK_CONTROL, VK_MENU}, 'H', INPUT_FIELD, {}},
	{"Ctrl+Shift+P is not Ctrl+P: a control character typed", {VK_CONTROL, VK_SHIFT}, 'P', INPUT_FIELD, {L"active"}},
	{"Alt+p", {VK_MENU}, 'P', INPUT_FIELD, {L"field one"}},
	{"Alt+n", {VK_MENU}, 'N', INPUT_FIELD, {L"field new"}},
	{"Alt+Shift+p is not Alt+p", {VK_MENU, VK_SHIFT}, 'P', INPUT_FIELD, {}},
	{"Up", {}, VK_UP, INPUT_FIELD, {L"field one"}},
	{"Down", {}, VK_DOWN, INPUT_FIELD, {L"field new"}},
	{"Enter", {}, VK_RETURN, INPUT_FIELD, {L"active", L"input Y: two", L"field "}},
	{"Tab", {}, VK_TAB, INPUT_FIELD, {L"active", L"complete Y: two @3"}},
	{"Shift+Tab", {VK_SHIFT}, VK_TAB, INPUT_FIELD, {L"focus view"}},
	{"Tab from the list", {}, VK_TAB, LIST, {L"focus view"}},
	{"Tab from the view", {}, VK_TAB, VIEW, {L"focus input field"}},
	{"F3 opens the bar", {}, VK_F3, INPUT_FIELD | VIEW, {L"focus find field", L"find open", L"count 3 of 3"}},
	{"F3: older", {}, VK_F3, FIND_FIELD, {L"count 2 of 3"}},
	{"Shift+F3: newer, round to the oldest", {VK_SHIFT}, VK_F3, FIND_FIELD, {L"count 1 of 3"}},
	{"Enter: older", {}, VK_RETURN, FIND_FIELD, {L"count 2 of 3"}},
	{"Shift+Enter: newer", {VK_SHIFT}, VK_RETURN, FIND_FIELD, {L"count 1 of 3"}},
	{"Escape closes the bar", {}, VK_ESCAPE, FIND_FIELD, {L"focus input field", L"find closed"}},
	// Multi-line controls that take part in dialog navigation read Escape as "close the dialog", which
	// here would be the main window; the views keep it from them.
	{"Escape without the bar", {}, VK_ESCAPE, INPUT_FIELD | LIST | VIEW | TOPIC | LOG, {}},
};

TEST_F(Keys, EveryKeyAsTheKeyboardPressesIt) {
	const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
	for (const KeyRow &row : KEY_ROWS) {
		for (Place place : {INPUT_FIELD, LIST, VIEW, TOPIC, FIND_FIELD, LOG}) {
			if (!(row.where & place))
				continue;
			const std::wstring where = place_name(place_window(place));
			SCOPED_TRACE(std::string(row.name) + " from the " + std::string(where.begin(), where.end()));
			if (find_bar_shown())
				find_bar_close();
			reset_mirror();
			add_buffers({L"X", L"Y", L"Z"}, L"Y");
			mirror.buffer_last = L"X";
			buffer(L"X").new_messages = 1;
			buffer(L"Z").new_messages = 1;
			Buffer &y = buffer(L"Y");
			y.history = {L"one", L"two"};
			y.history_at = 1;
			y.input = L"new";
			for (int i = 0; i < 30; i++)
				y.lines.push_back(make_line(Relay::Rendition::BARE, now,
					{make_run(i % 10 == 5 ? L"a needle here" : L"line " + std::to_wstring(i))}));
			refresh_buffer(y);
			focus(g.input_field);
			set_field(L"two", 3);
			SetWindowTextW(g.find_field, L"needle");
			if (place == FIND_FIELD) {
				press({VK_CONTROL}, 'F');
				type(L"needle");
				ASSERT_EQ(window_get_text(g.find_count), L"3 of 3");
			}
			if (place == LOG) {
				SetWindowTextW(g.log_view, L"a line of the log");
				ShowWindow(g.buffer_view, SW_HIDE);
				ShowWindow(g.log_view, SW_SHOW);
			}
			focus(place_window(place));
			sent();

			const HWND focus_before = GetFocus();
			const std::wstring field_before = field_text(), count_before = window_get_text(g.find_count);
			const bool bar_before = find_bar_shown();
			press(row.modifiers, row.vk);
			pump(50);
			ASSERT_TRUE(IsWindow(g.main_window)) << "the key closed the main window";

			Commands effects = sent();
			// Answered: the next row counts from the current buffer again, not from a switch on its way.
			relay_link.command_callbacks.clear();
			if (GetFocus() != focus_before)
				effects.push_back(std::wstring(L"focus ") + place_name(GetFocus()));
			if (field_text() != field_before)
				effects.push_back(L"field " + field_text());
			if (find_bar_shown() != bar_before)
				effects.push_back(find_bar_shown() ? L"find open" : L"find closed");
			if (find_bar_shown() && (!bar_before || window_get_text(g.find_count) != count_before))
				effects.push_back(L"count " + window_get_text(g.find_count));
			EXPECT_EQ(effects, row.effects);
		}
	}
	EXPECT_EQ(beeps, 0);
}

TEST_F(Keys, CtrlTabBeforeASecondActivationDoesNothing) {
	add_buffers({L"X", L"Y"}, L"Y");
	focus(g.input_field);
	press({VK_CONTROL}, VK_TAB);
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(GetFocus(), g.input_field);
}

TEST_F(Keys, TabCompletesInTheFieldAndShiftTabMovesOn) {
	add_buffers({L"#lumo"}, L"#lumo");
	focus(g.input_field);
	type(L"ab");
	press({}, VK_TAB);
	std::vector<SentCommand> commands = sent_commands();
	ASSERT_EQ(commands.size(), 4u);
	EXPECT_EQ(describe(*commands[0].data), L"active");
	EXPECT_EQ(describe(*commands[1].data), L"active");
	EXPECT_EQ(describe(*commands[2].data), L"active") << "the tab is a character too";
	EXPECT_EQ(describe(*commands[3].data), L"complete #lumo: ab @2");
	EXPECT_EQ(GetFocus(), g.input_field) << "Tab stays in the field";
	EXPECT_EQ(field_text(), L"ab") << "no tab character was typed";

	uint32_t complete = commands.back().seq;
	commands.pop_back();
	acknowledge(commands);
	Relay::ResponseData_BufferComplete answer;
	answer.completions = {L"abc"};
	EXPECT_TRUE(error_boxes_during([&] { relay_process_callbacks(complete, L"", &answer); }).empty());
	EXPECT_EQ(field_text(), L"abc ");

	press({VK_SHIFT}, VK_TAB);
	EXPECT_EQ(GetFocus(), g.buffer_view) << "Shift+Tab goes to the previous child";
	EXPECT_TRUE(sent().empty());
}

TEST_F(Keys, TabFromAViewMovesTheFocusToTheField) {
	add_buffers({L"#lumo"}, L"#lumo");
	focus(g.buffer_view);
	press({}, VK_TAB);
	EXPECT_EQ(GetFocus(), g.input_field) << "the hidden log view is skipped";
	EXPECT_TRUE(sent().empty());
}

TEST_F(Keys, EnterSubmitsWhatWasTyped) {
	add_buffers({L"#lumo"}, L"#lumo");
	focus(g.input_field);
	type(L"hi");
	press({}, VK_RETURN);
	EXPECT_EQ(sent(), (Commands{L"active", L"active", L"active", L"input #lumo: hi"}));
	EXPECT_EQ(field_text(), L"");
	EXPECT_EQ(buffer(L"#lumo").history, std::vector<std::wstring>{L"hi"});
	EXPECT_TRUE(IsWindow(g.main_window)) << "Enter is not the dialog's default button";
}

TEST_F(Keys, ArrowsAndAltLettersWalkTheHistory) {
	add_buffers({L"#lumo"}, L"#lumo");
	buffer(L"#lumo").history = {L"one", L"two"};
	buffer(L"#lumo").history_at = 2;
	focus(g.input_field);
	type(L"new");
	sent();

	press({}, VK_UP);
	EXPECT_EQ(field_text(), L"two");
	press({VK_MENU}, 'P');
	EXPECT_EQ(field_text(), L"one");
	press({}, VK_DOWN);
	EXPECT_EQ(field_text(), L"two");
	press({VK_MENU}, 'N');
	EXPECT_EQ(field_text(), L"new");
	EXPECT_EQ(GetFocus(), g.input_field);
	EXPECT_TRUE(sent().empty());
}

TEST_F(Keys, MouseOnTheBufferList) {
	add_buffers({L"X", L"Y", L"Z"}, L"Y");
	focus(g.input_field);
	RECT item = {};
	SendMessageW(g.buffer_list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
	POINT on_z = {20, (item.top + item.bottom) / 2};
	POINT below = {20, item.bottom + 5};

	click(g.buffer_list, on_z, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
	EXPECT_EQ(sent(), Commands{L"input Y: /buffer close Z"});
	click(g.buffer_list, below, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
	EXPECT_TRUE(sent().empty());

	click(g.buffer_list, on_z, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
	EXPECT_EQ(sent(), Commands{L"activate Z"});
	EXPECT_EQ(mirror.buffer_current, L"Y") << "the relay's answer switches, not the click";
}

}  // namespace
