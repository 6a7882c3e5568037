// The one TCP connection to the relay over WinSock, and the commands sent on it.
// Every operation that can fail returns false and assigns the text to show to `error`.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>

// The socket around the two socket-free parts; whoever drives the connection gets both.
#include "connection/dispatch.h"
#include "connection/framing.h"

// The socket's side of the connection; the socket-free side is `relay_link`.
struct RelaySocket {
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
};
extern RelaySocket relay_socket;

bool relay_connect_step(std::wstring &error);
bool relay_process_socket_events(std::wstring &error);
bool relay_process_connect_event(int error_code, std::wstring &error);
bool relay_process_socket_event(int event, int error_code, std::wstring &error);
// Reads what has arrived and handles its frames as they complete, until the socket would block or
// the turn's budget is spent (the rest is read on the next turn).
bool relay_try_read(std::wstring &error);
bool relay_process_buffer(std::wstring &error);
bool relay_try_write(std::wstring &error);
void relay_destroy_socket();

// The system's text for a Win32 or WinSock error code, or the code in decimal.
std::wstring format_error_message(int code);
