// The client's mirror of the relay's buffers and servers, and the one process-wide record `g`.
// Windows-only: the record also holds the window handles, fonts and kernel objects.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/buffer_line.h"
#include "client/runs.h"
#include "connection/dispatch.h"
#include "relay/relay.h"

struct Buffer {
	std::wstring name;
	bool hide_unimportant = false;
	Relay::BufferKind kind = {};
	std::wstring server_name;
	std::vector<BufferLine> lines;

	BufferLineItems topic;
	std::wstring modes;

	// The unread tail of `lines`.
	uint32_t new_messages = 0;
	uint32_t new_unimportant_messages = 0;
	bool highlighted = false;

	// The input field while the user is elsewhere.
	std::wstring input;
	uint32_t input_start = 0;
	uint32_t input_end = 0;

	std::vector<std::wstring> history;
	size_t history_at = 0;  // == history.size() while the field holds new text
};

struct Server {
	Relay::ServerState state = {};
	std::wstring user;
	std::wstring user_modes;
};

// The newest buffer switch asked of the relay (client/actions). It stays pending for as long as its
// command waits in `command_callbacks`, so whatever answers it, or drops it, ends it there.
struct ActivateRequest {
	bool asked = false;
	uint32_t seq = 0;         // its command number
	std::wstring name;        // the buffer asked for
	std::wstring asked_from;  // where navigation started then: the buffer that Ctrl+Tab goes back to
};

// The process-wide state. The socket-free connection fields (read and write buffers, command
// numbering and callbacks) come from RelayLink so that the portable core can work on them.
struct Globals : RelayLink {
	// Connection and framing.
	std::wstring host;
	std::wstring port;
	ADDRINFOW *addresses = nullptr;
	ADDRINFOW *address_next = nullptr;
	SOCKET socket = INVALID_SOCKET;
	WSAEVENT socket_event = nullptr;
	HANDLE write_event = nullptr;
	// Reading stops after a bounded amount each turn, so that the window keeps answering; while
	// this is set the socket may hold more, and the next turns read on.
	bool read_pending = false;
	// Once the relay's close is known while bytes may still wait unread: the text to show when they
	// are all taken.
	const wchar_t *close_text = nullptr;

	// Client state.
	std::vector<Buffer> buffers;
	std::wstring buffer_current;
	std::wstring buffer_last;
	std::map<std::wstring, Server> servers;
	ActivateRequest activate_requested;

	// Main window, children, fonts and icons.
	HWND main_window = nullptr;
	HWND topic_view = nullptr;
	HWND buffer_list = nullptr;
	bool buffer_list_held = false;  // redrawn once a burst is processed (buffer_list_hold)
	HWND buffer_view = nullptr;
	HWND log_view = nullptr;
	HWND prompt_label = nullptr;
	HWND status_label = nullptr;
	HWND input_field = nullptr;
	HWND find_field = nullptr;  // the find bar's, hidden while it is closed (ui/find_bar)
	HWND find_count = nullptr;
	HWND history_bar = nullptr;  // the view's scroll bar, for the whole history (ui/history_bar)
	HWND focus_saved = nullptr;
	HICON icon_normal = nullptr;
	HICON icon_highlighted = nullptr;
	HFONT font_normal = nullptr;
	HFONT font_bold = nullptr;
	LOGFONTW font_description = {};
	int font_height = 0;
	UINT dpi = 96;  // the main window's; the fonts, icons and layout are made for it

	// Start-up and main loop.
	HANDLE date_change_timer = nullptr;
};

extern Globals g;

// The first buffer named exactly `name`, or null. Invalidated when `g.buffers` changes size.
Buffer *buffer_by_name(const std::wstring &name);
