/*
 * Drives a relay over a TCP control connection: each step goes out as one line of text and one
 * line comes back. connect_from_env finds the address and hands over to connect, which opens the
 * socket; the other requests all pass through call, and expect and wait_client repeat theirs until
 * the relay stops answering with a timeout. Received bytes beyond the current line wait in
 * pending_ for the next call. A failed send or receive drops the connection, and later steps then
 * return an error text until connect succeeds again.
 */
#include "relay_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tools/relay/literal.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
static const NativeSocket kNoSocket = INVALID_SOCKET;
static int last_socket_error() { return WSAGetLastError(); }
static void close_native(NativeSocket s) { closesocket(s); }
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
using NativeSocket = int;
static const NativeSocket kNoSocket = -1;
static int last_socket_error() { return errno; }
static void close_native(NativeSocket s) { ::close(s); }
#endif

namespace {

// A reply that never comes means the relay hangs; fail the call rather than the whole test run.
const int kReplyTimeoutSeconds = 120;

// The member keeps the socket as uintptr_t, which takes either platform's type; on POSIX the -1 of
// kNoSocket comes back as -1.
NativeSocket as_native(uintptr_t s) { return static_cast<NativeSocket>(s); }

// Accepts decimal 1 to 65535 and leaves port untouched otherwise. Trailing characters fail, as in
// "80x", and a number too large for strtoul comes back as ULONG_MAX and fails the range check.
bool parse_port(const char *text, uint16_t &port) {
	if (!text || !*text)
		return false;
	char *end = nullptr;
	unsigned long value = std::strtoul(text, &end, 10);
	if (*end != '\0' || value == 0 || value > 65535)
		return false;
	port = static_cast<uint16_t>(value);
	return true;
}

}  // namespace

RelayControl::RelayControl() : socket_(static_cast<uintptr_t>(kNoSocket)) {}

RelayControl::~RelayControl() {
	disconnect();
#ifdef _WIN32
	// Balances the one WSAStartup in connect, and runs after disconnect because the socket must be
	// closed while Winsock is still up.
	if (started_)
		WSACleanup();
#endif
}

bool RelayControl::connected() const { return have_socket_; }

// May be called with nothing connected. Clearing pending_ matters for reconnecting: a leftover
// line from the old connection would otherwise be taken as the reply to the first new step.
void RelayControl::disconnect() {
	if (have_socket_)
		close_native(as_native(socket_));
	socket_ = static_cast<uintptr_t>(kNoSocket);
	have_socket_ = false;
	pending_.clear();
}

bool RelayControl::connect_from_env() {
	const char *control = std::getenv("LUMO_RELAY_CONTROL");
	const char *relay = std::getenv("LUMO_RELAY_PORT");
	if (!control || !relay) {
		last_error_ = "LUMO_RELAY_CONTROL and LUMO_RELAY_PORT must be set (tools/relay/with-relay.sh does it)";
		return false;
	}
	std::string address = control;
	// The last colon separates the port, so a host with colons of its own stays whole: "::1:7000"
	// gives "::1" and 7000.
	size_t colon = address.rfind(':');
	uint16_t control_port = 0, relay_port = 0;
	// The npos test has to come first, since npos + 1 wraps to 0 and the whole address would be
	// parsed as a port.
	if (colon == std::string::npos || !parse_port(address.c_str() + colon + 1, control_port) ||
	    !parse_port(relay, relay_port)) {
		last_error_ = "cannot read LUMO_RELAY_CONTROL=" + address + " LUMO_RELAY_PORT=" + relay;
		return false;
	}
	return connect(address.substr(0, colon), control_port, relay_port);
}

bool RelayControl::connect(const std::string &host, uint16_t control_port, uint16_t relay_port) {
	// The old connection goes first, so a failed attempt leaves the object disconnected rather
	// than still talking to the previous relay.
	disconnect();
#ifdef _WIN32
	if (!started_) {
		WSADATA wsa;
		if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
			last_error_ = "WSAStartup failed";
			return false;
		}
		started_ = true;
	}
#endif
	addrinfo hints;
	std::memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	addrinfo *list = nullptr;
	std::string service = std::to_string(control_port);
	if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
		last_error_ = "cannot resolve " + host;
		return false;
	}
	NativeSocket s = kNoSocket;
	int code = 0;
	for (addrinfo *a = list; a; a = a->ai_next) {
		s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
		if (s == kNoSocket) {
			code = last_socket_error();
			continue;
		}
		if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0)
			break;
		// Saved before closing, which may overwrite the error code. Resetting s afterwards is what
		// lets the check below the loop recognise that no address worked.
		code = last_socket_error();
		close_native(s);
		s = kNoSocket;
	}
	freeaddrinfo(list);
	if (s == kNoSocket) {
		last_error_ = "cannot connect to " + host + ":" + service + " (error " + std::to_string(code) + ")";
		return false;
	}
	// Steps are single short lines; do not let Nagle hold one back waiting for the previous reply's ACK.
	int one = 1;
	setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
#ifdef _WIN32
	// Windows takes this timeout as milliseconds in a DWORD, other systems as a timeval. It limits
	// each recv, not the whole call.
	DWORD timeout = kReplyTimeoutSeconds * 1000;
	setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
#else
	timeval timeout = {kReplyTimeoutSeconds, 0};
	setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
#endif
	socket_ = static_cast<uintptr_t>(s);
	have_socket_ = true;
	relay_port_ = relay_port;
	last_error_.clear();
	return true;
}

// Failures come back as text starting with "error control:" and are not thrown, so callers handle
// them like any other reply.
std::string RelayControl::call(const std::string &step) {
	if (!have_socket_)
		return "error control: not connected";
	// An embedded newline would send two steps and bring two replies, leaving later calls one
	// reply behind.
	if (step.find('\n') != std::string::npos)
		return "error control: a step is one line";
	std::string line = step + "\n";
	NativeSocket s = as_native(socket_);
	size_t sent = 0;
	while (sent < line.size()) {
#ifdef _WIN32
		int n = ::send(s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
#else
		// Without MSG_NOSIGNAL, writing to a connection the relay has closed would raise SIGPIPE
		// and end the test process.
		ssize_t n = ::send(s, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
#endif
		if (n <= 0) {
			last_error_ = "send failed (error " + std::to_string(last_socket_error()) + ")";
			disconnect();
			return "error control: " + last_error_;
		}
		sent += static_cast<size_t>(n);
	}
	for (;;) {
		// One recv may bring part of a line or more than one. With "ok\r\nnext" buffered, this
		// returns "ok" and keeps "next" for later.
		size_t end = pending_.find('\n');
		if (end != std::string::npos) {
			std::string reply = pending_.substr(0, end);
			pending_.erase(0, end + 1);
			if (!reply.empty() && reply.back() == '\r')
				reply.pop_back();
			return reply;
		}
		char chunk[4096];
#ifdef _WIN32
		int n = ::recv(s, chunk, static_cast<int>(sizeof chunk), 0);
#else
		ssize_t n = ::recv(s, chunk, sizeof chunk, 0);
#endif
		if (n <= 0) {
			// Zero means the relay closed its end; a negative result covers errors and the receive
			// timeout. The code is read before disconnect can change it.
			last_error_ = n == 0 ? std::string("the relay closed the control connection")
			                     : "no reply (error " + std::to_string(last_socket_error()) + ")";
			disconnect();
			return "error control: " + last_error_;
		}
		pending_.append(chunk, static_cast<size_t>(n));
	}
}

bool RelayControl::ok(const std::string &step) { return call(step) == "ok"; }

// An empty list can mean an error reply as well as no commands. Otherwise n tabs give n + 1 lines.
std::vector<std::string> RelayControl::commands() {
	std::vector<std::string> lines;
	std::string reply = call("commands");
	if (is_error(reply) || reply.empty())
		return lines;
	// Lines are separated by tabs; a tab inside a string is always escaped as \t.
	size_t start = 0;
	for (;;) {
		size_t tab = reply.find('\t', start);
		lines.push_back(reply.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
		if (tab == std::string::npos)
			break;
		start = tab + 1;
	}
	return lines;
}

// The waiting happens here instead of in the relay, so pump can run between attempts. The deadline
// is checked after the call, so even a timeout of 0 sends the step once; any reply not starting
// with the 13 characters "error timeout" returns at once, other errors included.
static std::string poll_until(RelayControl &control, const std::string &step, const std::function<void()> &pump,
                              int timeout_ms) {
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		if (pump)
			pump();
		std::string reply = control.call(step);
		if (reply.compare(0, 13, "error timeout") != 0 || std::chrono::steady_clock::now() >= deadline)
			return reply;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

std::string RelayControl::expect(const std::string &what, const std::function<void()> &pump, int timeout_ms) {
	return poll_until(*this, "expect timeout=0 " + what, pump, timeout_ms);
}

std::string RelayControl::wait_client(const std::function<void()> &pump, int timeout_ms) {
	return poll_until(*this, "wait_client timeout=0", pump, timeout_ms);
}

std::string RelayControl::quote(const std::string &utf8) { return TestRelay::quote_bytes(utf8, false); }

std::string RelayControl::quote(const std::wstring &utf16) {
	std::string out = "\"";
	for (size_t i = 0; i < utf16.size(); i++) {
		// Elements are treated as UTF-16 units even where wchar_t is 32 bits wide, so higher bits
		// are dropped.
		uint32_t c = static_cast<uint32_t>(utf16[i]) & 0xFFFF;
		if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size()) {
			uint32_t low = static_cast<uint32_t>(utf16[i + 1]) & 0xFFFF;
			if (low >= 0xDC00 && low <= 0xDFFF) {
				// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i++ skips
				// the low half, which would otherwise be escaped as unpaired.
				c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
		}
		if (c >= 0xD800 && c <= 0xDFFF) {
			// Not representable in UTF-8: keep it visible as an escape, which the relay refuses.
			char escape[16];
			std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
			out += escape;
			continue;
		}
		std::string bytes;
		TestRelay::append_utf8(bytes, c);
		for (unsigned char b : bytes)
			TestRelay::append_literal_byte(out, b, false);
	}
	return out + "\"";
}
