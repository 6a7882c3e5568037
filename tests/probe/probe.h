// Finding and driving the windows of another process (Lumo under test) through the window manager's
// cross-process messages only: nothing here shares memory or code with the program it drives.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace probe {

// A program started by start(); the handle is closed by the destructor.
class Process {
public:
	Process() = default;
	Process(const Process &) = delete;
	Process &operator=(const Process &) = delete;
	~Process();

	// Starts `exe` with `arguments` appended to its quoted path as the command line; `environment`
	// holds NAME=VALUE entries added to (or replacing those of) this process's environment.
	bool start(const std::wstring &exe, const std::wstring &arguments,
		const std::vector<std::wstring> &environment = {});
	DWORD id() const { return pid_; }
	HANDLE handle() const { return handle_; }
	bool running() const;
	// The exit code once the process has ended within `timeout_ms`; false if it is still running.
	bool wait_exit(DWORD timeout_ms, DWORD &code) const;
	// Ends the program if it still runs and waits for it to be gone.
	void kill() const;

private:
	HANDLE handle_ = nullptr;
	DWORD pid_ = 0;
};

// A visible top-level window of process `pid` (0: any process) with this class and title (null: any),
// waited for up to `timeout_ms`; null if none appeared.
HWND find_window(DWORD pid, const wchar_t *window_class, const wchar_t *title, DWORD timeout_ms);
// All visible top-level windows of process `pid`.
std::vector<HWND> windows_of(DWORD pid);

// A message box (a dialog that is not `except`) of process `pid`, waited for up to `timeout_ms`.
HWND find_message_box(DWORD pid, DWORD timeout_ms, HWND except = nullptr);
// The message text of a message box: its one static control that is not an icon.
std::wstring message_box_text(HWND box);

std::wstring class_of(HWND hwnd);
// WM_GETTEXT, which the system carries across processes (GetWindowText does not, for controls).
std::wstring text_of(HWND hwnd);
bool set_text(HWND hwnd, const std::wstring &text);
HWND child(HWND parent, int id);
// Presses the dialog's button `id` as a click would, without waiting for what it does.
bool press(HWND dialog, int id);
// Asks the window to close, as its close box does.
bool close(HWND hwnd);
// Posts a system command (SC_MINIMIZE, SC_RESTORE, ...), as the window's frame buttons do.
bool system_command(HWND hwnd, WPARAM command);
// Puts `window` in the foreground (so that input reaches its thread) and waits up to 5 s until it is there.
bool bring_to_front(HWND window);
// Real key presses through the system's input queue (SendInput), delivered to the foreground window's
// focus. One event at a time with a pause, as hands would, so that the receiving thread sees every
// change of the key state in order; extended keys (arrows, Page Up, End, ...) are flagged as such.
INPUT key_input(WORD vk, bool up);
void send_inputs(std::vector<INPUT> inputs);
// The key `vk` pressed while `modifiers` (VK_CONTROL, VK_SHIFT, VK_MENU) are held down around it.
void press_key(WORD vk, std::initializer_list<WORD> modifiers = {});
// Keys named as a user writes them, modifiers first: "alt+h", "alt+shift+h", "ctrl+end", "f3",
// "pageup". False, with nothing pressed, for a name it does not know.
bool press_named_keys(const std::wstring &keys);

// UTF-16 text to UTF-8 for printing.
std::string utf8(const std::wstring &text);

}  // namespace probe
