/*
 * Starts a program and drives it from outside: windows are found by polling the top-level windows,
 * texts and commands travel as window messages, and keys as real input. Text messages are sent
 * with a timeout, so a hung program delays the caller instead of blocking it, while commands are
 * posted and return before they are handled. Keys go to whatever window is in front, so
 * bring_to_front has to succeed before press_key or press_named_keys.
 */
#include "tests/probe/probe.h"

#include <cstring>
#include <cwctype>
#include <cwchar>
#include <map>

namespace probe {

namespace {

constexpr DWORD POLL_MS = 50;
constexpr UINT SEND_TIMEOUT_MS = 5000;
// Time for the receiving thread to take input out of its queue between two events.
constexpr DWORD INPUT_GAP_MS = 15;

// The conditions of one enumeration; a zero pid or a null class, title or except leaves that
// condition out.
struct Search {
	DWORD pid;
	const wchar_t *window_class;
	const wchar_t *title;
	HWND except;
	std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lparam) {
	auto &search = *reinterpret_cast<Search *>(lparam);
	DWORD pid = 0;
	GetWindowThreadProcessId(hwnd, &pid);
	if ((search.pid && pid != search.pid) || !IsWindowVisible(hwnd) || hwnd == search.except)
		return TRUE;
	if (search.window_class && class_of(hwnd) != search.window_class)
		return TRUE;
	// The title comes last because reading it sends messages to the window's owner, which may be
	// slow to answer; the checks above need no answer from it.
	if (search.title && text_of(hwnd) != search.title)
		return TRUE;
	search.found.push_back(hwnd);
	return TRUE;
}

std::vector<HWND> search(DWORD pid, const wchar_t *window_class, const wchar_t *title, HWND except) {
	Search s{pid, window_class, title, except, {}};
	EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
	return s.found;
}

struct Statics {
	std::vector<HWND> found;
};

BOOL CALLBACK collect_static(HWND hwnd, LPARAM lparam) {
	auto &statics = *reinterpret_cast<Statics *>(lparam);
	LONG style = GetWindowLongW(hwnd, GWL_STYLE);
	// A message box's icon is a Static too. The type is a number in the low style bits, not a
	// flag: SS_ICON is 3, so a plain bit test would also match SS_CENTER (1) and SS_RIGHT (2).
	if (_wcsicmp(class_of(hwnd).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON)
		statics.found.push_back(hwnd);
	return TRUE;
}

}  // namespace

Process::~Process() {
	if (handle_)
		CloseHandle(handle_);
}

bool Process::start(const std::wstring &exe, const std::wstring &arguments,
	const std::vector<std::wstring> &environment) {
	// Starting again only lets go of the earlier program's handle; that program keeps running.
	if (handle_)
		CloseHandle(handle_);
	handle_ = nullptr;
	pid_ = 0;

	// This process's environment with the given entries put in place of their names.
	std::wstring strings;
	if (!environment.empty()) {
		std::map<std::wstring, std::wstring> variables;
		wchar_t *block = GetEnvironmentStringsW();
		for (const wchar_t *entry = block; *entry; entry += wcslen(entry) + 1) {
			std::wstring text = entry;
			// The search for the equals sign skips the first character because Windows keeps
			// entries such as "=C:=C:\dir", whose name is "=C:".
			variables[text.substr(0, text.find(L'=', 1))] = text;
		}
		FreeEnvironmentStringsW(block);
		for (const std::wstring &entry : environment)
			variables[entry.substr(0, entry.find(L'=', 1))] = entry;
		for (const auto &variable : variables)
			strings += variable.second + L'\0';
		// A second null ends the block: A=1 and B=2 become "A=1\0B=2\0\0". Without given entries
		// `strings` stays empty and the child inherits this environment.
		strings += L'\0';
	}

	std::wstring command_line = L"\"" + exe + L"\"";
	if (!arguments.empty())
		command_line += L" " + arguments;
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION info = {};
	// Under a loaded Wine a start now and then fails outright while the previous program is still
	// being torn down; a few tries keep that from failing a case that has nothing to do with it.
	bool started = false;
	// The pause precedes each try but the first, so a start that keeps failing spends 2 s in
	// pauses.
	for (int attempt = 0; attempt < 5 && !started; attempt++) {
		if (attempt)
			Sleep(500);
		// CreateProcessW may write into the command line, so it gets the string's own buffer
		// rather than a constant.
		started = CreateProcessW(exe.c_str(), &command_line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
			strings.empty() ? nullptr : &strings[0], nullptr, &startup, &info) != 0;
	}
	if (!started)
		return false;
	CloseHandle(info.hThread);
	handle_ = info.hProcess;
	pid_ = info.dwProcessId;
	return true;
}

bool Process::running() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

bool Process::wait_exit(DWORD timeout_ms, DWORD &code) const {
	// `code` is left alone when nothing was started or the time runs out.
	if (!handle_ || WaitForSingleObject(handle_, timeout_ms) != WAIT_OBJECT_0)
		return false;
	return GetExitCodeProcess(handle_, &code) != 0;
}

void Process::kill() const {
	if (running()) {
		TerminateProcess(handle_, 99);
		// TerminateProcess returns before the process is gone, hence the wait.
		WaitForSingleObject(handle_, 10000);
	}
}

// Searches at least once, even with a timeout of 0. The unsigned difference stays right when the
// tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
HWND find_window(DWORD pid, const wchar_t *window_class, const wchar_t *title, DWORD timeout_ms) {
	DWORD start = GetTickCount();
	while (true) {
		std::vector<HWND> found = search(pid, window_class, title, nullptr);
		if (!found.empty())
			return found.front();
		if (GetTickCount() - start >= timeout_ms)
			return nullptr;
		Sleep(POLL_MS);
	}
}

std::vector<HWND> windows_of(DWORD pid) { return search(pid, nullptr, nullptr, nullptr); }

// Message boxes share their class with ordinary dialogs, so any visible dialog of the program
// matches; `except` passes over one already known.
HWND find_message_box(DWORD pid, DWORD timeout_ms, HWND except) {
	DWORD start = GetTickCount();
	while (true) {
		std::vector<HWND> found = search(pid, L"#32770", nullptr, except);
		if (!found.empty())
			return found.front();
		if (GetTickCount() - start >= timeout_ms)
			return nullptr;
		Sleep(POLL_MS);
	}
}

std::wstring message_box_text(HWND box) {
	Statics statics;
	EnumChildWindows(box, collect_static, reinterpret_cast<LPARAM>(&statics));
	std::wstring text;
	for (HWND hwnd : statics.found) {
		std::wstring t = text_of(hwnd);
		if (!t.empty()) {
			// A second non-empty label makes the text ambiguous, so a marker is returned instead
			// of picking one.
			if (!text.empty())
				return L"<several texts>";
			text = t;
		}
	}
	return text;
}

std::wstring class_of(HWND hwnd) {
	wchar_t name[256] = {};
	GetClassNameW(hwnd, name, 256);
	return name;
}

// Messages are used because GetWindowText does not read a control's text in another process. For
// "abc" the length is 3, the buffer holds 4 with the null, and the copied count of 3 trims it off.
// A timeout gives an empty string, just like an empty window.
std::wstring text_of(HWND hwnd) {
	DWORD_PTR length = 0;
	if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &length))
		return {};
	std::wstring text(size_t(length) + 1, L'\0');
	DWORD_PTR copied = 0;
	if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(&text[0]),
			SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &copied))
		return {};
	text.resize(size_t(copied));
	return text;
}

bool set_text(HWND hwnd, const std::wstring &text) {
	DWORD_PTR result = 0;
	return SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
			   SEND_TIMEOUT_MS, &result) &&
		result;
}

HWND child(HWND parent, int id) { return GetDlgItem(parent, id); }

bool press(HWND dialog, int id) {
	// What a click on the button tells its dialog; posted, so a modal loop it starts does not block us.
	HWND button = GetDlgItem(dialog, id);
	return button && PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// True means the message was queued, not that the window has closed.
bool close(HWND hwnd) { return PostMessageW(hwnd, WM_CLOSE, 0, 0); }

bool system_command(HWND hwnd, WPARAM command) { return PostMessageW(hwnd, WM_SYSCOMMAND, command, 0) != 0; }

bool bring_to_front(HWND window) {
	DWORD start = GetTickCount();
	// The system may refuse or delay a change of foreground window, so the request is repeated
	// until it shows, for about 5 s.
	while (GetForegroundWindow() != window) {
		if (GetTickCount() - start >= 5000)
			return false;
		SetForegroundWindow(window);
		Sleep(POLL_MS);
	}
	return true;
}

INPUT key_input(WORD vk, bool up) {
	INPUT input = {};
	input.type = INPUT_KEYBOARD;
	input.ki.wVk = vk;
	input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
	input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
	switch (vk) {
	case VK_PRIOR:
	case VK_NEXT:
	case VK_END:
	case VK_HOME:
	case VK_LEFT:
	case VK_UP:
	case VK_RIGHT:
	case VK_DOWN:
	case VK_INSERT:
	case VK_DELETE:
		// These keys share scan codes with the numeric keypad; the extended flag marks them as the
		// separate keys.
		input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
		break;
	default:
		break;
	}
	return input;
}

void send_inputs(std::vector<INPUT> inputs) {
	for (INPUT &input : inputs) {
		SendInput(1, &input, sizeof(INPUT));
		Sleep(INPUT_GAP_MS);
	}
}

// Modifiers enclose the key and are released in reverse: Ctrl and Shift with Home gives Ctrl down,
// Shift down, Home down, Home up, Shift up, Ctrl up.
void press_key(WORD vk, std::initializer_list<WORD> modifiers) {
	std::vector<INPUT> inputs;
	for (WORD m : modifiers)
		inputs.push_back(key_input(m, false));
	inputs.push_back(key_input(vk, false));
	inputs.push_back(key_input(vk, true));
	for (auto m = modifiers.end(); m != modifiers.begin();)
		inputs.push_back(key_input(*--m, true));
	send_inputs(inputs);
}

// Every name is resolved before any input is sent, so an unknown one presses nothing and leaves no
// modifier held down.
bool press_named_keys(const std::wstring &keys) {
	static const std::map<std::wstring, WORD> named = {{L"ctrl", VK_CONTROL}, {L"alt", VK_MENU},
		{L"shift", VK_SHIFT}, {L"end", VK_END}, {L"home", VK_HOME}, {L"pageup", VK_PRIOR}, {L"pagedown", VK_NEXT},
		{L"up", VK_UP}, {L"down", VK_DOWN}, {L"left", VK_LEFT}, {L"right", VK_RIGHT}, {L"tab", VK_TAB},
		{L"enter", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"f3", VK_F3}, {L"f5", VK_F5}, {L"f6", VK_F6}};
	std::vector<WORD> pressed;
	size_t from = 0;
	// Reaching the end still takes one more turn, so "alt+" yields an empty last name and is
	// refused, as is an empty string.
	while (from <= keys.size()) {
		size_t plus = keys.find(L'+', from);
		std::wstring name = keys.substr(from, plus == std::wstring::npos ? std::wstring::npos : plus - from);
		for (wchar_t &c : name)
			c = wchar_t(towlower(c));
		auto found = named.find(name);
		if (found != named.end()) {
			pressed.push_back(found->second);
		} else if (name.size() == 1 && iswalnum(name[0])) {
			// A letter or digit is its key, whatever the layout's Shift state would type.
			pressed.push_back(WORD(towupper(name[0])));
		} else {
			return false;
		}
		if (plus == std::wstring::npos)
			break;
		from = plus + 1;
	}
	std::vector<INPUT> inputs;
	for (WORD vk : pressed)
		inputs.push_back(key_input(vk, false));
	for (auto vk = pressed.rbegin(); vk != pressed.rend(); ++vk)
		inputs.push_back(key_input(*vk, true));
	send_inputs(inputs);
	return true;
}

std::string utf8(const std::wstring &text) {
	// The first call only measures. With an explicit length no null is counted, and empty text
	// gives size 0 and an empty result.
	int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
	std::string out(size_t(size > 0 ? size : 0), '\0');
	if (size > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
	return out;
}

}  // namespace probe
