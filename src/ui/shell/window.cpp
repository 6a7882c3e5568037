// The main window: fonts, the window class, the seven children and the find bar's two, their layout
// (both made for the window's DPI, and again when it changes), and the routing of the children's
// notifications to the parts of the program that handle them.
#include "ui/shell/window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <ctime>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "ui/shell/globals.h"
#include "client/lines.h"
#include "ui/access/accessible.h"
#include "ui/alerts/alerts.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/input/find_bar.h"
#include "ui/view/history_bar.h"
#include "ui/input/input.h"
#include "ui/input/navigation.h"
#include "ui/shell/message_filter.h"
#include "ui/alerts/notification.h"
#include "ui/view/reader_place.h"
#include "ui/view/view_control.h"
#include "ui/shell/reports.h"
#include "ui/view/buffer_list.h"
#include "ui/view/status_line.h"
#include "ui/view/topic.h"
#include "ui/alerts/taskbar_badge.h"
#include "ui/shell/theme.h"
#include "ui/view/view_document.h"

namespace {

// Children carry identifiers 4, 8, ... 28 in creation order; nothing looks them up by them.
constexpr int CHILD_ID_STEP = 4;

void shell_open(const std::wstring &link) {
	ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool ascii_iequal(const std::wstring &a, const wchar_t *b) {
	size_t i = 0;
	for (; i < a.size() && b[i]; i++) {
		wchar_t x = a[i], y = b[i];
		if (x >= L'A' && x <= L'Z')
			x = wchar_t(x - L'A' + L'a');
		if (x != y)
			return false;
	}
	return i == a.size() && !b[i];
}

HWND create_child(HINSTANCE instance, int &id, DWORD ex_style, const wchar_t *window_class, const wchar_t *text,
	DWORD style, int x, int y, int width, int height) {
	id += CHILD_ID_STEP;
	return CreateWindowExW(ex_style, window_class, text, style, x, y, width, height, g.main_window,
		reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// A size given in pixels at 96 DPI, at the main window's DPI.
int scaled(int pixels) { return dpi_scale(pixels, g.dpi); }

// The fonts for g.dpi: the message font at that DPI, or the stock font when it cannot be had.
void make_fonts() {
	g.font_normal = g.font_bold = nullptr;
	g.font_description = LOGFONTW{};
	LOGFONTW message = {};
	if (dpi_message_font(g.dpi, message)) {
		g.font_normal = CreateFontIndirectW(&message);
		g.font_description = message;
		LOGFONTW bold = message;
		bold.lfWeight = FW_BOLD;
		g.font_bold = CreateFontIndirectW(&bold);
	}
	if (!g.font_normal)
		g.font_normal = g.font_bold = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

	HDC dc = GetDC(nullptr);
	HGDIOBJ previous = SelectObject(dc, g.font_normal);
	TEXTMETRICW metric = {};
	GetTextMetricsW(dc, &metric);
	SelectObject(dc, previous);
	ReleaseDC(nullptr, dc);
	g.font_height = metric.tmHeight;
	status_font_changed(g.font_normal);
}

void delete_font(HFONT font) {
	if (font && font != GetStockObject(DEFAULT_GUI_FONT))
		DeleteObject(font);
}

// The two window icons at the size for g.dpi. The size of the system's metrics is what LoadIconW gives,
// as at start-up; other sizes are loaded once each and kept, like every icon, for the life of the process.
void load_icons(HINSTANCE instance) {
	int size = dpi_icon_size(g.dpi);
	if (size == GetSystemMetrics(SM_CXICON)) {
		g.icon_normal = LoadIconW(instance, MAKEINTRESOURCEW(1));
		g.icon_highlighted = LoadIconW(instance, MAKEINTRESOURCEW(2));
		return;
	}
	static std::map<int, std::pair<HICON, HICON>> loaded;
	auto found = loaded.find(size);
	if (found == loaded.end()) {
		auto load = [&](int number) {
			return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(number), IMAGE_ICON, size, size, 0));
		};
		found = loaded.emplace(size, std::make_pair(load(1), load(2))).first;
	}
	g.icon_normal = found->second.first;
	g.icon_highlighted = found->second.second;
}

// Fonts, the list's item height and the icons for a new DPI of the main window; the children get the
// new fonts, and the old fonts go once nothing uses them.
void use_dpi(UINT dpi) {
	HFONT old_normal = g.font_normal, old_bold = g.font_bold;
	g.dpi = dpi;
	make_fonts();
	if (g.input_field) {
		EnumChildWindows(g.main_window, set_font, reinterpret_cast<LPARAM>(g.font_normal));
		SendMessageW(g.prompt_label, WM_SETFONT, reinterpret_cast<WPARAM>(g.font_bold), TRUE);
		// A fixed owner-drawn list asks for its item height only once, when it is made.
		SendMessageW(g.buffer_list, LB_SETITEMHEIGHT, 0, MAKELPARAM(g.font_height, 0));
		refresh_status();
	}
	if (old_bold != old_normal)
		delete_font(old_bold);
	delete_font(old_normal);

	load_icons(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(g.main_window, GWLP_HINSTANCE)));
	SetClassLongPtrW(g.main_window, GCLP_HICON, reinterpret_cast<LONG_PTR>(g.icon_normal));
}

// The window moved to a monitor of another DPI, or that monitor's DPI changed: everything measured is
// made again, and the window takes the rectangle the system suggests for the new DPI.
void process_dpichanged(WPARAM wparam, const RECT *suggested) {
	use_dpi(HIWORD(wparam));
	refresh_icon();
	SetWindowPos(g.main_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
		suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
	// Also when the size stayed and no WM_SIZE came: the children's measures changed all the same.
	RECT client = {};
	if (GetClientRect(g.main_window, &client))
		process_resize(unsigned(client.right - client.left), unsigned(client.bottom - client.top));
	// A new font given to a rich-edit control replaces the formats of its whole text, so the topic and the
	// view are made again from the model.
	if (Buffer *buffer = current_buffer()) {
		refresh_topic(buffer->topic);
		refresh_buffer(*buffer);
	}
	// The rebuilt view starts at its end; an open find bar shows its match again.
	find_bar_follow();
}

void process_activate(WPARAM wparam) {
	if (LOWORD(wparam) == WA_INACTIVE)
		g.focus_saved = GetFocus();
	else if (g.focus_saved)
		SetFocus(g.focus_saved);
}

// New system colours, or maybe another theme: the surfaces take the theme's colours and the view is
// printed again in them, where the reader is; the topic too when the theme changed, since its automatic
// colour is the theme's then. A setting that leaves the theme as it was changes nothing.
void process_themechange(bool colours_changed) {
	const bool theme_changed = theme_decide();
	if (!theme_changed && !colours_changed)
		return;
	theme_apply();
	if (Buffer *buffer = current_buffer()) {
		if (theme_changed) {
			refresh_topic(buffer->topic);
			buffer_recolour(*buffer);
		} else {
			refresh_buffer(*buffer);
		}
	}
	find_bar_follow();
}

// Common controls hear of new system colours only from their top-level window; they take theirs
// first, and the theme's colours are set over them then.
void process_syscolorchange(WPARAM wparam, LPARAM lparam) {
	for (HWND child = GetWindow(g.main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
		SendMessageW(child, WM_SYSCOLORCHANGE, wparam, lparam);
	process_themechange(true);
}

HBRUSH process_ctlcolor(UINT msg, WPARAM wparam, LPARAM lparam) {
	auto dc = reinterpret_cast<HDC>(wparam);
	auto control = reinterpret_cast<HWND>(lparam);
	if (msg == WM_CTLCOLOREDIT)
		if (HBRUSH brush = find_bar_colour(control, dc))
			return brush;
	return theme_control_colour(msg, dc, control);
}

void process_timechange() {
	_tzset();
	if (Buffer *buffer = current_buffer())
		refresh_buffer(*buffer);
	find_bar_follow();
}

// Only a left click opens a link; the text comes from the network, so link_is_openable decides.
void process_link(const NMHDR *header) {
	auto link = reinterpret_cast<const ENLINK *>(header);
	if (link->msg != WM_LBUTTONUP || link->chrg.cpMax < link->chrg.cpMin)
		return;

	std::vector<wchar_t> text(size_t(link->chrg.cpMax - link->chrg.cpMin) + 1, 0);
	TEXTRANGEW range = {};
	range.chrg = link->chrg;
	range.lpstrText = text.data();
	SendMessageW(header->hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));

	std::wstring target(text.data());
	if (link_is_openable(target))
		window_open_link(target);
}

void process_command(WPARAM wparam, LPARAM lparam) {
	auto control = reinterpret_cast<HWND>(lparam);
	if (!control) {
		process_accelerator(LOWORD(wparam));
	} else if (control == g.buffer_list) {
		process_bufferlist_notification(HIWORD(wparam));
	} else if (control == g.find_field && HIWORD(wparam) == EN_CHANGE) {
		find_bar_changed();
	} else if (control == g.buffer_view && HIWORD(wparam) == EN_VSCROLL && !buffer_view_changing()) {
		recheck_highlighted();
		refresh_status();
	}
}

// Restoring the window shows the current buffer again; if its end is in view, its highlight is seen.
void process_restore() { recheck_highlighted(true); }

}  // namespace

void (*window_open_link)(const std::wstring &link) = shell_open;

bool link_is_openable(const std::wstring &link) {
	// No detected web or mail address holds these; a handler given one may read it as more than one
	// argument, or as an argument of its own.
	for (wchar_t c : link)
		if (c == L' ' || c == L'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
			return false;

	// The scheme is everything before the first colon; "C:\..." and "\\host\share" have none we accept.
	size_t colon = link.find(L':');
	if (colon == std::wstring::npos)
		return false;
	std::wstring scheme = link.substr(0, colon);
	for (const wchar_t *allowed : {L"http", L"https", L"ftp", L"mailto"})
		if (ascii_iequal(scheme, allowed))
			return true;
	return false;
}

void get_font() {
	// Before the main window exists its DPI is not known; the system's is the likeliest.
	g.dpi = dpi_of_system();
	make_fonts();
}

bool window_create(HINSTANCE instance, int show) {
	// The mirror reports to the interface from its first event on.
	reports_listen();
	theme_decide();
	g.icon_normal = LoadIconW(instance, MAKEINTRESOURCEW(1));
	g.icon_highlighted = LoadIconW(instance, MAKEINTRESOURCEW(2));

	WNDCLASSEXW window_class = {};
	window_class.cbSize = sizeof window_class;
	window_class.lpfnWndProc = window_proc;
	window_class.hInstance = instance;
	window_class.hIcon = g.icon_normal;
	window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
	window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
	window_class.lpszClassName = L"Lumo";
	if (!RegisterClassExW(&window_class))
		return false;

	g.main_window = CreateWindowExW(WS_EX_CONTROLPARENT, L"Lumo", L"Lumo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
		CW_USEDEFAULT, scaled(600), scaled(400), nullptr, nullptr, instance, nullptr);
	message_filter_allow_shell(g.main_window);
	// Opened on a monitor whose DPI is not the system's, it takes that monitor's, before the children
	// (the list asks for its item height as it is made).
	UINT dpi = dpi_of_window(g.main_window);
	if (dpi != g.dpi) {
		use_dpi(dpi);
		SetWindowPos(g.main_window, nullptr, 0, 0, scaled(600), scaled(400),
			SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
	}

	// Creation order is the tab order.
	int id = 0;
	g.topic_view = create_child(instance, id, 0, MSFTEDIT_CLASS, L"",
		WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0, 0, 100, 20);
	g.buffer_list = create_child(instance, id, WS_EX_CLIENTEDGE, L"ListBox", L"",
		WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NODATA | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED |
			LBS_NOTIFY,
		0, 20, 50, 40);
	g.buffer_view = create_child(instance, id, BUFFER_VIEW_EX_STYLE, MSFTEDIT_CLASS, L"",
		BUFFER_VIEW_STYLE | WS_VISIBLE, 50, 20, 50, 40);
	g.log_view = create_child(instance, id, WS_EX_CLIENTEDGE, L"Edit", L"",
		WS_CHILD | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE, 50, 20, 50, 40);
	g.prompt_label = create_child(instance, id, 0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 60, 50, 20);
	// Cut with an ellipsis rather than wrapped out of sight: a completion round's candidates can be many.
	g.status_label = create_child(instance, id, 0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_ENDELLIPSIS,
		50, 60, 50, 20);
	g.input_field = create_child(instance, id, WS_EX_CLIENTEDGE, L"Edit", L"",
		WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 80, 100, 20);
	// The find bar, closed; last in the tab order, so that the seven keep theirs.
	g.find_field = create_child(instance, id, WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL,
		50, 60, 50, 20);
	g.find_count = create_child(instance, id, 0, L"Static", L"", WS_CHILD | SS_RIGHT, 100, 60, 50, 20);
	g.history_bar = history_bar_create(instance, id += CHILD_ID_STEP);

	SendMessageW(g.topic_view, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
	SendMessageW(g.topic_view, EM_SETEVENTMASK, 0, ENM_LINK);
	SendMessageW(g.topic_view, EM_SETUNDOLIMIT, 0, 0);
	SendMessageW(g.topic_view, EM_EXLIMITTEXT, 0, RICHEDIT_TEXT_LIMIT);
	SetWindowSubclass(g.topic_view, richedit_proc, 0, 0);

	SetWindowSubclass(g.buffer_list, bufferlist_proc, 0, 0);
	buffer_view_set_up(g.buffer_view);
	buffer_view_start();
	SetWindowSubclass(g.log_view, log_proc, 0, 0);
	access_serve_children();
	theme_apply();

	RECT client = {};
	if (GetClientRect(g.main_window, &client))
		process_resize(unsigned(client.right - client.left), unsigned(client.bottom - client.top));

	EnumChildWindows(g.main_window, set_font, reinterpret_cast<LPARAM>(g.font_normal));
	SendMessageW(g.prompt_label, WM_SETFONT, reinterpret_cast<WPARAM>(g.font_bold), TRUE);

	SetFocus(g.input_field);
	SetWindowSubclass(g.input_field, input_proc, 0, 0);

	ShowWindow(g.main_window, show);
	return true;
}


void process_resize(unsigned width, unsigned height) {
	// The main window gets WM_SIZE while it is being created, before there is anything to place.
	if (!g.input_field)
		return;

	// At 96 DPI: 5 pixels between the rows and around the topic and labels, 3 at the edges of the list, the
	// view and the input field, an input field 10 taller than the font, a list 150 wide.
	const int h = g.font_height, w = int(width), ht = int(height), half = int(width / 2);
	const int gap = scaled(5), edge = scaled(3), input_height = h + scaled(10), list_width = scaled(150);
	const int labels_top = ht - edge - input_height - gap - h, middle_top = gap + h + gap;
	const int middle_height = labels_top - gap - middle_top, view_left = edge + list_width + edge;
	MoveWindow(g.topic_view, gap, gap, w - 2 * gap, h, FALSE);
	MoveWindow(g.input_field, edge, ht - edge - input_height, w - 2 * edge, input_height, FALSE);
	MoveWindow(g.prompt_label, gap, labels_top, half - gap, h, FALSE);
	MoveWindow(g.status_label, half, labels_top, half - gap, h, FALSE);

	MoveWindow(g.buffer_list, edge, middle_top, list_width, middle_height, FALSE);
	// An open find bar takes the bottom row of the views' area, as tall as the input field.
	const int view_height = find_bar_shown() ? middle_height - input_height - edge : middle_height;
	// The view's lines wrap anew; the reader stays at the same character, or at the end. Its scroll bar
	// stands at its right, where a scroll bar of its own would.
	const int bar = history_bar_width(), view_width = w - view_left - edge;
	MoveWindow(g.history_bar, view_left + view_width - bar, middle_top, bar, view_height, FALSE);
	buffer_move_view(view_left, middle_top, view_width - bar, view_height);
	MoveWindow(g.log_view, view_left, middle_top, view_width, view_height, FALSE);
	find_bar_place(view_left, middle_top + middle_height - input_height, w - view_left - edge, input_height);
	recheck_highlighted();
	refresh_status();
	InvalidateRect(g.main_window, nullptr, TRUE);
}

BOOL CALLBACK set_font(HWND hwnd, LPARAM font) {
	SendMessageW(hwnd, WM_SETFONT, WPARAM(font), TRUE);
	if (hwnd == g.buffer_view) view_use_half_point_size(hwnd);
	return TRUE;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
	// Notifications and the taskbar badge take their own messages; activation, size and destruction they
	// only watch, and those go on to the cases below.
	LRESULT handled = 0;
	if (notification_window_message(msg, wparam, lparam, handled) || taskbar_badge_window_message(msg))
		return handled;
	switch (msg) {
	case WM_NCCREATE:
		// Per-monitor awareness of the first kind (Windows 10 1607) scales the frame only when asked.
		if (dpi_functions().enable_non_client_dpi_scaling)
			dpi_functions().enable_non_client_dpi_scaling(hwnd);
		break;
	case WM_DESTROY:
		PostQuitMessage(0);
		return 0;
	case WM_SIZE:
		// Minimized, nothing is seen: laying the children out in no room would only wrap every line of
		// the view anew, twice.
		if (wparam != SIZE_MINIMIZED)
			process_resize(LOWORD(lparam), HIWORD(lparam));
		return 0;
	case WM_ACTIVATE:
		process_activate(wparam);
		return 0;
	case WM_SYSCOLORCHANGE:
		process_syscolorchange(wparam, lparam);
		break;
	case WM_ERASEBKGND:
		if (theme_erase_background(hwnd, reinterpret_cast<HDC>(wparam)))
			return 1;
		break;
	case WM_SETTINGCHANGE:
		if (theme_setting_changed(wparam, lparam))
			process_themechange(false);
		break;
	case WM_TIMECHANGE:
		process_timechange();
		return 0;
	case WM_DRAWITEM: {
		auto item = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
		if (item->hwndItem == g.buffer_list)
			process_bufferlist_drawitem(item);
		return TRUE;
	}
	case WM_CTLCOLOREDIT:
	case WM_CTLCOLORSTATIC:
	case WM_CTLCOLORLISTBOX:
	case WM_CTLCOLORSCROLLBAR:
		if (HBRUSH brush = process_ctlcolor(msg, wparam, lparam))
			return reinterpret_cast<LRESULT>(brush);
		break;
	case WM_MEASUREITEM:
		reinterpret_cast<MEASUREITEMSTRUCT *>(lparam)->itemHeight = UINT(g.font_height);
		return TRUE;
	case WM_NOTIFY: {
		auto header = reinterpret_cast<const NMHDR *>(lparam);
		if (header->code == EN_LINK)
			process_link(header);
		break;
	}
	case WM_COMMAND:
		process_command(wparam, lparam);
		return 0;
	case WM_SYSCOMMAND:
		if (wparam == SC_RESTORE)
			process_restore();
		break;
	case WM_DPICHANGED:
		process_dpichanged(wparam, reinterpret_cast<const RECT *>(lparam));
		return 0;
	case WM_SHOW_VIEW_END:
		buffer_show_end();
		return 0;
	case WM_TIMER:
		if (wparam == FIND_BAR_SHOW_TIMER) {
			find_bar_show_typed();
			return 0;
		}
		if (wparam == FIND_BAR_SEARCH_TIMER) {
			find_bar_search_on();
			return 0;
		}
		if (wparam == BUFFER_VIEW_TRIM_TIMER) {
			buffer_trim();
			return 0;
		}
		if (wparam == BUFFER_VIEW_HELD_TIMER) {
			buffer_end_burst_pause();
			return 0;
		}
		break;
	case WM_VSCROLL:
		if (reinterpret_cast<HWND>(lparam) == g.history_bar && g.history_bar) {
			process_history_bar_scroll(wparam);
			return 0;
		}
		break;
	case WM_MOUSEWHEEL: {
		// The wheel over the view's scroll bar (or any child that leaves it to us) scrolls the view.
		static bool forwarding = false;
		if (forwarding || !IsWindowVisible(g.buffer_view))
			break;
		forwarding = true;
		SendMessageW(g.buffer_view, WM_MOUSEWHEEL, wparam, lparam);
		forwarding = false;
		return 0;
	}
	}
	return DefWindowProcW(hwnd, msg, wparam, lparam);
}

