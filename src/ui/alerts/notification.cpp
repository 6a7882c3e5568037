// Notifications through the notification area: one icon, added with the first notification and removed
// once the user is back, and one notification at a time. The system's answer to a notification only
// says that it took it: one given while another is displayed is queued behind it (from Windows 10 on,
// each becomes a toast of its own in the notification centre). So the next one is given only once the
// shell's own messages say that the last one has gone, and lines that arrive meanwhile wait for it,
// merged into one.
#include "ui/alerts/notification.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "client/actions.h"
#include "ui/view/view_document.h"
#include "client/convert.h"
#include "ui/shell/system_library.h"

BOOL(WINAPI *notification_shell_icon)(DWORD message, PNOTIFYICONDATAW data) = Shell_NotifyIconW;
ULONGLONG(WINAPI *notification_clock)() = GetTickCount64;
HRESULT(WINAPI *notification_user_state)(QUERY_USER_NOTIFICATION_STATE *state) =
	system_function<HRESULT(WINAPI *)(QUERY_USER_NOTIFICATION_STATE *)>(L"shell32.dll", "SHQueryUserNotificationState");
BOOL(WINAPI *notification_set_foreground)(HWND window) = SetForegroundWindow;
// The program's Common Controls are version 6, as its manifest asks, loaded with it.
HRESULT(WINAPI *notification_load_icon_metric)(HINSTANCE instance, PCWSTR name, int metric, HICON *icon) =
	system_function<HRESULT(WINAPI *)(HINSTANCE, PCWSTR, int, HICON *)>(L"comctl32.dll", "LoadIconMetric");

namespace {

constexpr UINT ICON_ID = 1;
// What the structure's fields hold, without their terminating null.
constexpr size_t TITLE_MOST = sizeof(NOTIFYICONDATAW::szInfoTitle) / sizeof(wchar_t) - 1;
constexpr size_t TEXT_MOST = sizeof(NOTIFYICONDATAW::szInfo) / sizeof(wchar_t) - 1;

// What waits for the user: the first line, and how many came after it and where.
struct Waiting {
	BufferId buffer = 0;
	std::wstring title;
	std::wstring line;
	size_t more = 0;
	std::vector<std::wstring> more_in;  // the buffers of those lines, each once, as the title shows them
};

struct NotificationArea {
	bool icon_added = false;
	bool version_4 = false;  // the system took NOTIFYICON_VERSION_4: events come in LOWORD(lParam)
	// The system took the last notification and has not said that it has gone: it may be on screen,
	// wait behind another program's, or never come at all.
	bool given = false;
	BufferId given_buffer = 0;       // what a click activates, under the name it has then
	std::optional<Waiting> waiting;  // lines not given to the system yet
	bool timer = false;
	bool ever_shown = false;
	ULONGLONG last_shown = 0;
};
NotificationArea area;

// The program's icon at the notification area's size and at the size of a notification's own picture.
struct Icons {
	HICON small = nullptr;
	HICON large = nullptr;
};
const Icons &icons() {
	static const Icons loaded = {notification_icon(LIM_SMALL), notification_icon(LIM_LARGE)};
	return loaded;
}

// Whether a notification may be given now. With the user busy (a presentation, a program in full
// screen, quiet time, Focus assist) or away, the system would hold it back and send none of its
// messages, so the next one would wait for ever.
bool user_accepts() {
	QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
	if (!notification_user_state || FAILED(notification_user_state(&state))) return true;
	// Windows 8's QUNS_APP (7), a Windows Store app in front, which the Vista headers leave out: its
	// notifications are shown above it.
	return state == QUNS_ACCEPTS_NOTIFICATIONS || int(state) == 7;
}

// `text` cut to `most` code units, the last of them an ellipsis when it was longer; never between the
// two halves of a surrogate pair.
std::wstring cut(std::wstring text, size_t most) {
	if (text.size() <= most) return text;
	size_t keep = most ? most - 1 : 0;
	if (keep && IS_HIGH_SURROGATE(text[keep - 1])) keep--;
	text.resize(keep);
	if (most) text += L'\u2026';
	return text;
}

std::wstring line_text(const BufferLine &line) {
	return convert_text_for_control(rendition_prefix_text(line.rendition) + line.items.text().str());
}

std::wstring text_of(const Waiting &waiting) {
	if (!waiting.more) return cut(waiting.line, TEXT_MOST);
	std::wstring more = L"and " + std::to_wstring(waiting.more) + L" more in ";
	for (size_t i = 0; i < waiting.more_in.size(); i++) {
		if (i) more += L", ";
		more += waiting.more_in[i];
	}
	// The line itself keeps at least half of the room.
	more = cut(std::move(more), TEXT_MOST / 2);
	return cut(waiting.line, TEXT_MOST - 1 - more.size()) + L"\n" + more;
}

NOTIFYICONDATAW icon_data(UINT flags) {
	NOTIFYICONDATAW data = {};
	data.cbSize = sizeof data;
	data.hWnd = g.main_window;
	data.uID = ICON_ID;
	data.uFlags = flags;
	return data;
}

bool add_icon() {
	NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
	data.uCallbackMessage = WM_NOTIFICATION_ICON;
	data.hIcon = icons().small;
	wcscpy_s(data.szTip, L"Lumo");
	if (!notification_shell_icon(NIM_ADD, &data)) return false;
	area.icon_added = true;
	// From Vista on; there the notification becomes the system's own (a toast from Windows 10 on).
	data.uVersion = NOTIFYICON_VERSION_4;
	area.version_4 = notification_shell_icon(NIM_SETVERSION, &data) != FALSE;
	return true;
}

// Gives what waits to the system. A system that refuses shows nothing; the next line tries again.
void show() {
	Waiting waiting = std::move(*area.waiting);
	area.waiting.reset();
	area.ever_shown = true;
	area.last_shown = notification_clock();
	if (!area.icon_added && !add_icon()) return;
	NOTIFYICONDATAW data = icon_data(NIF_INFO);
	wcscpy_s(data.szInfoTitle, waiting.title.c_str());
	wcscpy_s(data.szInfo, text_of(waiting).c_str());
	// The chime has sounded already.
	data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_NOSOUND;
	data.hBalloonIcon = icons().large;
	if (!notification_shell_icon(NIM_MODIFY, &data)) return;
	area.given = true;
	area.given_buffer = waiting.buffer;
}

// A click on the notification or the icon: the window as the user left it, in front, with the buffer
// the notification named, asked of the relay as a click in the buffer list asks for it. The system may
// refuse to bring it to the front (the foreground lock; it flashes the button instead): the icon and
// what waits go when the window is activated (WM_ACTIVATE), however that comes.
void bring_back() {
	const BufferId id = area.given_buffer;
	if (IsIconic(g.main_window)) SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
	notification_set_foreground(g.main_window);
	const Buffer *buffer = buffer_by_id(id);
	if (buffer && buffer->id != current_buffer_id()) buffer_activate(buffer->name);
}

// The shell's messages about the notification given and about the icon. Under Wine's notification
// area none of the NIN_BALLOON messages come (a click on the balloon only closes it); the icon's do.
void process_icon_event(UINT event) {
	switch (event) {
	// On screen now; until it goes, nothing else is given. One that has gone, as the messages told
	// (NIN_BALLOONSHOW late, after NIN_BALLOONTIMEOUT), stays gone.
	case NIN_BALLOONSHOW: break;
	case NIN_BALLOONHIDE:
	case NIN_BALLOONTIMEOUT:
		area.given = false;
		notification_show_due();
		break;
	case NIN_BALLOONUSERCLICK:
		area.given = false;
		bring_back();
		break;
	// With version 4 a click on the icon comes as NIN_SELECT after its button messages; before, as those.
	case NIN_SELECT:
	case NIN_KEYSELECT:
		if (area.version_4) bring_back();
		break;
	case WM_LBUTTONUP:
		if (!area.version_4) bring_back();
		break;
	default: break;
	}
}

}  // namespace

HICON notification_icon(int metric) {
	HINSTANCE instance = GetModuleHandleW(nullptr);
	HICON icon = nullptr;
	if (notification_load_icon_metric &&
		SUCCEEDED(notification_load_icon_metric(instance, MAKEINTRESOURCEW(1), metric, &icon)) && icon)
		return icon;
	const bool small = metric == LIM_SMALL;
	return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
		GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON), GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON), 0));
}

bool main_window_in_front() { return GetForegroundWindow() == g.main_window && !IsIconic(g.main_window); }

void notification_line(const Buffer &buffer, const BufferLine &line) {
	if (main_window_in_front()) return;
	std::wstring title = cut(convert_text_for_control(buffer.name), TITLE_MOST);
	if (area.waiting) {
		Waiting &waiting = *area.waiting;
		waiting.more++;
		if (std::find(waiting.more_in.begin(), waiting.more_in.end(), title) == waiting.more_in.end())
			waiting.more_in.push_back(title);
	} else {
		area.waiting = Waiting{buffer.id, title, line_text(line), 0, {}};
	}
}

void notification_show_due() {
	if (!area.waiting || area.timer || area.given) return;
	ULONGLONG since = notification_clock() - area.last_shown;
	if (area.ever_shown && since < NOTIFICATION_INTERVAL_MS) {
		if (SetTimer(g.main_window, NOTIFICATION_TIMER, UINT(NOTIFICATION_INTERVAL_MS - since), nullptr))
			area.timer = true;
		return;
	}
	if (user_accepts()) show();
}

void notification_remove() {
	if (area.icon_added) {
		// The notification on screen, if any, goes with it.
		NOTIFYICONDATAW data = icon_data(0);
		notification_shell_icon(NIM_DELETE, &data);
	}
	if (area.timer) KillTimer(g.main_window, NOTIFICATION_TIMER);
	// The time of the last one still counts for the next.
	NotificationArea left;
	left.ever_shown = area.ever_shown;
	left.last_shown = area.last_shown;
	area = left;
}

bool notification_window_message(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT &result) {
	static const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
	result = 0;
	switch (msg) {
	case WM_NOTIFICATION_ICON:
		// The event: all of lParam before version 4, its low word (beside the icon's id) from then on.
		process_icon_event(LOWORD(lparam));
		return true;
	case WM_TIMER:
		if (wparam != NOTIFICATION_TIMER) return false;
		KillTimer(g.main_window, NOTIFICATION_TIMER);
		area.timer = false;
		notification_show_due();
		return true;
	case WM_ACTIVATE:
		// Activated and not minimized (the high word): the user is back.
		if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) notification_remove();
		return false;
	case WM_SIZE:
		if (wparam != SIZE_MINIMIZED && main_window_in_front()) notification_remove();
		return false;
	case WM_DESTROY:
		notification_remove();
		area = NotificationArea{};
		return false;
	default: break;
	}
	// Explorer started again and knows no icon: ours comes back while it is needed, without the
	// notification, which went with the old Explorer; what waits is given to the new one.
	if (taskbar_created && msg == taskbar_created) {
		const bool needed = area.icon_added;
		area.icon_added = false;
		area.given = false;
		if (needed && add_icon()) notification_show_due();
		return true;
	}
	return false;
}
