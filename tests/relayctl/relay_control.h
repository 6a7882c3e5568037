// A client for the test relay's control connection (tools/relay/README.md): one line out, one line back.
// Builds for Windows (WinSock, for the tests under Wine) and natively (POSIX, for the relay's own tests).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RelayControl {
public:
	RelayControl();
	~RelayControl();
	RelayControl(const RelayControl &) = delete;
	RelayControl &operator=(const RelayControl &) = delete;

	// Connects to the address in LUMO_RELAY_CONTROL ("host:port") and takes the relay's own port from
	// LUMO_RELAY_PORT. False when either is missing or the connection fails; last_error() says why.
	bool connect_from_env();
	bool connect(const std::string &host, uint16_t control_port, uint16_t relay_port);
	void disconnect();
	bool connected() const;

	// Sends one scenario step and waits for its one-line reply ("ok", "error <text>" or the step's
	// result), returned without the line end. A broken control connection gives "error control: ...".
	std::string call(const std::string &step);

	// The port the relay accepts Lumo's connections on.
	uint16_t relay_port() const { return relay_port_; }
	const std::string &last_error() const { return last_error_; }

	// call() that must answer "ok".
	bool ok(const std::string &step);

	// Every command received since the last reset, one decoded line each.
	std::vector<std::string> commands();

	// Repeats `expect timeout=0 <what>` with `pump` run before each attempt until a command is there or
	// `timeout_ms` has passed, so that a single-threaded test can keep its own connection moving while it
	// waits. Returns the relay's last reply: the decoded command line, or "error ...".
	std::string expect(const std::string &what, const std::function<void()> &pump, int timeout_ms = 5000);

	// The same for `wait_client timeout=0`.
	std::string wait_client(const std::function<void()> &pump, int timeout_ms = 5000);

	// A string literal of the step language holding these UTF-8 bytes, or this UTF-16 text (one code unit
	// per element, also where wchar_t is 32 bits; lone surrogates are written as \u{D800}-style escapes
	// that the relay rejects).
	static std::string quote(const std::string &utf8);
	static std::string quote(const std::wstring &utf16);

	// A reply that is a failure.
	static bool is_error(const std::string &reply) { return reply.compare(0, 5, "error") == 0; }

private:
	uintptr_t socket_;  // SOCKET on Windows, a file descriptor natively; kept opaque to spare includes
	bool have_socket_ = false;
	bool started_ = false;  // WSAStartup done (Windows)
	uint16_t relay_port_ = 0;
	std::string last_error_;
	std::string pending_;  // bytes received past the last reply
};
