// Small pieces of the application shell used throughout the program: the error box, reading a
// window's text, emptying the message queue, and the connect dialog.
#include "ui/shell/globals.h"
#include "ui/shell/app.h"

#include <new>
#include <utility>
#include <vector>

#include "client/lines.h"
#include "res/resource.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"
#include "ui/shell/reports.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

HMODULE load_system_library(const wchar_t *name, bool search_flag_known) {
	if (search_flag_known)
		return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
	const UINT size = GetSystemDirectoryW(nullptr, 0);
	if (size == 0)
		return nullptr;
	std::wstring path(size, L'\0');
	const UINT length = GetSystemDirectoryW(&path[0], size);
	if (length == 0 || length >= size)
		return nullptr;
	path.resize(length);
	path += L'\\';
	path += name;
	// What the DLL itself loads is looked for beside it first, in the system folder.
	return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE load_system_library(const wchar_t *name) {
	// The loader that knows the flag is the one that has AddDllDirectory.
	HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
	const bool known = kernel32 && GetProcAddress(kernel32, "AddDllDirectory");
	return load_system_library(name, known);
}

DWORD main_loop_wake_mask(DWORD major_version, DWORD minor_version) {
	const bool windows8 = major_version > 6 || (major_version == 6 && minor_version >= 2);
	return windows8 ? 0x1CFF : 0x04FF;
}

DWORD main_loop_wake_mask() {
	// Asking whether the system is at least 6.2 gets a true answer even where the version itself is
	// reported lower to programs that do not declare the newer systems.
	OSVERSIONINFOEXW wanted = {};
	wanted.dwOSVersionInfoSize = sizeof wanted;
	wanted.dwMajorVersion = 6;
	wanted.dwMinorVersion = 2;
	DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
	condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
	const bool windows8 = VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
	return windows8 ? main_loop_wake_mask(6, 2) : main_loop_wake_mask(6, 1);
}

std::wstring out_of_memory_text() { return format_error_message(ERROR_NOT_ENOUGH_MEMORY); }

bool (*main_loop_socket_events)(std::wstring &error) = relay_process_socket_events;

static void serve_date_change() {
	bool at_bottom = buffer_at_bottom();
	buffer_print_and_watch_trailing_date_changes();
	if (at_bottom)
		buffer_scroll_to_bottom();
}

bool main_loop_serve(DWORD signalled, std::wstring &error) {
	bool served = true;
	// Memory that runs out while the relay's data is handled ends the program like any failure of
	// the connection, with one box, instead of tearing the process down.
	try {
		switch (signalled) {
		case 0:
			serve_date_change();
			break;
		case 1:
			served = relay_try_write(error);
			break;
		default:
			served = main_loop_socket_events(error);
			break;
		}
	} catch (const std::bad_alloc &) {
		relay_out_of_memory = true;
	}
	if (relay_out_of_memory) {
		relay_out_of_memory = false;
		error = out_of_memory_text();
		return false;
	}
	return served;
}

namespace {
std::vector<std::wstring> waiting_errors;
}

void show_error_message(const wchar_t *text) {
	if (reports_in_batch()) {
		waiting_errors.push_back(text);
		return;
	}
	// No caption of our own: the system's default one.
	MessageBoxW(g.main_window, text, nullptr, MB_ICONERROR);
}

void show_waiting_errors() {
	std::vector<std::wstring> errors;
	errors.swap(waiting_errors);
	for (std::wstring &error : relay_take_failed_answers())
		errors.push_back(std::move(error));
	for (const std::wstring &error : errors)
		show_error_message(error.c_str());
}

std::wstring window_get_text(HWND hwnd) {
	int length = GetWindowTextLengthW(hwnd);
	if (length <= 0)
		return {};
	std::wstring text(size_t(length) + 1, L'\0');
	GetWindowTextW(hwnd, &text[0], length + 1);
	text.resize(size_t(length));
	return text;
}

bool process_messages(HACCEL accelerators) {
	MSG message = {};
	while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
		if (message.message == WM_QUIT)
			return false;
		// The find bar's keys, then the accelerators, whichever child has the focus; then Tab and
		// friends between the children.
		if (find_bar_translate(message))
			continue;
		if (TranslateAcceleratorW(g.main_window, accelerators, &message))
			continue;
		if (IsDialogMessageW(g.main_window, &message))
			continue;
		TranslateMessage(&message);
		DispatchMessageW(&message);
	}
	return true;
}

INT_PTR CALLBACK connect_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
	switch (msg) {
	case WM_INITDIALOG:
		return TRUE;
	case WM_COMMAND: {
		WORD command = LOWORD(wparam);
		if (command != IDOK && command != IDCANCEL)
			return FALSE;
		relay_socket.host = window_get_text(GetDlgItem(dialog, IDC_CONNECT_HOST));
		relay_socket.port = window_get_text(GetDlgItem(dialog, IDC_CONNECT_PORT));
		EndDialog(dialog, command);
		return TRUE;
	}
	}
	return FALSE;
}
