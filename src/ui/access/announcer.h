// Announcements for screen readers, through UI Automation notifications on the main window (Windows 10
// 1709 on; nothing is said on older systems). While Lumo is in front: a highlight or a private line in
// any buffer ("alice in #random: the text"), the lines arriving in the current buffer while the reader
// follows it, and a switch of buffer with its unread count. At most one announcement of lines a second:
// what comes meanwhile is merged ("12 new lines in #flood"; highlights are kept, merged at worst).
// Nothing is said, or kept, while Lumo is not in front; notifications serve then.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <cstddef>
#include <string>

#include "client/state.h"

// The least time between two announcements of lines, in milliseconds.
constexpr ULONGLONG ANNOUNCE_INTERVAL_MS = 1000;

// Line `index` of the current buffer was added to the view; `read` says the reader follows the end
// (and nothing covers the view).
void announce_line_shown(const Buffer &current, size_t index, bool read);
// Line `index` of `buffer` highlights the user, or is a private line.
void announce_line_signalled(const Buffer &buffer, size_t index);
// `buffer` became the current one.
void announce_switch(const Buffer &buffer);
// Says what the reports of a batch gathered, or, when the last announcement was too recent, once the
// interval is over.
void announce_due();

// UiaRaiseNotificationEvent and UiaHostProviderFromHwnd as looked up at the first announcement (null
// where the system has none), and the clock; tests replace them to hear what is said.
struct AnnounceCalls {
	HRESULT(WINAPI *host_provider_from_hwnd)(HWND window, IUnknown **provider) = nullptr;
	HRESULT(WINAPI *raise_notification)(IUnknown *provider, int kind, int processing, BSTR text, BSTR activity) = nullptr;
	ULONGLONG(WINAPI *clock)() = GetTickCount64;
};
AnnounceCalls &announce_calls();
