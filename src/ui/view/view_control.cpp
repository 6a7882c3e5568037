// The views' controls as the reader meets them: the buffer view made (and made again in its place for a
// rebuild), and the subclass procedures of the rich-text views and the log, which tell the reader's
// own moves (the wheel, keys, the scroll bar, clicks and drags) from the control's doing.
#include "ui/shell/globals.h"
#include "ui/view/view_control.h"

#include <commctrl.h>

#include <algorithm>

#include "client/lines.h"
#include "ui/access/accessible.h"
#include "ui/shell/theme.h"
#include "ui/view/buffer_view.h"
#include "ui/view/reader_place.h"
#include "ui/view/reader_steps.h"
#include "ui/view/status_line.h"
#include "ui/view/view_document.h"

namespace {

// Escape, as its key-down or its character. A multi-line control that is asked for its dialog code takes
// Escape as a request to close the dialog and posts WM_CLOSE to its parent, which is the main window;
// in the read-only views Escape means nothing, so it never reaches the control.
bool is_escape(UINT msg, WPARAM wparam) {
	return (msg == WM_KEYDOWN && wparam == VK_ESCAPE) || (msg == WM_CHAR && wparam == 0x1B);
}

// Whether lParam of WM_GETDLGCODE points to the key-down of Tab that is being asked about.
bool is_tab_keydown(LPARAM lparam) {
	auto message = reinterpret_cast<const MSG *>(lparam);
	return message && message->message == WM_KEYDOWN && message->wParam == VK_TAB;
}

}  // namespace

void buffer_view_set_up(HWND view) {
	SendMessageW(view, EM_EXLIMITTEXT, 0, RICHEDIT_TEXT_LIMIT);
	SendMessageW(view, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
	SendMessageW(view, EM_SETEVENTMASK, 0, ENM_LINK | ENM_SCROLL);
	SendMessageW(view, EM_SETUNDOLIMIT, 0, 0);
	theme_set_view_background(view);
	view_fit_text_rectangle(view);
	SetWindowSubclass(view, richedit_proc, 0, 0);
}

HWND buffer_view_replace() {
	HWND old = g.buffer_view;
	RECT place = {};
	GetWindowRect(old, &place);
	MapWindowPoints(nullptr, g.main_window, reinterpret_cast<POINT *>(&place), 2);
	const DWORD visible = DWORD(GetWindowLongW(old, GWL_STYLE)) & WS_VISIBLE;
	HWND view = CreateWindowExW(BUFFER_VIEW_EX_STYLE, MSFTEDIT_CLASS, L"", BUFFER_VIEW_STYLE | visible, place.left,
		place.top, place.right - place.left, place.bottom - place.top, g.main_window,
		reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(old))),
		reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(old, GWLP_HINSTANCE)), nullptr);
	if (!view)
		return nullptr;
	// Right behind the old view in z-order, which is the tab order: once the old one is gone the new
	// one holds its place, and until then the old one covers it.
	SetWindowPos(view, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
	// The font every child got at start-up (a rich-text control's WM_GETFONT does not give it back).
	SendMessageW(view, WM_SETFONT, WPARAM(g.font_normal), FALSE);
	view_use_half_point_size(view);
	buffer_view_set_up(view);
	g.buffer_view = view;
	access_serve(view);
	return old;
}

void buffer_view_retire(HWND old) {
	if (!old)
		return;
	if (GetFocus() == old)
		SetFocus(g.buffer_view);
	if (g.focus_saved == old)
		g.focus_saved = g.buffer_view;
	DestroyWindow(old);
}

namespace {

// Scrolling, a wheel turn or a key that moves the view up: at its top, older lines come in.
bool reaches_up(UINT msg, WPARAM wparam) {
	switch (msg) {
	case WM_VSCROLL:
	case EM_SCROLL:
		switch (LOWORD(wparam)) {
		case SB_LINEUP:
		case SB_PAGEUP:
		case SB_TOP:
		case SB_THUMBPOSITION:
		case SB_ENDSCROLL: return true;
		default: return false;
		}
	case WM_MOUSEWHEEL: return GET_WHEEL_DELTA_WPARAM(wparam) > 0;
	case WM_KEYDOWN: return wparam == VK_PRIOR || wparam == VK_UP || wparam == VK_HOME;
	default: return false;
	}
}

// The same for moving down, where a view cut short gets its newer lines.
bool reaches_down(UINT msg, WPARAM wparam) {
	switch (msg) {
	case WM_VSCROLL:
	case EM_SCROLL:
		switch (LOWORD(wparam)) {
		case SB_LINEDOWN:
		case SB_PAGEDOWN:
		case SB_THUMBPOSITION:
		case SB_ENDSCROLL: return true;
		default: return false;
		}
	case WM_MOUSEWHEEL: return GET_WHEEL_DELTA_WPARAM(wparam) < 0;
	case WM_KEYDOWN: return wparam == VK_NEXT || wparam == VK_DOWN || wparam == VK_END;
	default: return false;
	}
}

// The scroll bar's bottom and Ctrl+End go to the buffer's end. A view cut short is rebuilt for that,
// which replaces the control: not from within its own message, so it is posted.
bool goes_to_end(UINT msg, WPARAM wparam) {
	switch (msg) {
	case WM_VSCROLL: return LOWORD(wparam) == SB_BOTTOM;
	case WM_KEYDOWN: return wparam == VK_END && GetKeyState(VK_CONTROL) < 0;
	default: return false;
	}
}

// Whether a message to the view is the reader moving it: scrolling, the wheel, keys, and clicks and
// drags, which select and may scroll.
bool moves_the_reader(HWND hwnd, UINT msg, WPARAM wparam) {
	switch (msg) {
	case WM_VSCROLL:
	case EM_SCROLL:
	case EM_LINESCROLL:
	case WM_MOUSEWHEEL:
	case WM_KEYDOWN:
	case WM_LBUTTONDOWN:
	case WM_LBUTTONUP: return true;
	// The control's timer scrolls while a drag selects past its edge; at any other time it is not the
	// reader's doing.
	case WM_TIMER: return GetCapture() == hwnd;
	case WM_MOUSEMOVE: return (wparam & MK_LBUTTON) != 0;
	default: return false;
	}
}

// `stepped`: the reader's step put the place where the view stands now, and nothing need read it again.
void after_moving(UINT msg, WPARAM wparam, bool stepped = false) {
	if (!stepped) buffer_take_reader_place();
	recheck_highlighted();
	refresh_status();
	if (goes_to_end(msg, wparam)) {
		if (buffer_view_cut()) PostMessageW(g.main_window, WM_SHOW_VIEW_END, 0, 0);
		return;
	}
	// The end of a scroll counts at either edge; each edge checks that the view stands at it.
	if (reaches_up(msg, wparam)) buffer_bring_in_older_at_top();
	if (reaches_down(msg, wparam)) buffer_bring_in_newer_at_bottom();
}

// Wheel turns that queued up while the view was busy are one turn, not a scroll that goes on long
// after the hand stopped.
WPARAM merged_wheel(HWND hwnd, WPARAM wparam) {
	int delta = GET_WHEEL_DELTA_WPARAM(wparam);
	MSG next = {};
	while (delta > -30000 && delta < 30000 && PeekMessageW(&next, hwnd, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
		delta += GET_WHEEL_DELTA_WPARAM(next.wParam);
	return MAKEWPARAM(GET_KEYSTATE_WPARAM(wparam), WORD(short(delta)));
}

// The rows a line or page message asks for (up when negative), or 0 for any other.
LONG asked_rows(WPARAM wparam) {
	switch (LOWORD(wparam)) {
	case SB_LINEUP: return -1;
	case SB_LINEDOWN: return 1;
	case SB_PAGEUP: return -reader_page_rows();
	case SB_PAGEDOWN: return reader_page_rows();
	default: return 0;
	}
}

// Page Up or Page Down alone in the view: a page, with the caret where it stood on the screen, over the
// text that is there now. With Shift (a selection made longer) the control has the key.
bool is_page_key(WPARAM wparam) {
	return (wparam == VK_PRIOR || wparam == VK_NEXT) && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0;
}

void page_with_caret(bool down) {
	CHARRANGE caret = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
	POINTL point = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), caret.cpMax);
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
	point.x = std::max<LONG>(text.left, std::min<LONG>(point.x, text.right - 1));
	point.y = std::max<LONG>(text.top, std::min<LONG>(point.y, text.bottom - 1));
	const LONG page = reader_page_rows();
	reader_step_rows(down ? page : -page);
	const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point)));
	buffer_select(at, at, false);
}

}  // namespace

LRESULT CALLBACK richedit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
	switch (msg) {
	case WM_GETDLGCODE: {
		// Tab leaves the read-only views, so that dialog navigation moves on.
		LRESULT code = DefSubclassProc(hwnd, msg, wparam, lparam) & ~LRESULT(DLGC_WANTTAB);
		if (is_tab_keydown(lparam))
			code &= ~LRESULT(DLGC_WANTALLKEYS);
		return code;
	}
	case WM_CHAR:
	case WM_KEYDOWN:
		if (is_escape(msg, wparam))
			return 0;
		break;
	case WM_NCDESTROY:
		RemoveWindowSubclass(hwnd, richedit_proc, id);
		break;
	case WM_VSCROLL:
		if (hwnd != g.buffer_view) {
			LRESULT result = DefSubclassProc(hwnd, msg, wparam, lparam);
			recheck_highlighted();
			refresh_status();
			return result;
		}
		break;
	}
	if (hwnd != g.buffer_view || buffer_view_changing() || !moves_the_reader(hwnd, msg, wparam))
		return DefSubclassProc(hwnd, msg, wparam, lparam);
	// The reader's steps are the view's rows, counted here: the control's own differ from control to
	// control (some scroll by the font's height, whatever the rows) and stop at the edge of what it holds.
	switch (msg) {
	case WM_MOUSEWHEEL:
		wparam = merged_wheel(hwnd, wparam);
		// With Ctrl or Shift the wheel is the control's (zoom, or nothing).
		if (GET_KEYSTATE_WPARAM(wparam) & (MK_CONTROL | MK_SHIFT)) break;
		reader_step_rows(reader_wheel_rows(GET_WHEEL_DELTA_WPARAM(wparam)));
		after_moving(msg, wparam, true);
		return 0;
	case WM_VSCROLL:
	case EM_SCROLL: {
		const LONG rows = asked_rows(wparam);
		if (rows == 0) break;
		const LONG moved = reader_step_rows(rows);
		after_moving(msg, wparam, true);
		// EM_SCROLL answers with the rows moved in its low word.
		return msg == EM_SCROLL ? MAKELRESULT(WORD(SHORT(moved)), TRUE) : 0;
	}
	case WM_KEYDOWN:
		if (!is_page_key(wparam)) break;
		page_with_caret(wparam == VK_NEXT);
		after_moving(msg, wparam, true);
		return 0;
	default: break;
	}
	LRESULT result = DefSubclassProc(hwnd, msg, wparam, lparam);
	after_moving(msg, wparam);
	return result;
}

LRESULT CALLBACK log_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
	switch (msg) {
	case WM_GETDLGCODE: {
		// Entering the log with Tab must not select all of it.
		LRESULT code = DefSubclassProc(hwnd, msg, wparam, lparam) & ~LRESULT(DLGC_WANTTAB | DLGC_HASSETSEL);
		if (is_tab_keydown(lparam))
			code &= ~LRESULT(DLGC_WANTALLKEYS);
		return code;
	}
	case WM_KEYDOWN:
	case WM_CHAR:
		if (is_escape(msg, wparam))
			return 0;
		break;
	case WM_NCDESTROY:
		RemoveWindowSubclass(hwnd, log_proc, id);
		break;
	}
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
