// The main loop's work: the message queue, and what its wait found signalled.
#include "ui/shell/globals.h"
#include "ui/shell/main_loop.h"

#include <new>

#include "client/lines.h"
#include "ui/input/find_bar.h"
#include "ui/view/buffer_view.h"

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
