// Notifications and the taskbar badge, seen through the calls the program makes: which lines become a
// notification while the window is not in front, what it says, how later lines are merged into it, what
// the icon's events do, and how many highlighted buffers the badge counts.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/alerts/alert_support.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/alerts/notification.h"
#include "ui/alerts/taskbar_badge.h"

namespace {

struct ShellCall {
	DWORD message;
	NOTIFYICONDATAW data;
};

struct Shell {
	std::vector<ShellCall> calls;
	bool refuse = false;          // every call fails, as with no notification area
	bool refuse_version = false;  // a system before NOTIFYICON_VERSION_4
} shell;

BOOL WINAPI recorded_shell_icon(DWORD message, PNOTIFYICONDATAW data) {
	shell.calls.push_back({message, *data});
	if (shell.refuse || (message == NIM_SETVERSION && shell.refuse_version)) return FALSE;
	return TRUE;
}

ULONGLONG now_ms = 0;
ULONGLONG WINAPI fake_clock() { return now_ms; }

QUERY_USER_NOTIFICATION_STATE user_state = QUNS_ACCEPTS_NOTIFICATIONS;
HRESULT WINAPI fake_user_state(QUERY_USER_NOTIFICATION_STATE *state) {
	*state = user_state;
	return S_OK;
}

// The foreground lock: the system refuses to bring the window to the front.
BOOL WINAPI refused_foreground(HWND) { return FALSE; }

struct Overlay {
	bool icon;
	int size;
	std::wstring description;
};
std::vector<Overlay> overlays;

int icon_side(HICON icon) {
	ICONINFO parts = {};
	if (!GetIconInfo(icon, &parts)) return 0;
	BITMAP bitmap = {};
	GetObjectW(parts.hbmColor ? parts.hbmColor : parts.hbmMask, sizeof bitmap, &bitmap);
	if (parts.hbmColor) DeleteObject(parts.hbmColor);
	if (parts.hbmMask) DeleteObject(parts.hbmMask);
	return bitmap.bmWidth;
}

HRESULT recorded_overlay(HWND window, HICON icon, const wchar_t *description) {
	EXPECT_EQ(window, g.main_window);
	overlays.push_back({icon != nullptr, icon ? icon_side(icon) : 0, description ? description : L""});
	return S_OK;
}

// The calls in short: "add", "version 4", "show TITLE: TEXT", "delete".
std::vector<std::wstring> calls() {
	std::vector<std::wstring> out;
	for (const ShellCall &call : shell.calls) {
		switch (call.message) {
		case NIM_ADD: out.push_back(L"add"); break;
		case NIM_SETVERSION: out.push_back(L"version " + std::to_wstring(call.data.uVersion)); break;
		case NIM_MODIFY:
			out.push_back(std::wstring(L"show ") + call.data.szInfoTitle + L": " + call.data.szInfo);
			break;
		case NIM_DELETE: out.push_back(L"delete"); break;
		default: out.push_back(L"message " + std::to_wstring(call.message)); break;
		}
	}
	shell.calls.clear();
	return out;
}

const std::vector<std::wstring> NONE = {};

class NotificationFixture : public AlertFixture {
protected:
	void SetUp() override {
		shell = Shell{};
		overlays.clear();
		now_ms = 5000000;
		user_state = QUNS_ACCEPTS_NOTIFICATIONS;
		notification_shell_icon = recorded_shell_icon;
		notification_clock = fake_clock;
		notification_user_state = fake_user_state;
		taskbar_set_overlay_icon = recorded_overlay;
		AlertFixture::SetUp();
	}
	void TearDown() override {
		// The main window goes here, and with it the icon: still through the recorder.
		AlertFixture::TearDown();
		notification_shell_icon = Shell_NotifyIconW;
		notification_clock = GetTickCount64;
		notification_user_state = saved_user_state;
		notification_set_foreground = SetForegroundWindow;
		taskbar_set_overlay_icon = saved_overlay;
	}

	void receive(const std::wstring &buffer, const std::wstring &text, bool highlight = true,
		Relay::Rendition rendition = Relay::Rendition::BARE, bool unimportant = false, bool leak = false) {
		auto event = make_event(buffer, text, when, rendition);
		event->is_highlight = highlight;
		event->is_unimportant = unimportant;
		event->leak_to_active = leak;
		relay_process_buffer_line(*buffer_by_name(buffer), *event);
	}

	// The icon's callback as the shell sends it, in the form of the version it took.
	void icon_event(UINT event, bool version_4 = true) {
		if (version_4)
			SendMessageW(g.main_window, WM_NOTIFICATION_ICON, MAKEWPARAM(20, 20), MAKELPARAM(event, 1));
		else
			SendMessageW(g.main_window, WM_NOTIFICATION_ICON, 1, LPARAM(event));
		pump(50);
	}

	// Lets the main window's timer fire with the clock past the interval.
	void after_interval() {
		now_ms += NOTIFICATION_INTERVAL_MS;
		pump(NOTIFICATION_INTERVAL_MS + 200);
	}

	std::vector<std::wstring> activations() {
		std::vector<std::wstring> names;
		for (const SentCommand &command : sent_commands())
			if (auto activate = command.as<Relay::CommandData_BufferActivate>()) names.push_back(activate->buffer_name);
		return names;
	}

	HRESULT (*saved_overlay)(HWND, HICON, const wchar_t *) = taskbar_set_overlay_icon;
	HRESULT(WINAPI *saved_user_state)(QUERY_USER_NOTIFICATION_STATE *) = notification_user_state;
};

// Which lines notify, in which window states, with a notification already on screen or not.
struct Kind {
	const char *name;
	const wchar_t *buffer;
	Relay::Rendition rendition;
	const wchar_t *text;
	bool highlight, unimportant, leak;
	const wchar_t *shown;  // the notification's text; null for a line that makes none
};

const Kind kinds[] = {
	{"highlight", L"other", Relay::Rendition::BARE, L"<bob> lumo: look", true, false, false, L"<bob> lumo: look"},
	{"private", L"query", Relay::Rendition::ACTION, L"bob waves", false, false, false, L" *  bob waves"},
	{"private_unimportant", L"query", Relay::Rendition::BARE, L"bob left", false, true, false, nullptr},
	{"ordinary", L"other", Relay::Rendition::BARE, L"<carol> hi", false, false, false, nullptr},
	// Shown in the current buffer, but named after its own.
	{"leaked", L"other", Relay::Rendition::STATUS, L"lumo: a notice", true, false, true, L" -  lumo: a notice"},
};

void PrintTo(const Kind &kind, std::ostream *out) { *out << kind.name; }

using Row = std::tuple<Kind, Front, bool>;

class NotificationTable : public NotificationFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(NotificationTable, ChimingLinesNotifyWhileTheWindowIsNotInFront) {
	const Kind &kind = std::get<0>(GetParam());
	const Front front = std::get<1>(GetParam());
	const bool on_screen = std::get<2>(GetParam());

	const std::wstring first = L"show chan: <dave> lumo: first";
	if (on_screen) {
		ASSERT_NO_FATAL_FAILURE(put(front == Front::main_window ? Front::other_window : front));
		receive(L"chan", L"<dave> lumo: first");
		ASSERT_EQ(calls(), (std::vector<std::wstring>{L"add", L"version 4", first}));
		icon_event(NIN_BALLOONSHOW);
		now_ms += 200;
		if (front == Front::main_window) {
			ASSERT_NO_FATAL_FAILURE(put(front));
			EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"})) << "the user is back";
		}
	} else {
		ASSERT_NO_FATAL_FAILURE(put(front));
	}

	receive(kind.buffer, kind.text, kind.highlight, kind.rendition, kind.unimportant, kind.leak);
	const bool notifies = kind.shown && front != Front::main_window;
	if (!notifies) {
		EXPECT_EQ(calls(), NONE);
		return;
	}
	if (!on_screen) {
		EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add", L"version 4",
			std::wstring(L"show ") + kind.buffer + L": " + kind.shown}));
		return;
	}
	EXPECT_EQ(calls(), NONE) << "not a second notification while the first is on screen";
	after_interval();
	EXPECT_EQ(calls(), NONE) << "nor once a second has passed";
	icon_event(NIN_BALLOONTIMEOUT);
	EXPECT_EQ(calls(), (std::vector<std::wstring>{std::wstring(L"show ") + kind.buffer + L": " + kind.shown}))
		<< "the next once the first has gone";
}

std::string row_name(const ::testing::TestParamInfo<Row> &info) {
	const char *fronts[] = {"InFront", "Behind", "Minimized"};
	return std::string(std::get<0>(info.param).name) + "_" + fronts[int(std::get<1>(info.param))] +
		(std::get<2>(info.param) ? "_OnScreen" : "_NoneShown");
}

INSTANTIATE_TEST_SUITE_P(Lines, NotificationTable,
	::testing::Combine(::testing::ValuesIn(kinds),
		::testing::Values(Front::main_window, Front::other_window, Front::main_window_minimized), ::testing::Bool()),
	row_name);

TEST_F(NotificationFixture, TheIconComesWithTheFirstNotificationAndGoesWhenTheWindowIsBack) {
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	receive(L"other", L"<bob> lumo: look");
	ASSERT_EQ(shell.calls.size(), 3u);
	const NOTIFYICONDATAW &add = shell.calls[0].data, &version = shell.calls[1].data, &show = shell.calls[2].data;
	EXPECT_EQ(shell.calls[0].message, DWORD(NIM_ADD));
	EXPECT_EQ(shell.calls[1].message, DWORD(NIM_SETVERSION));
	EXPECT_EQ(shell.calls[2].message, DWORD(NIM_MODIFY));
	for (const ShellCall &call : shell.calls) {
		EXPECT_EQ(call.data.cbSize, sizeof(NOTIFYICONDATAW));
		EXPECT_EQ(call.data.hWnd, g.main_window);
		EXPECT_EQ(call.data.uID, add.uID) << "one icon";
	}
	EXPECT_EQ(add.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
	EXPECT_EQ(add.uCallbackMessage, WM_NOTIFICATION_ICON);
	EXPECT_EQ(icon_side(add.hIcon), GetSystemMetrics(SM_CXSMICON)) << "the program's icon, small";
	EXPECT_STREQ(add.szTip, L"Lumo");
	EXPECT_EQ(version.uVersion, UINT(NOTIFYICON_VERSION_4));
	EXPECT_EQ(show.uFlags, UINT(NIF_INFO)) << "the icon itself stays as it is";
	EXPECT_STREQ(show.szInfoTitle, L"other");
	EXPECT_STREQ(show.szInfo, L"<bob> lumo: look");
	EXPECT_EQ(show.dwInfoFlags, DWORD(NIIF_USER | NIIF_LARGE_ICON | NIIF_NOSOUND)) << "its own picture, no sound";
	EXPECT_EQ(icon_side(show.hBalloonIcon), GetSystemMetrics(SM_CXICON));
	shell.calls.clear();

	// Restoring a minimized window brings it back as well as activating it does.
	ASSERT_NO_FATAL_FAILURE(put(Front::main_window_minimized));
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"}));
	receive(L"query", L"psst", false);
	after_interval();
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add", L"version 4", L"show query: psst"}));
	SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
	pump(50);
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"}));
}

TEST_F(NotificationFixture, AFloodIsOneNotificationAtATimeAndAtMostOneASecond) {
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	{
		EventBatch batch;
		receive(L"chan", L"<dave> lumo: one");
		receive(L"query", L"psst", false);
		receive(L"other", L"<bob> lumo: two");
		receive(L"query", L"psst again", false);
	}
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add", L"version 4",
		L"show chan: <dave> lumo: one\nand 3 more in query, other"}));

	// Lines that come while it is on screen wait, merged, for the next one.
	icon_event(NIN_BALLOONSHOW);
	now_ms += 300;
	receive(L"other", L"<bob> lumo: three");
	receive(L"query", L"are you there?", false);
	EXPECT_EQ(calls(), NONE);

	// Once the system has put it away, still not within a second of the last one.
	icon_event(NIN_BALLOONTIMEOUT);
	EXPECT_EQ(calls(), NONE);
	after_interval();
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"show other: <bob> lumo: three\nand 1 more in query"}));
}

// The shell's messages about the notification given, in order and out of order: the next one is given
// only once the last has gone, never while the system may still show it or hold it queued, and never
// while the user is busy.
enum class Do {
	line,        // a highlight in the buffer numbered `arg` (chan, other, query), its text "line N"
	shell,       // the shell's message `arg` about the notification
	later,       // a second and more passes
	user_state,  // SHQueryUserNotificationState answers `arg` from now on
	back,        // the user comes back to the window and leaves it again
};

struct Step {
	Do what;
	int arg;
	std::vector<std::wstring> calls;  // what the program asks of the shell then
};

struct Sequence {
	const char *name;
	std::vector<Step> steps;
};

const wchar_t *const FIRST[] = {L"add", L"version 4", L"show other: line 1"};
const std::vector<std::wstring> SHOWN_FIRST(std::begin(FIRST), std::end(FIRST));

const Sequence sequences[] = {
	{"ShownThenTimedOut",
		{{Do::line, 1, SHOWN_FIRST}, {Do::shell, NIN_BALLOONSHOW, {}}, {Do::line, 2, {}}, {Do::line, 0, {}},
			{Do::later, 0, {}}, {Do::shell, NIN_BALLOONTIMEOUT, {L"show query: line 2\nand 1 more in chan"}}}},
	{"HiddenWithinASecondOfIt",
		{{Do::line, 1, SHOWN_FIRST}, {Do::shell, NIN_BALLOONSHOW, {}}, {Do::line, 2, {}},
			{Do::shell, NIN_BALLOONHIDE, {}}, {Do::later, 0, {L"show query: line 2"}}}},
	{"TimedOutWithoutBeingShown",
		{{Do::line, 1, SHOWN_FIRST}, {Do::later, 0, {}}, {Do::shell, NIN_BALLOONTIMEOUT, {}},
			{Do::line, 2, {L"show query: line 2"}}}},
	{"ShownAfterItTimedOut",
		{{Do::line, 1, SHOWN_FIRST}, {Do::later, 0, {}}, {Do::shell, NIN_BALLOONTIMEOUT, {}},
			{Do::shell, NIN_BALLOONSHOW, {}}, {Do::line, 2, {L"show query: line 2"}}}},
	// Queued behind another program's, or held back by the system: it may still come, so nothing is
	// given after it until the user has been back.
	{"NeverShown",
		{{Do::line, 1, SHOWN_FIRST}, {Do::later, 0, {}}, {Do::line, 2, {}}, {Do::later, 0, {}}, {Do::line, 0, {}},
			{Do::back, 0, {L"delete"}}, {Do::line, 2, {L"add", L"version 4", L"show query: line 4"}}}},
	{"Clicked",
		{{Do::line, 1, SHOWN_FIRST}, {Do::shell, NIN_BALLOONSHOW, {}}, {Do::line, 2, {}},
			{Do::shell, NIN_BALLOONUSERCLICK, {L"delete"}}, {Do::line, 0, {}}}},
	// Busy, quiet or away, the system would say nothing of a notification: none is given, not even the
	// icon, and what waits is given with the next line once the user accepts notifications again.
	{"UserBusy",
		{{Do::user_state, QUNS_BUSY, {}}, {Do::line, 1, {}}, {Do::user_state, QUNS_PRESENTATION_MODE, {}},
			{Do::line, 2, {}}, {Do::user_state, 6 /* QUNS_QUIET_TIME */, {}}, {Do::line, 0, {}},
			{Do::user_state, QUNS_NOT_PRESENT, {}}, {Do::later, 0, {}}, {Do::line, 2, {}},
			{Do::user_state, 7 /* QUNS_APP */, {}},
			{Do::line, 1, {L"add", L"version 4", L"show other: line 1\nand 4 more in query, chan, other"}}}},
	{"UserBusyWhileOneIsShown",
		{{Do::line, 1, SHOWN_FIRST}, {Do::shell, NIN_BALLOONSHOW, {}},
			{Do::user_state, QUNS_RUNNING_D3D_FULL_SCREEN, {}}, {Do::line, 2, {}}, {Do::later, 0, {}},
			{Do::shell, NIN_BALLOONTIMEOUT, {}}, {Do::user_state, QUNS_ACCEPTS_NOTIFICATIONS, {}},
			{Do::later, 0, {}}, {Do::line, 0, {L"show query: line 2\nand 1 more in chan"}}}},
};

void PrintTo(const Sequence &sequence, std::ostream *out) { *out << sequence.name; }

class ShellMessages : public NotificationFixture, public ::testing::WithParamInterface<Sequence> {};

TEST_P(ShellMessages, OneNotificationAtATimeAsTheShellTellsOfIt) {
	const wchar_t *const buffers[] = {L"chan", L"other", L"query"};
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	int lines = 0;
	for (size_t i = 0; i < GetParam().steps.size(); i++) {
		const Step &step = GetParam().steps[i];
		SCOPED_TRACE("step " + std::to_string(i + 1));
		switch (step.what) {
		case Do::line: receive(buffers[step.arg], L"line " + std::to_wstring(++lines)); break;
		case Do::shell: icon_event(UINT(step.arg)); break;
		case Do::later: after_interval(); break;
		case Do::user_state: user_state = QUERY_USER_NOTIFICATION_STATE(step.arg); break;
		case Do::back:
			ASSERT_NO_FATAL_FAILURE(put(Front::main_window));
			ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
			break;
		}
		EXPECT_EQ(calls(), step.calls);
	}
}

INSTANTIATE_TEST_SUITE_P(Sequences, ShellMessages, ::testing::ValuesIn(sequences),
	[](const ::testing::TestParamInfo<Sequence> &info) { return std::string(info.param.name); });

// The system may refuse to bring the window to the front from a click (the foreground lock): the
// notification's state stays until the window is activated.
TEST_F(NotificationFixture, AClickThatCannotBringTheWindowToTheFrontLeavesTheIcon) {
	notification_set_foreground = refused_foreground;
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	receive(L"other", L"<bob> lumo: look");
	icon_event(NIN_BALLOONSHOW);
	calls();
	sent_commands();

	icon_event(NIN_BALLOONUSERCLICK);
	EXPECT_EQ(GetForegroundWindow(), other);
	EXPECT_EQ(calls(), NONE) << "the icon stays while the user is not back";
	EXPECT_EQ(activations(), (std::vector<std::wstring>{L"other"})) << "the buffer clicked for";

	ASSERT_NO_FATAL_FAILURE(put(Front::main_window));
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"}));
}

// The icons from LoadIconMetric where Common Controls 6 has it, else at the system's metrics.
HRESULT WINAPI recorded_icon_metric(HINSTANCE instance, PCWSTR name, int metric, HICON *icon) {
	EXPECT_EQ(instance, GetModuleHandleW(nullptr));
	EXPECT_EQ(name, MAKEINTRESOURCEW(1));
	// A size of its own, so that the icon it gives can be told from the fallback's.
	*icon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 20 + metric, 20 + metric, 0));
	return S_OK;
}
HRESULT WINAPI failed_icon_metric(HINSTANCE, PCWSTR, int, HICON *icon) {
	*icon = nullptr;
	return E_FAIL;
}

TEST(NotificationIcon, ComesFromLoadIconMetricOrAtTheSystemsMetrics) {
	auto saved = notification_load_icon_metric;
	EXPECT_NE(saved, nullptr) << "Common Controls 6 under Wine have it";
	const struct {
		const char *name;
		HRESULT(WINAPI *load)(HINSTANCE, PCWSTR, int, HICON *);
		int small, large;
	} cases[] = {
		{"LoadIconMetric", recorded_icon_metric, 20 + LIM_SMALL, 20 + LIM_LARGE},
		{"LoadIconMetric fails", failed_icon_metric, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON)},
		{"no LoadIconMetric", nullptr, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON)},
		{"the system's", saved, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		notification_load_icon_metric = c.load;
		HICON small = notification_icon(LIM_SMALL), large = notification_icon(LIM_LARGE);
		EXPECT_EQ(icon_side(small), c.small);
		EXPECT_EQ(icon_side(large), c.large);
		DestroyIcon(small);
		DestroyIcon(large);
	}
	notification_load_icon_metric = saved;
}

TEST_F(NotificationFixture, TheTextIsPlainAndCutToWhatTheNotificationHolds) {
	const std::wstring long_name(70, L'n');
	const std::wstring smile = L"\U0001F600";
	struct Case {
		const char *name;
		std::wstring buffer;
		std::wstring text;
		std::vector<std::wstring> more;  // buffers of lines merged into it
		std::wstring title, shown;
	};
	std::vector<std::wstring> many;
	for (int i = 0; i < 30; i++) many.push_back(L"#channel" + std::to_wstring(i));
	std::wstring many_shown = L"and 30 more in #channel0";
	for (int i = 1; i < 30; i++) many_shown += L", #channel" + std::to_wstring(i);
	many_shown = many_shown.substr(0, 126) + L"\u2026";
	const Case cases[] = {
		{"a NUL shows as a replacement", L"other", std::wstring(L"a\0b", 3), {}, L"other", L"a\uFFFDb"},
		{"a long line", L"other", std::wstring(300, L'x'), {}, L"other", std::wstring(254, L'x') + L"\u2026"},
		{"a pair is not cut in two", L"other", std::wstring(253, L'x') + smile + L"yy", {}, L"other",
			std::wstring(253, L'x') + L"\u2026"},
		{"a long buffer name", long_name, L"hi", {}, long_name.substr(0, 62) + L"\u2026", L"hi"},
		{"a long line and more", L"other", std::wstring(300, L'x'), {L"query"}, L"other",
			std::wstring(254 - 20, L'x') + L"\u2026\nand 1 more in query"},
		{"more buffers than there is room for", L"other", L"hi", many, L"other", L"hi\n" + many_shown},
	};
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		for (const std::wstring &name : c.more) {
			if (buffer_by_name(name)) continue;
			mirror.buffers.emplace_back();
			mirror.buffers.back().name = name;
		}
		if (!buffer_by_name(c.buffer)) {
			mirror.buffers.emplace_back();
			mirror.buffers.back().name = c.buffer;
		}
		{
			EventBatch batch;
			receive(c.buffer, c.text);
			for (const std::wstring &name : c.more) receive(name, L"more");
		}
		ASSERT_FALSE(shell.calls.empty());
		const NOTIFYICONDATAW &shown = shell.calls.back().data;
		EXPECT_EQ(std::wstring(shown.szInfoTitle), c.title);
		EXPECT_EQ(std::wstring(shown.szInfo), c.shown);
		shell.calls.clear();
		// The user comes back; the next case starts a notification of its own.
		ASSERT_NO_FATAL_FAILURE(put(Front::main_window));
		ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
		now_ms += NOTIFICATION_INTERVAL_MS;
		shell.calls.clear();
	}
}

// The icon's events: the clicks bring the window back with the notification's buffer, others do not.
struct Click {
	const char *name;
	UINT event;
	bool version_4;  // the system took NOTIFYICON_VERSION_4
	bool minimized;
	bool brings_back;
};

const Click clicks[] = {
	{"notification clicked", NIN_BALLOONUSERCLICK, true, true, true},
	{"notification clicked, old version", NIN_BALLOONUSERCLICK, false, false, true},
	{"icon clicked", NIN_SELECT, true, true, true},
	{"icon chosen with the keyboard", NIN_KEYSELECT, true, false, true},
	{"button up, NIN_SELECT follows", WM_LBUTTONUP, true, true, false},
	{"icon clicked, old version", WM_LBUTTONUP, false, true, true},
	{"right click", WM_CONTEXTMENU, true, false, false},
	{"mouse over the icon", WM_MOUSEMOVE, true, true, false},
	{"notification timed out", NIN_BALLOONTIMEOUT, true, true, false},
};

void PrintTo(const Click &c, std::ostream *out) { *out << c.name; }

class IconEvents : public NotificationFixture, public ::testing::WithParamInterface<Click> {};

TEST_P(IconEvents, AClickBringsTheWindowBackWithTheNotificationsBuffer) {
	const Click &c = GetParam();
	shell.refuse_version = !c.version_4;
	ASSERT_NO_FATAL_FAILURE(put(c.minimized ? Front::main_window_minimized : Front::other_window));
	receive(L"other", L"<bob> lumo: look");
	ASSERT_FALSE(shell.calls.empty());
	shell.calls.clear();
	sent_commands();

	icon_event(c.event, c.version_4);
	if (c.brings_back) {
		EXPECT_FALSE(IsIconic(g.main_window));
		EXPECT_EQ(GetForegroundWindow(), g.main_window);
		EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"}));
		EXPECT_EQ(activations(), (std::vector<std::wstring>{L"other"}));
	} else {
		EXPECT_EQ(bool(IsIconic(g.main_window)), c.minimized);
		EXPECT_EQ(GetForegroundWindow(), c.minimized ? g.main_window : other);
		EXPECT_EQ(calls(), NONE);
		EXPECT_EQ(activations(), NONE);
	}
}

INSTANTIATE_TEST_SUITE_P(Events, IconEvents, ::testing::ValuesIn(clicks),
	[](const ::testing::TestParamInfo<Click> &info) {
		std::string name;
		for (const char *p = info.param.name; *p; p++)
			if (isalnum(static_cast<unsigned char>(*p))) name += *p;
		return name;
	});

TEST_F(NotificationFixture, TheIconComesBackAfterExplorerRestartsWhileItIsNeeded) {
	const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	receive(L"other", L"<bob> lumo: look");
	calls();
	SendMessageW(g.main_window, taskbar_created, 0, 0);
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add", L"version 4"})) << "the icon, not the notification again";

	ASSERT_NO_FATAL_FAILURE(put(Front::main_window));
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"delete"}));
	SendMessageW(g.main_window, taskbar_created, 0, 0);
	EXPECT_EQ(calls(), NONE) << "nothing waits";
}

TEST_F(NotificationFixture, ASystemThatRefusesShowsNothingAndTheProgramGoesOn) {
	shell.refuse = true;
	ASSERT_NO_FATAL_FAILURE(put(Front::other_window));
	receive(L"other", L"<bob> lumo: look");
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add"}));
	EXPECT_EQ(buffer_by_name(L"other")->lines.size(), 1u);
	EXPECT_TRUE(buffer_by_name(L"other")->highlighted);

	now_ms += 300;
	receive(L"other", L"<bob> lumo: again");
	EXPECT_EQ(calls(), NONE) << "not more often than a notification";
	after_interval();
	EXPECT_EQ(calls(), (std::vector<std::wstring>{L"add"})) << "tried again, once";
	EXPECT_EQ(buffer_by_name(L"other")->lines.size(), 2u);

	ASSERT_NO_FATAL_FAILURE(put(Front::main_window));
	EXPECT_EQ(calls(), NONE) << "no icon to remove";
}

TEST_F(NotificationFixture, TheBadgeCountsOtherHighlightedBuffers) {
	const UINT button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");
	const int side = dpi_small_icon_size(g.dpi);
	ASSERT_NO_FATAL_FAILURE(put(Front::main_window_minimized));
	receive(L"other", L"<bob> lumo: look");
	EXPECT_TRUE(overlays.empty()) << "not before the taskbar has made the button";

	SendMessageW(g.main_window, button_created, 0, 0);
	ASSERT_EQ(overlays.size(), 1u);
	EXPECT_TRUE(overlays[0].icon);
	EXPECT_EQ(overlays[0].size, side);
	EXPECT_EQ(overlays[0].description, L"1 buffer with highlights");

	receive(L"chan", L"<bob> lumo: here too");
	EXPECT_EQ(overlays.size(), 1u) << "the current buffer does not count";
	receive(L"query", L"psst", false);
	ASSERT_EQ(overlays.size(), 2u);
	EXPECT_EQ(overlays[1].description, L"2 buffers with highlights");

	// Activating one makes it the current buffer (its mark stays while minimized, but it does not count);
	// the one left loses its mark.
	feed(make::activate(L"other"));
	ASSERT_EQ(overlays.size(), 3u);
	EXPECT_EQ(overlays[2].description, L"1 buffer with highlights");
	feed(make::stats(L"query", 0, 0, false));
	ASSERT_EQ(overlays.size(), 4u);
	EXPECT_FALSE(overlays[3].icon) << "none left";

	for (int i = 0; i < 12; i++) {
		mirror.buffers.emplace_back();
		mirror.buffers.back().name = L"#" + std::to_wstring(i);
		feed(make::stats(mirror.buffers.back().name, 0, 0, true));
	}
	ASSERT_EQ(overlays.size(), 4u + 10u) << "one badge for each count to 9, then one for 9+";
	EXPECT_EQ(overlays.back().description, L"10 buffers with highlights");
}

TEST(TaskbarBadge, ShowsOneToNineThenNinePlusOnARoundMark) {
	const struct {
		size_t count;
		const wchar_t *text;
	} texts[] = {{0, L""}, {1, L"1"}, {9, L"9"}, {10, L"9+"}, {250, L"9+"}};
	for (const auto &t : texts) EXPECT_EQ(taskbar_badge_text(t.count), t.text) << t.count;

	// The mark is opaque in its middle, clear in its corners, and the digits differ from one another.
	auto pixels = [](const wchar_t *text, int size) {
		HICON icon = taskbar_badge_icon(text, size);
		std::vector<uint32_t> out(size_t(size) * size_t(size));
		ICONINFO parts = {};
		EXPECT_TRUE(icon && GetIconInfo(icon, &parts));
		BITMAPINFO info = {};
		info.bmiHeader.biSize = sizeof info.bmiHeader;
		info.bmiHeader.biWidth = size;
		info.bmiHeader.biHeight = -size;
		info.bmiHeader.biPlanes = 1;
		info.bmiHeader.biBitCount = 32;
		HDC dc = GetDC(nullptr);
		EXPECT_EQ(GetDIBits(dc, parts.hbmColor, 0, UINT(size), out.data(), &info, DIB_RGB_COLORS), size);
		ReleaseDC(nullptr, dc);
		DeleteObject(parts.hbmColor);
		DeleteObject(parts.hbmMask);
		DestroyIcon(icon);
		return out;
	};
	for (int size : {16, 24, 32}) {
		SCOPED_TRACE(size);
		std::vector<uint32_t> three = pixels(L"3", size), four = pixels(L"4", size), many = pixels(L"9+", size);
		EXPECT_EQ(three[0] >> 24, 0u) << "a corner";
		EXPECT_EQ(three[size_t(size) * size_t(size) - 1] >> 24, 0u) << "a corner";
		EXPECT_EQ(three[size_t(size / 2) * size_t(size) + 1] >> 24, 255u) << "inside the mark, at its left";
		EXPECT_NE(three, four);
		EXPECT_NE(three, many);
	}
}

}  // namespace
