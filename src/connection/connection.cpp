// The one TCP connection to the relay, over WinSock 2 with an event object that the main loop
// waits on. The socket-free work (numbering, framing, answers) is in dispatch.cpp and framing.cpp.
// state.h first: it brings <winsock2.h> and <windows.h> before the schema, whose enumerators named
// ERROR the GDI macro of that name would otherwise replace.
#include "client/state.h"
#include "connection/connection.h"
#include "connection/framing.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "client/events.h"
#include "client/lines.h"
#include "ui/app.h"

namespace {

// One turn of the main loop reads at most about this much before the window's messages get their
// turn again: a flood of frames must not keep the window from painting and answering keys. 1 MiB is
// some 9 000 chat lines, about 20 ms of storing them under Wine; 20 ms is well below what a user
// notices as a stall, and fewer, longer turns spend less on the loop and the receives between them.
constexpr size_t READ_BUDGET_BYTES = 1024 * 1024;
constexpr LONGLONG READ_BUDGET_MS = 20;

LONGLONG milliseconds_now() {
	LARGE_INTEGER count = {}, frequency = {};
	QueryPerformanceCounter(&count);
	QueryPerformanceFrequency(&frequency);
	return frequency.QuadPart ? count.QuadPart * 1000 / frequency.QuadPart : 0;
}

// Before a reset or error is reported, whatever the socket still gives is taken and its frames
// handled, so that the relay's last lines are not lost with the connection.
// Receives up to `piece` bytes straight onto the end of the read buffer; recv's result.
int receive_piece(size_t piece) {
	const size_t held = g.read_buffer.size();
	g.read_buffer.resize(held + piece);
	const int n = recv(g.socket, reinterpret_cast<char *>(g.read_buffer.data() + held), int(piece), 0);
	g.read_buffer.resize(held + (n > 0 ? size_t(n) : 0));
	return n;
}

void read_what_is_left() {
	std::wstring ignored;
	while (receive_piece(64 * 1024) > 0)
		if (!relay_process_buffer(ignored))
			return;
}

}  // namespace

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
	// An address that fails at once (no route to it, say) is no different from one that fails
	// later: the next one is tried.
	return relay_process_connect_event(code, error);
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
	// The relay's close, when it comes with bytes to read, is reported as reading it would have.
	if ((events.lNetworkEvents & FD_CLOSE) && (events.lNetworkEvents & FD_READ) && !g.close_text)
		g.close_text = L"Server closed the connection.";
	// What a bounded turn left in the socket is read on as if FD_READ had come again.
	if (g.read_pending && !(events.lNetworkEvents & FD_CLOSE))
		events.lNetworkEvents |= FD_READ;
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

	// Whatever was queued before the connection existed is dropped, callbacks and all: the handshake
	// goes first, and nothing later reports the dropped commands as unanswered.
	g.connected = true;
	g.read_buffer.clear();
	relay_link_drop_unsent(g);
	auto hello = std::make_unique<Relay::CommandData_Hello>();
	hello->version = 3;
	relay_send(std::move(hello));
	return true;
}

bool relay_process_socket_event(int event, int error_code, std::wstring &error) {
	if (error_code) {
		if (event == FD_READ || event == FD_CLOSE) {
			EventBatch batch;
			read_what_is_left();
		}
		relay_destroy_socket();
		error = format_error_message(error_code);
		return false;
	}
	switch (event) {
	case FD_READ: {
		bool read = false;
		{
			// The frames of one turn are one batch: the view, list and icon are drawn once for them.
			EventBatch batch;
			read = relay_try_read(error);
		}
		// Events just processed may have queued commands, such as answers to pings.
		return read && relay_try_write(error);
	}
	case FD_WRITE:
		return relay_try_write(error);
	case FD_CLOSE: {
		// Bytes that arrived before the close are taken first; the close is reported once they are.
		if (!g.close_text)
			g.close_text = L"Connection closed.";
		bool read = false;
		{
			EventBatch batch;
			read = relay_try_read(error);
		}
		return read && relay_try_write(error);
	}
	default:
		return true;
	}
}

bool relay_try_read(std::wstring &error) {
	const LONGLONG started = milliseconds_now();
	size_t taken = 0;
	// Received straight into the buffer, in pieces that grow as the turn goes on: under Wine every recv
	// is a round trip to its server, and a short exchange needs no big piece.
	size_t piece = 8 * 1024;
	for (;;) {
		const int n = receive_piece(piece);
		if (n == 0) {
			g.read_pending = false;
			error = g.close_text ? g.close_text : L"Server closed the connection.";
			return false;
		}
		if (n == SOCKET_ERROR) {
			const int code = WSAGetLastError();
			if (code == WSAEWOULDBLOCK) {
				g.read_pending = false;
				if (!g.close_text)
					return true;
				// Everything before the close is in.
				error = g.close_text;
				return false;
			}
			error = format_error_message(code);
			return false;
		}
		// Frames are handled as they complete, so the read buffer never holds more than this read
		// and one incomplete frame.
		if (!relay_process_buffer(error))
			return false;
		taken += size_t(n);
		piece = std::min<size_t>(piece * 2, 256 * 1024);
		if (taken >= READ_BUDGET_BYTES || milliseconds_now() - started >= READ_BUDGET_MS) {
			// The rest waits for the next turn, which the signalled event brings once the window's
			// messages have been handled. That a turn stopped with bytes left is all the view is told:
			// it decides itself whether its lines wait for more of the same burst.
			g.read_pending = true;
			WSASetEvent(g.socket_event);
			return true;
		}
	}
}

bool relay_process_buffer(std::wstring &error) {
	// The frames at hand are one batch, wherever they came from: what they change is drawn once.
	EventBatch batch;
	if (!relay_link_process_frames(g, relay_process_message, error))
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
	g.read_pending = false;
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
