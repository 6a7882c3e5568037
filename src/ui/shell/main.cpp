// The entry point: start-up, then the one loop over window messages, the date-change timer,
// the write event and the socket.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <clocale>
#include <string>

#include "ui/shell/globals.h"
#include "connection/address.h"
#include "res/resource.h"
#include "ui/shell/com_apartment.h"
#include "ui/shell/connect_dialog.h"
#include "ui/shell/error_box.h"
#include "ui/shell/main_loop.h"
#include "ui/shell/system_library.h"
#include "ui/view/buffer_view.h"
#include "ui/alerts/notification.h"
#include "ui/shell/window.h"

namespace {

void show_last_error() { show_error_message(format_error_message(int(GetLastError())).c_str()); }

// Host and port from two or more arguments, otherwise from the connect dialog. False: leave with 0.
bool get_host_and_port(HINSTANCE instance, const wchar_t *command_line) {
	int count = 0;
	LPWSTR *arguments = CommandLineToArgvW(command_line, &count);
	bool have = arguments && count > 1;
	if (have) {
		relay_socket.host = arguments[0];
		relay_socket.port = arguments[1];
	}
	if (!have)
		have = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_CONNECT), g.main_window, connect_proc, 0) == IDOK;
	LocalFree(arguments);
	return have;
}

// Whether the first argument asks what the arguments are.
bool asks_for_usage(const wchar_t *command_line) {
	int count = 0;
	LPWSTR *arguments = CommandLineToArgvW(command_line, &count);
	bool asks = false;
	if (arguments && count > 0)
		for (const wchar_t *ask : {L"/?", L"-h", L"--help", L"-?", L"/h", L"/help"})
			asks = asks || lstrcmpiW(arguments[0], ask) == 0;
	LocalFree(arguments);
	return asks;
}

const wchar_t USAGE[] =
	L"Usage: lumo.exe [HOST PORT]\n\n"
	L"Connects to the relay at HOST (a name or an address) and PORT (a number from 1 to 65535, or a "
	L"service name). Without both, the \"Connect to Relay\" dialog asks for them.\n\n"
	L"Any failure of the connection is shown once and ends Lumo with exit code 1; closing the window "
	L"ends it with exit code 0. The keys are listed in the README.";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int show) {
	setlocale(LC_ALL, "");

	// Before anything else, so that asking connects nowhere and opens no window.
	if (asks_for_usage(command_line)) {
		MessageBoxW(nullptr, USAGE, L"Lumo", MB_ICONINFORMATION | MB_OK);
		return 0;
	}

	// Left as wWinMain returns, after everything that used it: the window is gone by then.
	ComApartment com;

	WSADATA wsa = {};
	if (int result = WSAStartup(MAKEWORD(2, 2), &wsa)) {
		show_error_message(format_error_message(result).c_str());
		return 1;
	}

	INITCOMMONCONTROLSEX controls = {};
	controls.dwSize = sizeof controls;
	controls.dwICC = 0;
	InitCommonControlsEx(&controls);

	// Registers RICHEDIT50W; kept loaded for the life of the process. From the system folder only, so
	// that no file of that name beside the program is loaded in its place.
	if (!load_system_library(L"Msftedit.dll")) {
		show_last_error();
		return 1;
	}

	get_font();
	if (!window_create(instance, show))
		return 1;
	// However the program ends, its notification-area icon goes with it (closing the window removes
	// it already); otherwise the icon stays behind until the mouse passes over it.
	struct IconRemoval {
		~IconRemoval() { notification_remove(); }
	} icon_removal;

	HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_ACCELERATORS));
	if (!accelerators) {
		show_last_error();
		return 1;
	}

	if (!get_host_and_port(instance, command_line))
		return 0;
	// Refused before anything is sent: the resolver would turn a port past 65535 into another one.
	const std::wstring port_problem = relay_port_problem(relay_socket.port);
	if (!port_problem.empty()) {
		show_error_message(port_problem.c_str());
		return 1;
	}
	SetWindowTextW(g.prompt_label, L"Connecting...");

	ADDRINFOW hints = {};
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	if (int result = GetAddrInfoW(relay_socket.host.c_str(), relay_socket.port.c_str(), &hints, &relay_socket.addresses)) {
		show_error_message(relay_failure_text(format_error_message(result), relay_socket.host, relay_socket.port, L"").c_str());
		return 1;
	}

	std::wstring error;
	relay_socket.address_next = relay_socket.addresses;
	if (!relay_connect_step(error)) {
		show_error_message(error.c_str());
		return 1;
	}

	g.date_change_timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
	if (g.date_change_timer)
		relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	if (!g.date_change_timer || !relay_socket.write_event) {
		show_last_error();
		return 1;
	}

	const DWORD wake_mask = main_loop_wake_mask();
	while (true) {
		if (!process_messages(accelerators)) {
			FreeAddrInfoW(relay_socket.addresses);
			WSACleanup();
			CloseHandle(g.date_change_timer);
			CloseHandle(relay_socket.write_event);
			return 0;
		}

		// The order is the priority when several are signalled at once.
		HANDLE handles[] = {g.date_change_timer, relay_socket.write_event, relay_socket.socket_event};
		DWORD count = relay_socket.socket_event ? 3 : 2;
		DWORD result = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, wake_mask);
		if (result == WAIT_FAILED) {
			show_last_error();
			return 1;
		}
		if (result >= WAIT_OBJECT_0 + count)
			continue;

		const bool served = main_loop_serve(result - WAIT_OBJECT_0, error);
		if (!served) {
			show_error_message(error.c_str());
			return 1;
		}
		// Error answers to the user's commands, shown now that the events at hand are processed.
		show_waiting_errors();
	}
}
