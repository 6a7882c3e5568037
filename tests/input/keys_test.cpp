// Real keyboard and mouse input through the main loop's message processing: the accelerator table
// of the resources, the dialog manager's Tab handling and the input field's own keys.
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "tests/input/input_support.h"

namespace {

using Commands = std::vector<std::wstring>;

class Keys : public KeyboardFixture {
protected:
	// Alt+letter as Windows delivers it: the WM_SYSCHAR of the character, with Alt (and Shift for
	// a capital) held in the thread's key state, through the main loop.
	void alt_char(wchar_t c) {
		// GetKeyboardState fills a table of 256 keys, one byte each. The untouched copy in saved
		// is put back at the end, so the held Alt and Shift do not reach the next key of the test.
		BYTE saved[256] = {}, keys[256] = {};
		GetKeyboardState(saved);
		memcpy(keys, saved, sizeof keys);
		// The high bit of an entry means the key is down. Both the general code and the left-hand
		// one are set, as they are for a real left Alt.
		keys[VK_MENU] = keys[VK_LMENU] = 0x80;
		if (iswupper(c))
			keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
		SetKeyboardState(keys);
		// VkKeyScanW puts the shift state in its high byte, so the mask keeps only the virtual
		// key: on a US layout 'A' gives 0x0141, which becomes 0x41 and then scan code 0x1E.
		UINT scan = MapVirtualKeyW(VkKeyScanW(c) & 0xFF, MAPVK_VK_TO_VSC);
		// The parts of LPARAM are the repeat count 1, the scan code from bit 16 and bit 29 for Alt
		// held. Scan code 0x1E gives 0x201E0001.
		PostMessageW(GetFocus(), WM_SYSCHAR, c, LPARAM(1 | scan << 16 | 1u << 29));
		// PostMessageW only queues the message, so the changed key state has to last until the
		// pump has run; restored earlier, the character would be handled without Alt.
		pump(20);
		SetKeyboardState(saved);
	}

	// The queued commands, described, with none of them left waiting for an answer: the next key then
	// counts from the current buffer again, not from a switch still on its way.
	Commands sent_and_settled() {
		Commands lines = sent();
		// The callbacks are dropped, not run. With no answer from a relay, Y stays current, and
		// every row of the tables can start from the same state.
		g.command_callbacks.clear();
		return lines;
	}

	// Sends real mouse input at a point in the window's client coordinates. A failed assertion
	// here leaves only this function; the calling test goes on.
	void click(HWND window, POINT client, DWORD down, DWORD up) {
		ClientToScreen(window, &client);
		INPUT inputs[3] = {};
		for (INPUT &input : inputs)
			input.type = INPUT_MOUSE;
		// Absolute mouse positions run from 0 to 65535 over the screen, whatever its size.
		// Dividing by the size less one puts the last pixel at 65535; on a screen 1024 wide, x =
		// 512 becomes 32799.
		inputs[0].mi.dx = client.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
		inputs[0].mi.dy = client.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
		inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
		inputs[1].mi.dwFlags = down;
		inputs[2].mi.dwFlags = up;
		ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
		pump(100);
	}
};

struct KeyCase {
	const char *name;
	std::vector<WORD> modifiers;
	WORD vk;
	Commands expected;
};

// Buffers X, Y, Z with Y current, X before it as the last one, X and Z unread.
const KeyCase KEY_CASES[] = {
	{"Ctrl+P", {VK_CONTROL}, 'P', {L"activate X"}},
	{"Ctrl+N", {VK_CONTROL}, 'N', {L"activate Z"}},
	{"F5", {}, VK_F5, {L"activate X"}},
	{"F6", {}, VK_F6, {L"activate Z"}},
	{"Ctrl+Page Up", {VK_CONTROL}, VK_PRIOR, {L"activate X"}},
	{"Ctrl+Page Down", {VK_CONTROL}, VK_NEXT, {L"activate Z"}},
	{"Ctrl+Tab", {VK_CONTROL}, VK_TAB, {L"activate X"}},
};

// The case of the character matters: alt_char holds Shift for a capital, so 'a' and 'A' are two
// different commands.
struct CharCase {
	wchar_t c;
	Commands expected;
};

const CharCase CHAR_CASES[] = {
	{L'a', {L"activate Z"}},
	{L'A', {L"activate X"}},
	{L'H', {L"unimportant Y"}},
	{L'h', {L"log Y"}},
};

TEST_F(Keys, AcceleratorsWorkWhicheverChildHasTheFocus) {
	add_buffers({L"X", L"Y", L"Z"}, L"Y");
	// Set by hand, since add_buffers leaves no earlier buffer behind; without it Ctrl+Tab would
	// send nothing, as the next test shows.
	g.buffer_last = L"X";
	buffer(L"X").new_messages = 1;
	buffer(L"Z").new_messages = 1;

	for (HWND child : {g.input_field, g.buffer_list, g.buffer_view, g.topic_view}) {
		focus(child);
		for (const KeyCase &c : KEY_CASES) {
			SCOPED_TRACE(c.name);
			press(c.modifiers, c.vk);
			EXPECT_EQ(sent_and_settled(), c.expected);
			// Ctrl+Tab is among these keys, so this also shows that the dialog manager does not
			// take it for a move to another child.
			EXPECT_EQ(GetFocus(), child);
		}
		for (const CharCase &c : CHAR_CASES) {
			SCOPED_TRACE(std::string("Alt+") + char(c.c));
			alt_char(c.c);
			EXPECT_EQ(sent_and_settled(), c.expected);
		}
	}
	EXPECT_EQ(field_text(), L"") << "no accelerator leaked a character into the field";
}

TEST_F(Keys, CtrlTabBeforeASecondActivationDoesNothing) {
	add_buffers({L"X", L"Y"}, L"Y");
	focus(g.input_field);
	press({VK_CONTROL}, VK_TAB);
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(GetFocus(), g.input_field);
}

// Each typed character sends "active", and so does the Tab itself, which makes three before the
// completion request. The "@2" in that request is the cursor behind "ab".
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

	// The sequence number is read before the command is removed from the list. The three "active"
	// commands get plain acknowledgements, while the completion needs an answer that carries data.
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
	// One past the last entry, which is the place of the line still being typed. Up and Alt+P then
	// go 2, 1, 0, and Down and Alt+N come back to 2, where the draft "new" must reappear.
	buffer(L"#lumo").history_at = 2;
	focus(g.input_field);
	type(L"new");
	// Takes away the "active" commands from typing "new", so that the check at the end sees only
	// what the history keys send.
	sent();

	press({}, VK_UP);
	EXPECT_EQ(field_text(), L"two");
	alt_char(L'p');
	EXPECT_EQ(field_text(), L"one");
	press({}, VK_DOWN);
	EXPECT_EQ(field_text(), L"two");
	alt_char(L'n');
	EXPECT_EQ(field_text(), L"new");
	EXPECT_EQ(GetFocus(), g.input_field);
	EXPECT_TRUE(sent().empty());
}

TEST_F(Keys, MouseOnTheBufferList) {
	add_buffers({L"X", L"Y", L"Z"}, L"Y");
	focus(g.input_field);
	RECT item = {};
	// Item 2 is Z, the last one. The rectangle is in the list's client coordinates, which is what
	// click expects.
	SendMessageW(g.buffer_list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
	POINT on_z = {20, (item.top + item.bottom) / 2};
	POINT below = {20, item.bottom + 5};

	click(g.buffer_list, on_z, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
	EXPECT_EQ(sent(), Commands{L"input Y: /buffer close Z"});
	click(g.buffer_list, below, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
	// A middle click in the empty space under the last item must not close Z, the item nearest to
	// it.
	EXPECT_TRUE(sent().empty());

	click(g.buffer_list, on_z, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
	EXPECT_EQ(sent(), Commands{L"activate Z"});
	EXPECT_EQ(g.buffer_current, L"Y") << "the relay's answer switches, not the click";
}

}  // namespace
