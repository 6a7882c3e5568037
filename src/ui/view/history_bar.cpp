// The history scroll bar: a SCROLLBAR control in step with the reader's place, in units of shown lines.
#include "ui/view/history_bar.h"

#include <algorithm>

#include "ui/shell/globals.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"

HWND history_bar_create(HINSTANCE instance, int id) {
	return CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 10, 40, g.main_window,
		reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

int history_bar_width() {
	if (dpi_functions().get_system_metrics_for_dpi)
		return dpi_functions().get_system_metrics_for_dpi(SM_CXVSCROLL, g.dpi);
	return MulDiv(GetSystemMetrics(SM_CXVSCROLL), int(g.dpi), int(dpi_of_system()));
}

void history_bar_refresh() {
	if (!g.history_bar) return;
	const HistorySpan span = buffer_history_span();
	SCROLLINFO info = {};
	info.cbSize = sizeof info;
	info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
	info.nMin = 0;
	// A scroll bar's positions are ints; a history beyond that is far beyond what is ever stored.
	info.nMax = span.total > 0 ? int(std::min<size_t>(span.total - 1, 0x7FFFFFFE)) : 0;
	info.nPage = UINT(std::min<size_t>(span.page, 0x7FFFFFFE));
	info.nPos = int(std::min<size_t>(span.top, 0x7FFFFFFE));
	SCROLLINFO now = {};
	now.cbSize = sizeof now;
	now.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
	// Drawn only when it changes: this runs on every step of the reader.
	if (GetScrollInfo(g.history_bar, SB_CTL, &now) && now.nMin == info.nMin && now.nMax == info.nMax &&
	    now.nPage == info.nPage && now.nPos == info.nPos)
		return;
	// Painted with the rest of the window: after a rebuild of the view, a paint of its own here waits
	// for the view's to reach the screen.
	SetScrollInfo(g.history_bar, SB_CTL, &info, FALSE);
	InvalidateRect(g.history_bar, nullptr, FALSE);
}

void process_history_bar_scroll(WPARAM wparam) {
	switch (LOWORD(wparam)) {
	case SB_LINEUP:
	case SB_LINEDOWN:
	case SB_PAGEUP:
	case SB_PAGEDOWN:
		// As the view's own bar would: the view scrolls, and brings lines in at its edges.
		SendMessageW(g.buffer_view, WM_VSCROLL, LOWORD(wparam), 0);
		break;
	case SB_THUMBTRACK:
	case SB_THUMBPOSITION: {
		SCROLLINFO info = {};
		info.cbSize = sizeof info;
		info.fMask = SIF_TRACKPOS;
		GetScrollInfo(g.history_bar, SB_CTL, &info);
		buffer_show_history(size_t(info.nTrackPos < 0 ? 0 : info.nTrackPos));
		break;
	}
	case SB_TOP: buffer_show_history(0); break;
	case SB_BOTTOM: buffer_show_end(); break;
	default: break;
	}
	history_bar_refresh();
}
