// The history scroll bar: a SCROLLBAR control in step with the reader's place, in units of shown lines.
#include "ui/view/history_bar.h"

#include <algorithm>

#include "ui/shell/globals.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"

namespace {

// The thumb's position as the bar last tracked it, while a drag goes on. The track position is
// documented for SB_THUMBTRACK only; the drag's release (SB_THUMBPOSITION) goes to the last of them.
bool tracking = false;
int tracked = 0;
bool refresh_pending = false;
constexpr UINT_PTR HISTORY_BAR_REFRESH_TIMER = 0x4842;

void CALLBACK refresh_now(HWND window, UINT, UINT_PTR id, DWORD) {
	KillTimer(window, id);
	refresh_pending = false;
	history_bar_refresh();
}

}  // namespace

bool thumb_change(const SCROLLBARINFO &before, const SCROLLBARINFO &after, RECT &changed) {
	// A bar that changed otherwise (its size, or its arrows or thumb shown or greyed) is drawn whole.
	if (!EqualRect(&before.rcScrollBar, &after.rcScrollBar) || before.dxyLineButton != after.dxyLineButton)
		return false;
	for (int part = 0; part < CCHILDREN_SCROLLBAR + 1; part++)
		if (before.rgstate[part] != after.rgstate[part]) return false;
	changed = {};
	if (before.xyThumbTop == after.xyThumbTop && before.xyThumbBottom == after.xyThumbBottom) return true;
	// Thumb offsets are from the bar's top, which is the control's client top.
	changed.right = after.rcScrollBar.right - after.rcScrollBar.left;
	changed.top = std::min(before.xyThumbTop, after.xyThumbTop);
	changed.bottom = std::max(before.xyThumbBottom, after.xyThumbBottom);
	return true;
}

HistoryBarSystem &history_bar_system() {
	static HistoryBarSystem system = {GetScrollInfo};
	return system;
}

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
	// While the thumb is dragged it stands where the hand puts it; the drag's end puts it right.
	if (!g.history_bar || tracking) return;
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
	if (history_bar_system().get_scroll_info(g.history_bar, SB_CTL, &now) && now.nMin == info.nMin &&
	    now.nMax == info.nMax && now.nPage == info.nPage && now.nPos == info.nPos)
		return;
	// Painted with the rest of the window: after a rebuild of the view, a paint of its own here waits
	// for the view's to reach the screen. Only where the thumb was and is now: over a long history a
	// step moves it by less than a pixel, and painting a whole bar costs a step as much as the view's
	// own paint.
	SCROLLBARINFO before = {};
	before.cbSize = sizeof before;
	const bool known = GetScrollBarInfo(g.history_bar, OBJID_CLIENT, &before) != FALSE;
	SetScrollInfo(g.history_bar, SB_CTL, &info, FALSE);
	SCROLLBARINFO after = {};
	after.cbSize = sizeof after;
	RECT changed = {};
	if (known && GetScrollBarInfo(g.history_bar, OBJID_CLIENT, &after) && thumb_change(before, after, changed)) {
		if (!IsRectEmpty(&changed)) InvalidateRect(g.history_bar, &changed, FALSE);
		return;
	}
	InvalidateRect(g.history_bar, nullptr, FALSE);
}

void history_bar_refresh_soon() {
	if (refresh_pending || !g.history_bar || !g.main_window) return;
	// A timer with its own procedure: it runs in any message loop, a drag's or a dialog's too.
	refresh_pending = SetTimer(g.main_window, HISTORY_BAR_REFRESH_TIMER, HISTORY_BAR_REFRESH_MS, refresh_now) != 0;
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
	case SB_THUMBTRACK: {
		SCROLLINFO info = {};
		info.cbSize = sizeof info;
		info.fMask = SIF_TRACKPOS;
		if (!history_bar_system().get_scroll_info(g.history_bar, SB_CTL, &info)) break;
		tracked = info.nTrackPos < 0 ? 0 : info.nTrackPos;
		tracking = true;
		buffer_show_history(size_t(tracked));
		break;
	}
	case SB_THUMBPOSITION: {
		// Without a drag before it (a press on the thumb, or a program's message), the bar's own position.
		SCROLLINFO info = {};
		info.cbSize = sizeof info;
		info.fMask = SIF_POS;
		if (!tracking && !history_bar_system().get_scroll_info(g.history_bar, SB_CTL, &info)) break;
		const int to = tracking ? tracked : info.nPos;
		tracking = false;
		buffer_show_history(size_t(to < 0 ? 0 : to));
		break;
	}
	case SB_TOP: buffer_show_history(0); break;
	case SB_BOTTOM: buffer_show_end(); break;
	case SB_ENDSCROLL: tracking = false; break;
	default: break;
	}
	history_bar_refresh();
}
