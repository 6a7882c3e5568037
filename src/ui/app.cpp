// Small pieces of the application shell used throughout the program: the error box, reading a
// window's text, emptying the message queue, and the connect dialog.
#include "ui/app.h"

#include "client/state.h"
#include "res/resource.h"

void show_error_message(const wchar_t *text) {
	// No caption of our own: the system's default one.
	MessageBoxW(g.main_window, text, nullptr, MB_ICONERROR);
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
		// Accelerators first, whichever child has the focus; then Tab and friends between the children.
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
		g.host = window_get_text(GetDlgItem(dialog, IDC_CONNECT_HOST));
		g.port = window_get_text(GetDlgItem(dialog, IDC_CONNECT_PORT));
		EndDialog(dialog, command);
		return TRUE;
	}
	}
	return FALSE;
}
