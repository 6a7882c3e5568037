/*
 * Replaces the program's sound and taskbar flash calls with recorders and builds the buffers and
 * windows the alert tests work on. SetUp clears alert_requests and swaps the function pointers
 * once the main window exists; TearDown puts them back after it has gone. Between the two, put
 * moves the foreground and a test reads alert_requests.
 */
#include "tests/ui/alerts/alert_support.h"

#include <ctime>

#include "ui/alerts/alerts.h"
#include "ui/view/buffer_view.h"

AlertRequests alert_requests;

namespace {

BOOL WINAPI recorded_play(LPCWSTR, HMODULE, DWORD) {
	alert_requests.sounds++;
	return TRUE;
}

BOOL WINAPI recorded_flash(PFLASHWINFO info) {
	alert_requests.flashes.push_back(*info);
	// FlashWindowEx returns the window's state before the call; FALSE is the answer for one not
	// drawn as active.
	return FALSE;
}

}  // namespace

void PrintTo(Front front, std::ostream *out) {
	const char *names[] = {"main window in front", "another window in front", "main window minimized"};
	*out << names[int(front)];
}

void AlertFixture::SetUp() {
	ViewFixture::SetUp();
	alert_requests = AlertRequests{};
	saved_play_ = beep_play_sound;
	saved_flash_ = flash_window_ex;
	beep_play_sound = recorded_play;
	flash_window_ex = recorded_flash;

	for (const wchar_t *name : {L"chan", L"other", L"query"}) {
		mirror.buffers.emplace_back();
		mirror.buffers.back().name = name;
		mirror.buffers.back().kind = Relay::BufferKind::CHANNEL;
	}
	// Index 2 is "query" only if mirror.buffers was empty before the loop.
	mirror.buffers[2].kind = Relay::BufferKind::PRIVATE_MESSAGE;
	when = uint64_t(_time64(nullptr)) * 1000;
	show_long_buffer(mirror.buffers[0], when);
	buffer_scroll_to_bottom();
	other = CreateWindowExW(0, L"Static", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 100,
		nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
	ASSERT_NE(other, nullptr);
}

void AlertFixture::TearDown() {
	if (other) DestroyWindow(other);
	// The main window goes here, still with the recorders in place.
	ViewFixture::TearDown();
	beep_play_sound = saved_play_;
	flash_window_ex = saved_flash_;
}

void AlertFixture::put(Front front) {
	if (IsIconic(g.main_window)) {
		ShowWindow(g.main_window, SW_RESTORE);
		pump(50);
	}
	HWND window = front == Front::other_window ? other : g.main_window;
	SetForegroundWindow(window);
	pump(50);
	// Minimized only after it has come to the front, so the check below expects g.main_window here
	// too.
	if (front == Front::main_window_minimized) {
		ShowWindow(g.main_window, SW_MINIMIZE);
		pump(50);
		ASSERT_TRUE(IsIconic(g.main_window));
	}
	ASSERT_EQ(GetForegroundWindow(), window) << "the test needs this window in front";
}
