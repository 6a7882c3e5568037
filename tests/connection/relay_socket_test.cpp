// The WinSock connection against the test relay on loopback, driven the way the main loop drives
// it: wait for the write event or the socket's event and hand over to the connection.
#include "tests/fixture/fresh_state.h"
#include "tests/fixture/closed_port.h"
#include "ui/shell/globals.h"
#include "connection/connection.h"
#include "connection/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "relay_control.h"

namespace {

struct Winsock : ::testing::Environment {
	void SetUp() override {
		WSADATA data;
		ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
	}
	void TearDown() override { WSACleanup(); }
};
const auto *const winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

std::string narrow(const std::wstring &text) {
	std::string utf8;
	CorvidXDR::wstring_to_utf8(text, utf8);
	return utf8;
}

// An address entry made by hand, as resolution would have made it.
struct Entry {
	ADDRINFOW info = {};
	sockaddr_in address = {};

	Entry(int family, uint16_t port, uint32_t host = INADDR_LOOPBACK) {
		address.sin_family = AF_INET;
		address.sin_port = htons(port);
		address.sin_addr.s_addr = htonl(host);
		info.ai_family = family;
		info.ai_socktype = SOCK_STREAM;
		info.ai_protocol = IPPROTO_TCP;
		info.ai_addrlen = sizeof address;
		info.ai_addr = reinterpret_cast<sockaddr *>(&address);
	}
};

class RelaySocket : public ::testing::Test {
protected:
	RelayControl relay;
	std::wstring error;
	bool failed = false;
	std::vector<size_t> partial_reads;  // read buffer sizes seen between turns
	bool partial_write = false;         // a send left bytes queued

	void SetUp() override {
		start_afresh();
		error.clear();
		failed = false;
		partial_reads.clear();
		partial_write = false;
		answers.clear();
		relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
		ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
		ASSERT_EQ(relay.call("reset"), "ok");
	}

	void TearDown() override {
		if (relay_socket.socket != INVALID_SOCKET)
			relay_destroy_socket();
		if (relay_socket.addresses)
			FreeAddrInfoW(relay_socket.addresses);
		CloseHandle(relay_socket.write_event);
		start_afresh();
		relay.call("reset");
	}

	std::wstring relay_port() const { return std::to_wstring(relay.relay_port()); }

	// Resolution and the first attempt, as start-up makes them.
	bool start(const std::wstring &host, const std::wstring &port) {
		relay_socket.host = host;
		relay_socket.port = port;
		ADDRINFOW hints = {};
		hints.ai_socktype = SOCK_STREAM;
		hints.ai_protocol = IPPROTO_TCP;
		if (int code = GetAddrInfoW(relay_socket.host.c_str(), relay_socket.port.c_str(), &hints, &relay_socket.addresses)) {
			error = format_error_message(code);
			return false;
		}
		relay_socket.address_next = relay_socket.addresses;
		return relay_connect_step(error);
	}

	// One turn of the main loop: the write event is served before the socket's event.
	bool turn(DWORD timeout_ms) {
		HANDLE handles[2] = {relay_socket.write_event, relay_socket.socket_event};
		const DWORD count = relay_socket.socket_event ? 2 : 1;
		const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
		bool carry_on = true;
		if (woken == WAIT_OBJECT_0)
			carry_on = relay_try_write(error);
		else if (woken == WAIT_OBJECT_0 + 1)
			carry_on = relay_process_socket_events(error);
		if (carry_on && !relay_link.read_buffer.empty())
			partial_reads.push_back(relay_link.read_buffer.size());
		if (carry_on && woken != WAIT_TIMEOUT && !relay_link.write_buffer.empty() && relay_socket.socket != INVALID_SOCKET)
			partial_write = true;
		return carry_on;
	}

	// For the relay's polling waits; stops at the first failure, which the test then checks.
	std::function<void()> pump = [this] {
		if (!failed)
			failed = !turn(5);
	};

	// Turns until the connection fails or the time is up; the error, or empty when none came.
	std::wstring run_until_failure(int timeout_ms = 5000) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		while (!failed && std::chrono::steady_clock::now() < deadline)
			failed = !turn(20);
		return failed ? error : std::wstring();
	}

	// Connected, the handshake received by the relay and answered.
	void connect_and_greet() {
		ASSERT_TRUE(start(L"127.0.0.1", relay_port())) << narrow(error);
		ASSERT_EQ(relay.wait_client(pump), "ok");
		ASSERT_EQ(relay.expect("hello seq=1", pump), "#1 hello version=3 blob=\"\" value=0");
		ASSERT_EQ(relay.call("response 1"), "ok");
		ASSERT_FALSE(failed) << narrow(error);
	}

	// A callback that records what it got.
	std::vector<std::wstring> answers;
	ResponseCallback recorder(const std::wstring &name) {
		return [this, name](std::wstring text, const Relay::ResponseData *response) {
			answers.push_back(name + L": " + (response ? L"ok " + std::to_wstring(int(response->command)) : text));
		};
	}

	void send_input(const std::wstring &text, ResponseCallback callback) {
		auto input = std::make_unique<Relay::CommandData_BufferInput>();
		input->buffer_name = L"#chan";
		input->text = text;
		relay_send(std::move(input), std::move(callback));
	}
};

TEST_F(RelaySocket, HandshakeIsTheFirstFrameAndNumberOne) {
	ASSERT_TRUE(start(L"127.0.0.1", relay_port())) << narrow(error);
	ASSERT_EQ(relay.wait_client(pump), "ok");
	EXPECT_EQ(relay.expect("hello", pump), "#1 hello version=3 blob=\"\" value=0");
	// The next command is number 2: here the answer to the relay's first ping.
	ASSERT_EQ(relay.call("ping"), "ok");
	EXPECT_EQ(relay.expect("ping_response", pump), "#2 ping_response event_seq=1");
	EXPECT_FALSE(failed) << narrow(error);
	EXPECT_EQ(relay.commands(),
		(std::vector<std::string>{"#1 hello version=3 blob=\"\" value=0", "#2 ping_response event_seq=1"}));
}

TEST_F(RelaySocket, ConnectingAndWritingInOneWakeUpSendsTheHandshakeAtOnce) {
	ASSERT_TRUE(start(L"127.0.0.1", relay_port())) << narrow(error);
	// Let the connection complete and become writable before the first look at its events.
	ASSERT_EQ(WaitForSingleObject(relay_socket.socket_event, 5000), WAIT_OBJECT_0);
	Sleep(500);
	ASSERT_TRUE(relay_process_socket_events(error)) << narrow(error);
	EXPECT_EQ(relay_link.command_seq, 1u);
	EXPECT_TRUE(relay_link.write_buffer.empty()) << "the handshake waited for another wake-up";
	EXPECT_EQ(relay.expect("hello", {}), "#1 hello version=3 blob=\"\" value=0");
}

TEST_F(RelaySocket, CommandsQueuedBeforeTheConnectionAreDroppedWithTheirCallbacks) {
	ASSERT_TRUE(start(L"127.0.0.1", relay_port())) << narrow(error);
	send_input(L"too early", recorder(L"first"));
	send_input(L"also too early", recorder(L"second"));
	ASSERT_EQ(relay.wait_client(pump), "ok");
	EXPECT_EQ(relay.expect("hello", pump), "#3 hello version=3 blob=\"\" value=0");
	send_input(L"in time", recorder(L"third"));
	EXPECT_EQ(relay.expect("buffer_input", pump), "#4 buffer_input buffer_name=\"#chan\" text=\"in time\"");
	ASSERT_FALSE(failed) << narrow(error);
	EXPECT_EQ(relay.commands(), (std::vector<std::string>{"#3 hello version=3 blob=\"\" value=0",
		"#4 buffer_input buffer_name=\"#chan\" text=\"in time\""}));

	// Dropping them called nothing. The relay never saw them, so the answers to later ones must not
	// report them as unanswered either: the user never saw them fail.
	EXPECT_TRUE(answers.empty());
	ASSERT_EQ(relay.call("response 3"), "ok");
	ASSERT_EQ(relay.call("error 4 \"not here\""), "ok");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (answers.empty() && !failed && std::chrono::steady_clock::now() < deadline)
		pump();
	EXPECT_EQ(answers, (std::vector<std::wstring>{L"third: not here"}));
	EXPECT_TRUE(relay_link.command_callbacks.empty());
	EXPECT_FALSE(failed) << narrow(error);
}

TEST_F(RelaySocket, RelayEndingTheConnection) {
	struct Case {
		const char *name;
		std::vector<std::string> steps;  // run without turns in between, so they arrive together
		std::wstring expected;
	};
	const std::vector<Case> cases = {
		// The close comes in while data is there: recv() sees the end of the stream.
		{"frames then close", {"error 2 \"last words\"", "ping", "close"}, L"Server closed the connection."},
		{"close alone", {"close"}, L"Connection closed."},
		{"close inside a frame", {"error 2 \"last words\"", "raw 00 00 00 0C 00 00 00 09 08 00 00 00 03 63", "close"},
			L"Server closed the connection."},
		{"frames then reset", {"error 2 \"last words\"", "close abort"}, format_error_message(WSAECONNRESET)},
		{"reset alone", {"close abort"}, format_error_message(WSAECONNRESET)},
	};
	// Windows reports a reset as FD_CLOSE with WSAECONNRESET; Wine 8 reports it without an error code,
	// as a close, alone or together with the data before it.
	const std::vector<std::wstring> wine_reset = {L"Connection closed.", L"Server closed the connection."};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		connect_and_greet();
		send_input(L"hello", recorder(L"input"));
		ASSERT_EQ(relay.expect("buffer_input", pump), "#2 buffer_input buffer_name=\"#chan\" text=\"hello\"");
		// Let the answer to the handshake be taken first, so that only what follows is pending.
		ASSERT_EQ(run_until_failure(300), L"");
		for (const std::string &step : c.steps)
			ASSERT_EQ(relay.call(step), "ok") << step;
		Sleep(200);
		const std::wstring ended = run_until_failure();
		const bool reset = c.steps.back() == "close abort";
		if (!(reset && std::find(wine_reset.begin(), wine_reset.end(), ended) != wine_reset.end())) {
			EXPECT_EQ(ended, c.expected);
		}
		// Whatever came in whole before the end was handled first. (A reset may take with it what
		// the system had not yet handed over; it never hands over part of it.)
		const bool sent_answer = c.steps.front().rfind("error", 0) == 0;
		if (sent_answer && !reset) {
			EXPECT_EQ(answers, (std::vector<std::wstring>{L"input: last words"}));
		} else if (!sent_answer) {
			EXPECT_TRUE(answers.empty());
		}
	}
}

// The first line of a failure's text: what it is, before where and why.
std::wstring first_line(const std::wstring &text) { return text.substr(0, text.find(L'\n')); }

TEST_F(RelaySocket, NothingListeningFailsTheConnection) {
	const std::wstring port = std::to_wstring(closed_loopback_port());
	ASSERT_TRUE(start(L"127.0.0.1", port)) << narrow(error);
	EXPECT_EQ(run_until_failure(),
		relay_failure_text(L"Connection failed.", L"127.0.0.1", port, format_error_message(WSAECONNREFUSED)));
	EXPECT_EQ(relay_socket.socket, INVALID_SOCKET);
	EXPECT_EQ(relay_socket.socket_event, nullptr);
	EXPECT_EQ(relay_socket.address_next, nullptr);
}

// Entries are tried in turn: those that yield no socket are skipped, those that refuse move on.
TEST_F(RelaySocket, AddressListIsTriedInOrder) {
	// `unreachable` fails in connect() itself: no route leads to the broadcast address.
	enum Kind { refusing, no_socket, unreachable, relay_entry };
	struct Case {
		const char *name;
		std::vector<Kind> entries;
		std::wstring start_error;    // from the first attempt
		std::wstring later_error;    // from the events that follow; empty: connected
	};
	const std::vector<Case> cases = {
		{"first refuses, second works", {refusing, relay_entry}, L"", L""},
		{"first makes no socket, second works", {no_socket, relay_entry}, L"", L""},
		{"refusing, no socket, then working", {refusing, no_socket, relay_entry}, L"", L""},
		{"every entry refuses", {refusing, refusing}, L"", L"Connection failed."},
		{"no entry makes a socket", {no_socket, no_socket}, L"Failed to create a socket.", L""},
		{"refusing, then only entries without sockets", {refusing, no_socket}, L"", L"Failed to create a socket."},
		{"first fails at once, second works", {unreachable, relay_entry}, L"", L""},
		{"every entry fails at once", {unreachable, unreachable}, L"Connection failed.", L""},
		{"refusing, then failing at once", {refusing, unreachable}, L"", L"Connection failed."},
	};
	const uint16_t dead = closed_loopback_port();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		std::vector<Entry> entries;
		entries.reserve(c.entries.size());
		for (Kind kind : c.entries)
			entries.emplace_back(kind == no_socket ? 12345 : AF_INET, kind == relay_entry ? relay.relay_port() : dead,
				kind == unreachable ? INADDR_BROADCAST : INADDR_LOOPBACK);
		for (size_t i = 0; i + 1 < entries.size(); i++)
			entries[i].info.ai_next = &entries[i + 1].info;
		relay_socket.address_next = &entries[0].info;

		const bool started = relay_connect_step(error);
		EXPECT_EQ(started, c.start_error.empty());
		if (!started) {
			EXPECT_EQ(first_line(error), c.start_error);
			EXPECT_EQ(relay_socket.address_next, nullptr);
			EXPECT_EQ(relay_socket.socket, INVALID_SOCKET);
			continue;
		}
		if (c.later_error.empty()) {
			ASSERT_EQ(relay.wait_client(pump), "ok");
			EXPECT_EQ(relay.expect("hello", pump), "#1 hello version=3 blob=\"\" value=0");
			EXPECT_FALSE(failed) << narrow(error);
			EXPECT_EQ(relay_socket.address_next, &entries.back().info);
		} else {
			EXPECT_EQ(first_line(run_until_failure()), c.later_error);
			EXPECT_EQ(relay_socket.socket, INVALID_SOCKET);
		}
		// The entries die with this loop turn; nothing may point at them afterwards.
		relay_destroy_socket();
		relay_socket.address_next = nullptr;
	}
}

TEST_F(RelaySocket, PartialSendsKeepTheOrderOfCommands) {
	connect_and_greet();
	// The relay stops reading and our send buffer is kept small, so our sends back up.
	const int small = 16384;
	ASSERT_EQ(setsockopt(relay_socket.socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&small), sizeof small), 0);
	ASSERT_EQ(relay.call("stall reads"), "ok");
	const int count = 100;
	const std::wstring padding(20000, L'.');
	for (int i = 0; i < count; i++)
		send_input(std::to_wstring(i) + padding, recorder(L"input"));
	for (int i = 0; i < 50 && !partial_write && !failed; i++)
		pump();
	EXPECT_TRUE(partial_write) << "every send was accepted whole; the test proves nothing";
	ASSERT_EQ(relay.call("resume reads"), "ok");
	// The rest goes out on FD_WRITE as the relay takes it.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!relay_link.write_buffer.empty() && !failed && std::chrono::steady_clock::now() < deadline)
		pump();
	for (int i = 0; i < count; i++) {
		const std::string expected = "#" + std::to_string(i + 2) + " buffer_input buffer_name=\"#chan\" text=" +
			RelayControl::quote(std::to_wstring(i) + padding);
		ASSERT_EQ(relay.expect("buffer_input", pump), expected) << "command " << i;
	}
	EXPECT_FALSE(failed) << narrow(error);
	EXPECT_TRUE(relay_link.write_buffer.empty());
}

TEST_F(RelaySocket, FramesArrivingOneByteAtATime) {
	connect_and_greet();
	send_input(L"hello", recorder(L"input"));
	ASSERT_EQ(relay.expect("buffer_input", pump), "#2 buffer_input buffer_name=\"#chan\" text=\"hello\"");
	partial_reads.clear();
	ASSERT_EQ(relay.call("split 1 gap=2ms"), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	ASSERT_EQ(relay.call("error 2 \"no such buffer\""), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	// The pings are event 2 and 4: the answer to the handshake was the first event.
	EXPECT_EQ(relay.expect("ping_response", pump), "#3 ping_response event_seq=2");
	EXPECT_EQ(relay.expect("ping_response", pump), "#4 ping_response event_seq=4");
	EXPECT_EQ(answers, (std::vector<std::wstring>{L"input: no such buffer"}));
	EXPECT_FALSE(failed) << narrow(error);
	EXPECT_TRUE(relay_link.read_buffer.empty());
	// Unfinished frames were seen and kept between wake-ups.
	EXPECT_GE(partial_reads.size(), 10u);
}

TEST_F(RelaySocket, FrameThatDoesNotDecodeEndsTheConnection) {
	for (const char *kind : {"zero_length", "trailing_bytes", "short_length", "bad_event_tag", "invalid_utf8",
			 "truncated_list", "huge_count", "huge_length"}) {
		SCOPED_TRACE(kind);
		TearDown();
		SetUp();
		connect_and_greet();
		ASSERT_EQ(relay.call(std::string("malformed ") + kind), "ok");
		EXPECT_EQ(run_until_failure(), L"Deserialization failed.");
	}
}

TEST_F(RelaySocket, LengthAtTheFrameLimitIsWaitedFor) {
	connect_and_greet();
	// 256 MiB announced, 16 bytes of a Ping-like message behind it.
	ASSERT_EQ(relay.call("raw 10 00 00 00 00 00 00 05 03 00 00 00 00 00 00 00 00 00 00 00"), "ok");
	EXPECT_EQ(run_until_failure(500), L"");
	EXPECT_EQ(relay_link.read_buffer.size(), 4u + 16u);
	// Still alive: commands go out as before.
	send_input(L"after", recorder(L"input"));
	EXPECT_EQ(relay.expect("buffer_input", pump), "#2 buffer_input buffer_name=\"#chan\" text=\"after\"");
}

TEST_F(RelaySocket, UnencodableCommandNeverReachesTheWire) {
	connect_and_greet();
	ResetEvent(relay_socket.write_event);
	send_input(std::wstring(L"bad ") + wchar_t(0xD800), recorder(L"bad"));
	EXPECT_EQ(answers, (std::vector<std::wstring>{L"bad: Invalid encoding."}));
	EXPECT_TRUE(relay_link.write_buffer.empty());
	EXPECT_EQ(WaitForSingleObject(relay_socket.write_event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "nothing to send, no signal";
	send_input(L"good", recorder(L"good"));
	EXPECT_EQ(relay.expect("buffer_input", pump), "#3 buffer_input buffer_name=\"#chan\" text=\"good\"");
	EXPECT_EQ(relay.commands(), (std::vector<std::string>{"#1 hello version=3 blob=\"\" value=0",
		"#3 buffer_input buffer_name=\"#chan\" text=\"good\""}));
}

// A burst of many blocks is read and processed a block at a time: every line arrives, in order, and
// the read buffer is left nowhere near the size of the burst.
TEST_F(RelaySocket, ABurstIsTakenABlockAtATime) {
	connect_and_greet();
	mirror.buffers.emplace_back();
	mirror.buffers.back().name = L"#chan";
	const size_t lines = 40000;  // of about 200 bytes: 8 MB
	ASSERT_EQ(relay.call("stall writes"), "ok");
	ASSERT_EQ(relay.call("stream " + std::to_string(lines) + " line \"#chan\" \"" + std::string(170, 'x') + "\""), "ok");
	ASSERT_EQ(relay.call("line \"#chan\" \"last\""), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	ASSERT_EQ(relay.call("resume writes"), "ok");
	EXPECT_NE(relay.expect("ping_response", pump).find("ping_response event_seq="), std::string::npos);
	ASSERT_FALSE(failed) << narrow(error);
	ASSERT_EQ(mirror.buffers[0].lines.size(), lines + 1);
	EXPECT_TRUE(mirror.buffers[0].lines[0].items.text() == std::wstring(170, L'x'));
	EXPECT_TRUE(mirror.buffers[0].lines[lines].items.text() == L"last");
	EXPECT_TRUE(relay_link.read_buffer.empty());
	EXPECT_LE(relay_link.read_buffer.capacity(), size_t(4) << 20);
}

TEST(FormatErrorMessage, SystemTextWithItsLineBreakOrTheNumber) {
	const std::wstring refused = format_error_message(WSAECONNREFUSED);
	ASSERT_GE(refused.size(), 2u);
	EXPECT_EQ(refused.substr(refused.size() - 2), L"\r\n");
	EXPECT_NE(refused, format_error_message(WSAECONNRESET));
	// A code the system has no text for.
	EXPECT_EQ(format_error_message(0x2BADBEEF), L"732806895");
}

}  // namespace
