// Announcements: what the reports of each batch gather is said once the batch is over, through the
// main window's UI Automation host provider.
#include "ui/access/announcer.h"

#include <oleauto.h>

#include <algorithm>
#include <vector>

#include "client/convert.h"
#include "ui/alerts/notification.h"
#include "ui/shell/globals.h"
#include "ui/shell/system_library.h"

namespace {

// NotificationKind and NotificationProcessing (uiautomationcoreapi.h, Windows 10 1709).
constexpr int KIND_ITEM_ADDED = 0;
constexpr int KIND_ACTION_COMPLETED = 2;
constexpr int PROCESSING_IMPORTANT_ALL = 0;
constexpr int PROCESSING_MOST_RECENT = 3;
constexpr int PROCESSING_IMPORTANT_MOST_RECENT = 1;

// A timer with a procedure of its own: the main window's procedure never sees it.
constexpr UINT_PTR ANNOUNCE_TIMER = 0x414E;

// What waits to be said.
struct Waiting {
	std::wstring switched;  // the buffer switched to, with its count
	std::wstring highlight;  // the first highlight or private line, in full
	size_t more_highlights = 0;
	std::vector<std::wstring> more_in;  // their buffers, each once
	BufferId lines_in = 0;  // the current buffer, whose arriving lines are counted
	std::wstring lines_name;
	size_t lines = 0;
	std::wstring line;  // the last of them, said when it is the only one
	size_t last_index = size_t(-1);  // the last line counted, which may turn out to be a highlight
	bool empty() const { return switched.empty() && highlight.empty() && !lines; }
};

struct Announcer {
	Waiting waiting;
	bool ever_said = false;
	ULONGLONG last_said = 0;  // of lines or highlights; a switch is said at once
	bool timer = false;
};
Announcer announcer;

template <typename Function> void look_up(Function &function, HMODULE module, const char *name) {
	// The detour through void (*)() says that the cast from GetProcAddress's type is intended.
	function = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
	                  : nullptr;
}

struct Spoken {
	std::wstring who;  // the nickname of a "<nick> text" line, or empty
	std::wstring what;
};

// A line as it is said: its text without the angle brackets around the nickname, which a screen reader
// would read out.
Spoken spoken(const BufferLine &line) {
	std::wstring text = convert_text_for_control(std::wstring(line.items.text().str()));
	if (text.size() > 2 && text[0] == L'<') {
		const size_t end = text.find(L"> ");
		if (end != std::wstring::npos && end > 1 && text.find(L' ') > end)
			return {text.substr(1, end - 1), text.substr(end + 2)};
	}
	return {{}, text};
}

std::wstring with_more(std::wstring text, size_t more, const std::vector<std::wstring> &where) {
	if (!more) return text;
	text += L", and " + std::to_wstring(more) + (more == 1 ? L" more highlight in " : L" more highlights in ");
	for (size_t i = 0; i < where.size(); i++) text += (i ? L", " : L"") + where[i];
	return text;
}

void say(const std::wstring &text, int kind, int processing, const wchar_t *activity) {
	AnnounceCalls &calls = announce_calls();
	if (!calls.raise_notification || !calls.host_provider_from_hwnd || text.empty()) return;
	IUnknown *provider = nullptr;
	if (FAILED(calls.host_provider_from_hwnd(g.main_window, &provider)) || !provider) return;
	BSTR spoken_text = SysAllocStringLen(text.data(), UINT(text.size()));
	BSTR activity_id = SysAllocString(activity);
	if (spoken_text && activity_id) calls.raise_notification(provider, kind, processing, spoken_text, activity_id);
	SysFreeString(spoken_text);
	SysFreeString(activity_id);
	provider->Release();
}

void CALLBACK process_announce_timer(HWND window, UINT, UINT_PTR id, DWORD) {
	KillTimer(window, id);
	announcer.timer = false;
	announce_due();
}

}  // namespace

AnnounceCalls &announce_calls() {
	static AnnounceCalls calls = [] {
		AnnounceCalls found;
		// From the system folder; kept loaded for the life of the process.
		HMODULE module = load_system_library(L"uiautomationcore.dll");
		look_up(found.host_provider_from_hwnd, module, "UiaHostProviderFromHwnd");
		look_up(found.raise_notification, module, "UiaRaiseNotificationEvent");
		return found;
	}();
	return calls;
}

void announce_line_shown(const Buffer &current, size_t index, bool read) {
	// Whether Lumo is in front is asked once a batch, by announce_due: under some systems each asking
	// is a round trip, and a burst shows lines by the hundred thousand.
	if (!read || index >= current.lines.size()) return;
	Waiting &waiting = announcer.waiting;
	if (waiting.lines_in != current.id) {
		waiting.lines_in = current.id;
		waiting.lines = 0;
	}
	waiting.lines_name = current.name;
	waiting.lines++;
	waiting.last_index = index;
	// Only a line that comes alone is said in full.
	if (waiting.lines == 1) {
		const Spoken line = spoken(current.lines[index]);
		waiting.line = line.who.empty() ? line.what : line.who + L": " + line.what;
	}
}

void announce_line_signalled(const Buffer &buffer, size_t index) {
	if (index >= buffer.lines.size()) return;
	Waiting &waiting = announcer.waiting;
	// Said as a highlight, not once more among the lines.
	if (waiting.lines && waiting.lines_in == buffer.id && waiting.last_index == index) {
		waiting.lines--;
		waiting.last_index = size_t(-1);
	}
	if (!waiting.highlight.empty()) {
		waiting.more_highlights++;
		if (std::find(waiting.more_in.begin(), waiting.more_in.end(), buffer.name) == waiting.more_in.end())
			waiting.more_in.push_back(buffer.name);
		return;
	}
	const Spoken line = spoken(buffer.lines[index]);
	waiting.highlight = (line.who.empty() ? buffer.name : line.who + L" in " + buffer.name) + L": " + line.what;
}

void announce_switch(const Buffer &buffer) {
	if (!main_window_in_front()) return;
	Waiting &waiting = announcer.waiting;
	// The lines of the buffer left are no longer where the reader is.
	waiting.lines = 0;
	waiting.lines_in = 0;
	waiting.switched = buffer.name;
	if (buffer.new_messages)
		waiting.switched += L", " + std::to_wstring(buffer.new_messages) + L" unread";
}

void announce_due() {
	Waiting &waiting = announcer.waiting;
	if (!main_window_in_front()) {
		waiting = Waiting{};
		return;
	}
	if (!waiting.switched.empty()) {
		say(waiting.switched, KIND_ACTION_COMPLETED, PROCESSING_IMPORTANT_MOST_RECENT, L"Lumo.Switch");
		waiting.switched.clear();
	}
	if (waiting.empty() || announcer.timer) return;
	const ULONGLONG now = announce_calls().clock();
	if (announcer.ever_said && now - announcer.last_said < ANNOUNCE_INTERVAL_MS) {
		if (SetTimer(g.main_window, ANNOUNCE_TIMER, UINT(ANNOUNCE_INTERVAL_MS - (now - announcer.last_said)),
			process_announce_timer))
			announcer.timer = true;
		return;
	}

	std::wstring text;
	if (!waiting.highlight.empty()) text = with_more(waiting.highlight, waiting.more_highlights, waiting.more_in);
	if (waiting.lines) {
		if (!text.empty()) text += L". ";
		if (waiting.lines == 1 && waiting.last_index != size_t(-1))
			text += waiting.line;
		else
			text += std::to_wstring(waiting.lines) + (waiting.lines == 1 ? L" new line in " : L" new lines in ") +
				waiting.lines_name;
	}
	const bool important = !waiting.highlight.empty();
	const BufferId lines_in = waiting.lines_in;
	waiting = Waiting{};
	waiting.lines_in = lines_in;
	announcer.ever_said = true;
	announcer.last_said = now;
	say(text, KIND_ITEM_ADDED, important ? PROCESSING_IMPORTANT_ALL : PROCESSING_MOST_RECENT,
		important ? L"Lumo.Highlight" : L"Lumo.Lines");
}
