// Notifications through the notification area: one icon, added with the first notification and removed
// once the user is back, and at most one notification on screen, into which later lines are merged.
#include "ui/alerts/notification.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "client/actions.h"
#include "ui/view/view_document.h"
#include "client/convert.h"

BOOL(WINAPI *notification_shell_icon)(DWORD message, PNOTIFYICONDATAW data) = Shell_NotifyIconW;
ULONGLONG(WINAPI *notification_clock)() = GetTickCount64;

namespace {

constexpr UINT ICON_ID = 1;
// What the structure's fields hold, without their terminating null.
constexpr size_t TITLE_MOST = sizeof(NOTIFYICONDATAW::szInfoTitle) / sizeof(wchar_t) - 1;
constexpr size_t TEXT_MOST = sizeof(NOTIFYICONDATAW::szInfo) / sizeof(wchar_t) - 1;

// What waits for the user: the first line, and how many came after it and where.
struct Waiting {
	BufferId buffer = 0;  // what a click activates, under the name it has then
	std::wstring title;
	std::wstring line;
	size_t more = 0;
	std::vector<std::wstring> more_in;  // the buffers of those lines, each once, as the title shows them
};

struct NotificationArea {
	bool icon_added = false;
	bool version_4 = false;  // the system took NOTIFYICON_VERSION_4: events come in LOWORD(lParam)
	std::optional<Waiting> waiting;
	bool due = false;        // `waiting` changed since it was last shown
	bool on_screen = false;  // the system shows it, as far as its events tell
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
	static const Icons loaded = [] {
		HINSTANCE instance = GetModuleHandleW(nullptr);
		auto load = [&](int width, int height) {
			return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, width, height, 0));
		};
		return Icons{load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)),
			load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON))};
	}();
	return loaded;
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

void show() {
	area.due = false;
	area.ever_shown = true;
	area.last_shown = notification_clock();
	// A system that refuses shows nothing; the next line tries again.
	area.on_screen = false;
	if (!area.icon_added && !add_icon()) return;
	NOTIFYICONDATAW data = icon_data(NIF_INFO);
	wcscpy_s(data.szInfoTitle, area.waiting->title.c_str());
	wcscpy_s(data.szInfo, text_of(*area.waiting).c_str());
	// The chime has sounded already.
	data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_NOSOUND;
	data.hBalloonIcon = icons().large;
	area.on_screen = notification_shell_icon(NIM_MODIFY, &data) != FALSE;
}

// A click on the notification or the icon: the window as the user left it, in front, with the buffer
// the notification named, asked of the relay as a click in the buffer list asks for it.
void bring_back() {
	const BufferId id = area.waiting ? area.waiting->buffer : 0;
	if (IsIconic(g.main_window)) SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
	SetForegroundWindow(g.main_window);
	notification_remove();
	const Buffer *buffer = buffer_by_id(id);
	if (buffer && buffer->id != current_buffer_id()) buffer_activate(buffer->name);
}

void process_icon_event(UINT event) {
	switch (event) {
	case NIN_BALLOONSHOW: area.on_screen = true; break;
	case NIN_BALLOONHIDE:
	case NIN_BALLOONTIMEOUT: area.on_screen = false; break;
	case NIN_BALLOONUSERCLICK: bring_back(); break;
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

bool main_window_in_front() { return GetForegroundWindow() == g.main_window && !IsIconic(g.main_window); }

void notification_line(const Buffer &buffer, const BufferLine &line) {
	if (main_window_in_front()) return;
	std::wstring title = cut(convert_text_for_control(buffer.name), TITLE_MOST);
	// Into the notification on screen, or the one about to be shown; a new one once that has gone.
	if (area.waiting && (area.on_screen || area.due)) {
		Waiting &waiting = *area.waiting;
		waiting.more++;
		if (std::find(waiting.more_in.begin(), waiting.more_in.end(), title) == waiting.more_in.end())
			waiting.more_in.push_back(title);
	} else {
		area.waiting = Waiting{buffer.id, title, line_text(line), 0, {}};
	}
	area.due = true;
}

void notification_show_due() {
	if (!area.due || !area.waiting || area.timer) return;
	ULONGLONG since = notification_clock() - area.last_shown;
	if (area.ever_shown && since < NOTIFICATION_INTERVAL_MS) {
		if (SetTimer(g.main_window, NOTIFICATION_TIMER, UINT(NOTIFICATION_INTERVAL_MS - since), nullptr))
			area.timer = true;
		return;
	}
	show();
}

void notification_remove() {
	if (area.icon_added) {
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
	// Explorer started again and knows no icon: ours comes back while something waits.
	if (taskbar_created && msg == taskbar_created) {
		area.icon_added = false;
		if (area.waiting) add_icon();
		return true;
	}
	return false;
}
