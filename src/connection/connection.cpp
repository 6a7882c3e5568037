// The one TCP connection to the relay, over WinSock 2 with an event object that the main loop
// waits on. The socket-free work (numbering, framing, answers) is in dispatch.cpp and framing.cpp.
// state.h first: it brings <winsock2.h> and <windows.h> before the schema, whose enumerators named
// ERROR the GDI macro of that name would otherwise replace.
#include "client/state.h"
#include "connection/connection.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "client/events.h"
#include "ui/app.h"
#include "ui/status.h"

bool relay_connect_step(std::wstring &error) {
	for (; g.address_next; g.address_next = g.address_next->ai_next) {
		g.socket = socket(g.address_next->ai_family, g.address_next->ai_socktype, g.address_next->ai_protocol);
		if (g.socket != INVALID_SOCKET)
			break;
	}
	if (!g.address_next) {
		error = L"Failed to create a socket.";
		return false;
	}

	g.socket_event = WSACreateEvent();
	// Selecting events also makes the socket non-blocking.
	if (WSAEventSelect(g.socket, g.socket_event, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
		error = format_error_message(WSAGetLastError());
		relay_destroy_socket();
		return false;
	}

	if (connect(g.socket, g.address_next->ai_addr, static_cast<int>(g.address_next->ai_addrlen)) == 0) {
		error = L"Connection succeeded unexpectedly early.";
		relay_destroy_socket();
		return false;
	}
	const int code = WSAGetLastError();
	if (code == WSAEWOULDBLOCK)
		return true;
	error = format_error_message(code);
	relay_destroy_socket();
	return false;
}

bool relay_process_socket_events(std::wstring &error) {
	WSANETWORKEVENTS events = {};
	if (WSAEnumNetworkEvents(g.socket, g.socket_event, &events) == SOCKET_ERROR) {
		error = format_error_message(WSAGetLastError());
		return false;
	}
	if ((events.lNetworkEvents & FD_CONNECT) &&
		!relay_process_connect_event(events.iErrorCode[FD_CONNECT_BIT], error))
		return false;
	// A connection that completes together with FD_WRITE sends its handshake in this same call.
	for (int bit : {FD_READ_BIT, FD_WRITE_BIT, FD_CLOSE_BIT}) {
		if ((events.lNetworkEvents & (1 << bit)) &&
			!relay_process_socket_event(1 << bit, events.iErrorCode[bit], error))
			return false;
	}
	return true;
}

bool relay_process_connect_event(int error_code, std::wstring &error) {
	if (error_code) {
		// This address failed; its own error is not reported, only running out of addresses is.
		relay_destroy_socket();
		g.address_next = g.address_next->ai_next;
		if (!g.address_next) {
			error = L"Connection failed.";
			return false;
		}
		return relay_connect_step(error);
	}

	// Whatever was queued before the connection existed is dropped: the handshake goes first.
	g.connected = true;
	g.read_buffer.clear();
	g.write_buffer.clear();
	auto hello = std::make_unique<Relay::CommandData_Hello>();
	hello->version = 3;
	relay_send(std::move(hello));
	return true;
}

bool relay_process_socket_event(int event, int error_code, std::wstring &error) {
	if (error_code) {
		relay_destroy_socket();
		error = format_error_message(error_code);
		return false;
	}
	switch (event) {
	case FD_READ: {
		// A burst is taken a block at a time, each processed before the next is read, so that its bytes
		// are never all held at once. Events just processed may have queued commands, such as answers
		// to pings.
		bool more = true;
		while (more)
			if (!relay_try_read(error, more) || !relay_process_buffer(error))
				return false;
		return relay_try_write(error);
	}
	case FD_WRITE:
		return relay_try_write(error);
	case FD_CLOSE:
		error = L"Connection closed.";
		return false;
	default:
		return true;
	}
}

bool relay_try_read(std::wstring &error, bool &more) {
	// Received straight into the buffer, in large pieces: under Wine every recv is a round trip to its
	// server.
	const size_t kPiece = 64 * 1024, kBlock = 1024 * 1024;
	more = false;
	for (size_t taken = 0; taken < kBlock; taken += kPiece) {
		const size_t held = g.read_buffer.size();
		g.read_buffer.resize(held + kPiece);
		const int n = recv(g.socket, reinterpret_cast<char *>(g.read_buffer.data() + held), int(kPiece), 0);
		g.read_buffer.resize(held + (n > 0 ? size_t(n) : 0));
		if (n == 0) {
			error = L"Server closed the connection.";
			return false;
		}
		if (n == SOCKET_ERROR) {
			const int code = WSAGetLastError();
			if (code == WSAEWOULDBLOCK)
				return true;
			error = format_error_message(code);
			return false;
		}
	}
	more = true;
	return true;
}

bool relay_process_buffer(std::wstring &error) {
	// A burst, such as a synchronisation, may add dozens of buffers and count thousands of lines: the
	// list then updates its scroll bar and paints once for all of them, not once for each (under
	// Wine that cost about 3 ms an added buffer and 30 us a counted line). A line or two at a time
	// is shown as it comes.
	const bool burst = g.read_buffer.size() >= 64 * 1024;
	if (burst)
		buffer_list_hold();
	const bool processed = relay_link_process_frames(g, relay_process_message, error);
	if (burst)
		buffer_list_release();
	if (!processed)
		return false;
	// What one long frame needed is not kept once it is processed.
	if (g.read_buffer.capacity() > 4 * 1024 * 1024 && g.read_buffer.size() < 1024 * 1024)
		g.read_buffer.shrink_to_fit();
	return true;
}

bool relay_try_write(std::wstring &error) {
	// Reset first, so that a relay_send from here on signals anew.
	ResetEvent(g.write_event);
	// Before FD_CONNECT is handled the bytes stay queued; the connection drops them anyway.
	if (!g.connected)
		return true;
	while (!g.write_buffer.empty()) {
		const int offered = static_cast<int>(std::min<size_t>(g.write_buffer.size(), INT_MAX));
		const int n = send(g.socket, reinterpret_cast<const char *>(g.write_buffer.data()), offered, 0);
		if (n == SOCKET_ERROR) {
			const int code = WSAGetLastError();
			if (code == WSAEWOULDBLOCK)
				return true;
			error = format_error_message(code);
			return false;
		}
		g.write_buffer.erase(g.write_buffer.begin(), g.write_buffer.begin() + n);
	}
	return true;
}

void relay_destroy_socket() {
	closesocket(g.socket);
	g.socket = INVALID_SOCKET;
	WSACloseEvent(g.socket_event);
	g.socket_event = nullptr;
	g.connected = false;
	g.read_buffer.clear();
	g.write_buffer.clear();
}

std::wstring format_error_message(int code) {
	wchar_t *text = nullptr;
	const DWORD length = FormatMessageW(
		FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
		static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
	if (!length) {
		if (text)
			LocalFree(text);
		return std::to_wstring(code);
	}
	std::wstring message(text, length);
	LocalFree(text);
	return message;
}

void relay_send(std::unique_ptr<Relay::CommandData> data, ResponseCallback callback) {
	static const ResponseCallback generic = on_relay_generic_response;
	if (relay_link_send(g, std::move(data), std::move(callback), generic))
		SetEvent(g.write_event);
}

void relay_process_callbacks(uint32_t seq, const std::wstring &error, const Relay::ResponseData *response) {
	relay_link_process_callbacks(g, seq, error, response);
}

void on_relay_generic_response(std::wstring error, const Relay::ResponseData *response) {
	if (!response)
		show_error_message(error.c_str());
}
