// The connect dialog: it only hands over what its two fields hold.
#include "ui/shell/globals.h"
#include "ui/shell/connect_dialog.h"

#include "res/resource.h"
#include "ui/shell/window_text.h"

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
