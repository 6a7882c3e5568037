/*
 * Test fixtures that put the main window and the mirror into a known state, then read back what
 * the code under test queued for the relay. InputFixture fills `mirror` and the buffer list
 * together, swaps the sound function for a counter, and turns the drained command queue into lines
 * through `describe`. KeyboardFixture adds real key input: it needs the main window in front,
 * builds INPUT arrays, and pumps messages after each SendInput so that the effects have happened
 * when the call returns.
 */
#include "tests/ui/input/input_support.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "client/lines.h"
#include "ui/alerts/alerts.h"
#include "connection/connection.h"
#include "ui/input/find_bar.h"

std::wstring describe(const Relay::CommandData &command) {
	std::wostringstream out;
	if (auto *activate = dynamic_cast<const Relay::CommandData_BufferActivate *>(&command))
		out << L"activate " << activate->buffer_name;
	else if (auto *input = dynamic_cast<const Relay::CommandData_BufferInput *>(&command))
		out << L"input " << input->buffer_name << L": " << input->text;
	else if (auto *toggle = dynamic_cast<const Relay::CommandData_BufferToggleUnimportant *>(&command))
		out << L"unimportant " << toggle->buffer_name;
	else if (auto *complete = dynamic_cast<const Relay::CommandData_BufferComplete *>(&command))
		out << L"complete " << complete->buffer_name << L": " << complete->text << L" @" << complete->position;
	else if (auto *log = dynamic_cast<const Relay::CommandData_BufferLog *>(&command))
		out << L"log " << log->buffer_name;
	else if (dynamic_cast<const Relay::CommandData_Active *>(&command))
		out << L"active";
	else
		out << L"command " << static_cast<int>(command.command);
	return out.str();
}

int InputFixture::beeps = 0;

void InputFixture::SetUp() {
	AppFixture::SetUp();
	beeps = 0;
	saved_play_sound = beep_play_sound;
	// A lambda without captures converts to the plain function pointer needed here. It can capture
	// no `this`, which is why `beeps` is static and has to be zeroed for each test.
	beep_play_sound = [](LPCWSTR, HMODULE, DWORD) -> BOOL {
		beeps++;
		return TRUE;
	};
}

void InputFixture::TearDown() {
	beep_play_sound = saved_play_sound;
	AppFixture::TearDown();
}

void InputFixture::reset_mirror() {
	mirror.buffers.clear();
	// List items and mirror buffers correspond by position, so both are emptied together.
	SendMessageW(g.buffer_list, LB_RESETCONTENT, 0, 0);
	mirror.buffer_current.clear();
	mirror.buffer_last.clear();
	relay_link.write_buffer.clear();
	// Callbacks left from an earlier case would otherwise be completed with "No response" by a
	// later answer.
	relay_link.command_callbacks.clear();
	beeps = 0;
	set_field(L"", 0);
	ShowWindow(g.log_view, SW_HIDE);
	ShowWindow(g.buffer_view, SW_SHOW);
	SetWindowTextW(g.log_view, L"");
}

Buffer &InputFixture::add_buffer(const std::wstring &name) {
	Buffer buffer;
	buffer.name = name;
	mirror.buffers.push_back(std::move(buffer));
	SendMessageW(g.buffer_list, LB_ADDSTRING, 0, 0);
	return mirror.buffers.back();
}

void InputFixture::add_buffers(const std::vector<std::wstring> &names, const std::wstring &current) {
	for (const auto &name : names)
		add_buffer(name);
	mirror.buffer_current = current;
}

Buffer &InputFixture::buffer(const std::wstring &name) {
	Buffer *found = buffer_by_name(name);
	if (!found)
		throw std::runtime_error("no such buffer");
	return *found;
}

std::vector<std::wstring> InputFixture::sent() {
	std::vector<std::wstring> lines;
	for (const SentCommand &command : sent_commands())
		lines.push_back(describe(*command.data));
	return lines;
}

void InputFixture::acknowledge(const std::vector<SentCommand> &commands) {
	Relay::ResponseData_Active success;
	for (const SentCommand &command : commands)
		relay_process_callbacks(command.seq, L"", &success);
}

INPUT keyboard_key(WORD vk, bool up) {
	INPUT input = {};
	input.type = INPUT_KEYBOARD;
	input.ki.wVk = vk;
	input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
	input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
	// Without the extended flag these two codes stand for the numeric keypad's keys.
	if (vk == VK_PRIOR || vk == VK_NEXT)
		input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
	return input;
}

void KeyboardFixture::SetUp() {
	InputFixture::SetUp();
	SetForegroundWindow(g.main_window);
	pump(50);
	ASSERT_EQ(GetForegroundWindow(), g.main_window);
}

void KeyboardFixture::focus(HWND child) {
	SetFocus(child);
	pump(20);
	ASSERT_EQ(GetFocus(), child);
}

void KeyboardFixture::press(std::vector<WORD> modifiers, WORD vk) {
	std::vector<INPUT> inputs;
	for (WORD modifier : modifiers)
		inputs.push_back(keyboard_key(modifier, false));
	inputs.push_back(keyboard_key(vk, false));
	inputs.push_back(keyboard_key(vk, true));
	// Modifiers are released in reverse: Ctrl+Shift+P goes Ctrl, Shift, P down, then P, Shift,
	// Ctrl up. None stays held for the next press.
	for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
		inputs.push_back(keyboard_key(*it, true));
	ASSERT_EQ(SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
	pump(60);
}

void KeyboardFixture::type(const std::wstring &text) {
	std::vector<INPUT> inputs;
	for (wchar_t c : text) {
		INPUT input = {};
		input.type = INPUT_KEYBOARD;
		// With KEYEVENTF_UNICODE the scan code carries the UTF-16 unit itself and `wVk` stays 0,
		// so the result does not depend on the keyboard layout.
		input.ki.wScan = c;
		input.ki.dwFlags = KEYEVENTF_UNICODE;
		inputs.push_back(input);
		input.ki.dwFlags |= KEYEVENTF_KEYUP;
		inputs.push_back(input);
	}
	ASSERT_EQ(SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
	pump(60);
	// Typed into the find bar, the match is shown once typing pauses.
	if (find_bar_shown())
		pump(find_bar_show_delay_ms + 60);
}
