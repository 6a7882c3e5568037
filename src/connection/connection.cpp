// The one TCP connection to the relay, over WinSock 2 with an event object that the main loop
// waits on. The socket-free work (numbering, framing, answers) is in dispatch.cpp and framing.cpp.
// connection.h first: it brings <winsock2.h> and <windows.h> before the schema, whose enumerators
// named ERROR the GDI macro of that name would otherwise replace.
#include "connection/connection.h"
#include "connection/address.h"
#include "connection/framing.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "client/events.h"
#include "client/lines.h"

RelaySocket relay_socket;

namespace {

// The writer is told of every frame queued: the main loop wakes for the write event and sends.
void signal_writer() {
	if (relay_socket.write_event)
		SetEvent(relay_socket.write_event);
}
// Constant-initialised to null, so this runs after it whatever the order of the program's files.
[[maybe_unused]] const bool writer_known = (relay_frame_queued = signal_writer, true);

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
	const size_t held = relay_link.read_buffer.size();
	relay_link.read_buffer.resize(held + piece);
	const int n = recv(relay_socket.socket, reinterpret_cast<char *>(relay_link.read_buffer.data() + held), int(piece), 0);
	relay_link.read_buffer.resize(held + (n > 0 ? size_t(n) : 0));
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
	for (; relay_socket.address_next; relay_socket.address_next = relay_socket.address_next->ai_next) {
		relay_socket.socket = socket(relay_socket.address_next->ai_family, relay_socket.address_next->ai_socktype, relay_socket.address_next->ai_protocol);
		if (relay_socket.socket != INVALID_SOCKET)
			break;
	}
	if (!relay_socket.address_next) {
		error = L"Failed to create a socket.";
		return false;
	}

	relay_socket.socket_event = WSACreateEvent();
	// Selecting events also makes the socket non-blocking.
	if (WSAEventSelect(relay_socket.socket, relay_socket.socket_event, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
		error = format_error_message(WSAGetLastError());
		relay_destroy_socket();
		return false;
	}

	if (connect(relay_socket.socket, relay_socket.address_next->ai_addr, static_cast<int>(relay_socket.address_next->ai_addrlen)) == 0) {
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
	if (WSAEnumNetworkEvents(relay_socket.socket, relay_socket.socket_event, &events) == SOCKET_ERROR) {
		error = format_error_message(WSAGetLastError());
		return false;
	}
	if ((events.lNetworkEvents & FD_CONNECT) &&
		!relay_process_connect_event(events.iErrorCode[FD_CONNECT_BIT], error))
		return false;
	// The relay's close, when it comes with bytes to read, is reported as reading it would have.
	if ((events.lNetworkEvents & FD_CLOSE) && (events.lNetworkEvents & FD_READ) && !relay_socket.close_text)
		relay_socket.close_text = L"Server closed the connection.";
	// What a bounded turn left in the socket is read on as if FD_READ had come again.
	if (relay_socket.read_pending && !(events.lNetworkEvents & FD_CLOSE))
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
		// This address failed; the next one is tried, and only the last one's reason is reported.
		relay_destroy_socket();
		relay_socket.address_next = relay_socket.address_next->ai_next;
		if (!relay_socket.address_next) {
			// The first line is what the program has always said; the rest says where and why.
			error = relay_failure_text(L"Connection failed.", relay_socket.host, relay_socket.port,
				format_error_message(error_code));
			return false;
		}
		return relay_connect_step(error);
	}

	// Whatever was queued before the connection existed is dropped, callbacks and all: the handshake
	// goes first, and nothing later reports the dropped commands as unanswered.
	relay_link.connected = true;
	relay_link.read_buffer.clear();
	relay_link_drop_unsent(relay_link);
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
		if (!relay_socket.close_text)
			relay_socket.close_text = L"Connection closed.";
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
			relay_socket.read_pending = false;
			error = relay_socket.close_text ? relay_socket.close_text : L"Server closed the connection.";
			return false;
		}
		if (n == SOCKET_ERROR) {
			const int code = WSAGetLastError();
			if (code == WSAEWOULDBLOCK) {
				relay_socket.read_pending = false;
				if (!relay_socket.close_text)
					return true;
				// Everything before the close is in.
				error = relay_socket.close_text;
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
			relay_socket.read_pending = true;
			WSASetEvent(relay_socket.socket_event);
			return true;
		}
	}
}

bool relay_process_buffer(std::wstring &error) {
	// The frames at hand are one batch, wherever they came from: what they change is drawn once.
	EventBatch batch;
	if (!relay_link_process_frames(relay_link, relay_process_message, error))
		return false;
	// What one long frame needed is not kept once it is processed.
	if (relay_link.read_buffer.capacity() > 4 * 1024 * 1024 && relay_link.read_buffer.size() < 1024 * 1024)
		relay_link.read_buffer.shrink_to_fit();
	return true;
}

bool relay_try_write(std::wstring &error) {
	// Reset first, so that a relay_send from here on signals anew.
	ResetEvent(relay_socket.write_event);
	// Before FD_CONNECT is handled the bytes stay queued; the connection drops them anyway.
	if (!relay_link.connected)
		return true;
	while (!relay_link.write_buffer.empty()) {
		const int offered = static_cast<int>(std::min<size_t>(relay_link.write_buffer.size(), INT_MAX));
		const int n = send(relay_socket.socket, reinterpret_cast<const char *>(relay_link.write_buffer.data()), offered, 0);
		if (n == SOCKET_ERROR) {
			const int code = WSAGetLastError();
			if (code == WSAEWOULDBLOCK)
				return true;
			error = format_error_message(code);
			return false;
		}
		relay_link.write_buffer.erase(relay_link.write_buffer.begin(), relay_link.write_buffer.begin() + n);
	}
	return true;
}

void relay_destroy_socket() {
	closesocket(relay_socket.socket);
	relay_socket.socket = INVALID_SOCKET;
	WSACloseEvent(relay_socket.socket_event);
	relay_socket.socket_event = nullptr;
	relay_link.connected = false;
	relay_socket.read_pending = false;
	relay_link.read_buffer.clear();
	relay_link.write_buffer.clear();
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
