/*
 * Starts a program and then finds, reads and operates its windows from outside its process. Every
 * search for top-level windows goes through one filter, and the finders repeat it until something
 * matches or the time is up. Texts are read and set by messages with a time limit, so a hung
 * program costs a delay and an empty or false result, not a block. Button presses, closing and
 * system commands are only posted: true means queued, and the caller has to wait for the effect.
 */
#include "tests/probe/probe.h"

#include <cstring>
#include <cwchar>
#include <map>

namespace probe {

namespace {

constexpr DWORD POLL_MS = 50;
// The limit holds for each message. text_of sends two, so one read can take up to twice this, and
// a finder that compares titles can overrun its own timeout by as much.
constexpr UINT SEND_TIMEOUT_MS = 5000;

// The filter and the result of one enumeration. A pid of 0 and a null class, title or except each
// leave that condition out. The strings are borrowed and must outlive the search.
struct Search {
	DWORD pid;
	const wchar_t *window_class;
	const wchar_t *title;
	HWND except;
	std::vector<HWND> found;
};

// Returns TRUE even for a window that does not match, because FALSE would end the enumeration.
BOOL CALLBACK collect(HWND hwnd, LPARAM lparam) {
	auto &search = *reinterpret_cast<Search *>(lparam);
	DWORD pid = 0;
	GetWindowThreadProcessId(hwnd, &pid);
	if ((search.pid && pid != search.pid) || !IsWindowVisible(hwnd) || hwnd == search.except)
		return TRUE;
	if (search.window_class && class_of(hwnd) != search.window_class)
		return TRUE;
	// Compared last, since reading a title sends messages to the other process while the tests
	// above need none.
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

// EnumChildWindows also visits the children of children, so nested labels are collected too.
BOOL CALLBACK collect_static(HWND hwnd, LPARAM lparam) {
	auto &statics = *reinterpret_cast<Statics *>(lparam);
	// The type bits hold a number, not separate flags, so they are masked and compared whole:
	// SS_ICON is 3, which shares bits with SS_CENTER (1) and SS_RIGHT (2).
	LONG style = GetWindowLongW(hwnd, GWL_STYLE);
	if (_wcsicmp(class_of(hwnd).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON)
		statics.found.push_back(hwnd);
	return TRUE;
}

}  // namespace

// Closing the handle does not end the program; a caller that wants it gone calls kill first.
Process::~Process() {
	if (handle_)
		CloseHandle(handle_);
}

// A second start lets go of the previous program without stopping it. After a failure there is no
// handle and the pid is 0, so running and wait_exit return false.
bool Process::start(const std::wstring &exe, const std::wstring &arguments,
	const std::vector<std::wstring> &environment) {
	if (handle_)
		CloseHandle(handle_);
	handle_ = nullptr;
	pid_ = 0;

	// This process's environment with the given entries put in place of their names.
	std::wstring strings;
	// With no entries, strings stays empty and CreateProcessW gets null, which lets the program
	// inherit this environment unchanged.
	if (!environment.empty()) {
		std::map<std::wstring, std::wstring> variables;
		wchar_t *block = GetEnvironmentStringsW();
		for (const wchar_t *entry = block; *entry; entry += wcslen(entry) + 1) {
			std::wstring text = entry;
			// The search for '=' begins at index 1 because Windows keeps entries whose name itself
			// begins with '=': "=C:=C:\dir" gets the name "=C:", not an empty one.
			variables[text.substr(0, text.find(L'=', 1))] = text;
		}
		FreeEnvironmentStringsW(block);
		for (const std::wstring &entry : environment)
			variables[entry.substr(0, entry.find(L'=', 1))] = entry;
		// The block is a run of null-terminated strings with one more null at the end: "A=1",
		// null, "B=2", null, null. The map supplies them sorted by name.
		for (const auto &variable : variables)
			strings += variable.second + L'\0';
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
	// The pause comes only between tries, so a start that keeps failing gives up after four
	// pauses, 2 seconds in all.
	for (int attempt = 0; attempt < 5 && !started; attempt++) {
		if (attempt)
			Sleep(500);
		started = CreateProcessW(exe.c_str(), &command_line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
			strings.empty() ? nullptr : &strings[0], nullptr, &startup, &info) != 0;
	}
	if (!started)
		return false;
	CloseHandle(info.hThread);
	// While this handle is open the system does not give the pid to another process, so searches
	// by pid keep meaning this program even after it has ended.
	handle_ = info.hProcess;
	pid_ = info.dwProcessId;
	return true;
}

bool Process::running() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

bool Process::wait_exit(DWORD timeout_ms, DWORD &code) const {
	if (!handle_ || WaitForSingleObject(handle_, timeout_ms) != WAIT_OBJECT_0)
		return false;
	// Asked only after the wait has succeeded, because a running process would report STILL_ACTIVE
	// as its code. code is left alone when the wait fails.
	return GetExitCodeProcess(handle_, &code) != 0;
}

void Process::kill() const {
	if (running()) {
		TerminateProcess(handle_, 99);
		// TerminateProcess returns before the process is gone. The handle stays open, so wait_exit
		// can still read the code 99 afterwards.
		WaitForSingleObject(handle_, 10000);
	}
}

HWND find_window(DWORD pid, const wchar_t *window_class, const wchar_t *title, DWORD timeout_ms) {
	DWORD start = GetTickCount();
	while (true) {
		std::vector<HWND> found = search(pid, window_class, title, nullptr);
		if (!found.empty())
			return found.front();
		// Checked after a search, so a timeout of 0 still looks once. The unsigned difference
		// stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
		if (GetTickCount() - start >= timeout_ms)
			return nullptr;
		Sleep(POLL_MS);
	}
}

std::vector<HWND> windows_of(DWORD pid) { return search(pid, nullptr, nullptr, nullptr); }

// Takes any visible dialog of the process, whatever its title, so a caller with another dialog
// open passes that one as except.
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
			// Empty labels are skipped. A second text gives a marker in place of a guess, and a
			// box without any text gives an empty string.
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

std::wstring text_of(HWND hwnd) {
	DWORD_PTR length = 0;
	if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &length))
		return {};
	// WM_GETTEXT counts the terminating null in the size it is given but not in its result: "OK"
	// has length 2, needs room for 3 and reports 2. The resize below drops the spare character.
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

bool close(HWND hwnd) { return PostMessageW(hwnd, WM_CLOSE, 0, 0); }

bool system_command(HWND hwnd, WPARAM command) { return PostMessageW(hwnd, WM_SYSCOMMAND, command, 0) != 0; }

bool alt_character(HWND window, wchar_t character) {
	GUITHREADINFO info = {};
	info.cbSize = sizeof info;
	DWORD theirs = GetWindowThreadProcessId(window, nullptr);
	// The character goes to the control with the focus, not to the window itself, so a thread
	// without a focused window makes this fail.
	if (!GetGUIThreadInfo(theirs, &info) || !info.hwndFocus)
		return false;
	// Alt must be down in the receiving thread's key state while it translates the character, as it
	// is when a user types it; sharing that thread's input state lets us hold it there.
	DWORD own = GetCurrentThreadId();
	if (!AttachThreadInput(own, theirs, TRUE))
		return false;
	BYTE keys[256] = {};
	GetKeyboardState(keys);
	BYTE held[256];
	memcpy(held, keys, sizeof held);
	held[VK_MENU] = held[VK_LMENU] = 0x80;
	SetKeyboardState(held);
	// Repeat count 1, the letter's scan code, and bit 29: Alt was down when the key was pressed.
	WORD vk = LOBYTE(VkKeyScanW(character));
	LPARAM lparam = 1 | LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16 | LPARAM(1) << 29;
	bool posted = PostMessageW(info.hwndFocus, WM_SYSCHAR, WPARAM(character), lparam) != 0;
	// The message is only queued, so Alt stays down for a while to let the program take it. The
	// old state is put back before detaching, while both threads still share it.
	Sleep(300);
	SetKeyboardState(keys);
	AttachThreadInput(own, theirs, FALSE);
	return posted;
}

std::string utf8(const std::wstring &text) {
	// The first call only measures. The length is passed explicitly, so no terminating null is
	// counted, and an empty text gives size 0 and an empty result.
	int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
	std::string out(size_t(size > 0 ? size : 0), '\0');
	if (size > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
	return out;
}

}  // namespace probe
