// The relay program end to end: run under with-relay.sh, driven through its control port with
// RelayControl, while a tiny native client in the test plays Lumo's side of the connection and
// checks what arrives byte for byte. Scenario files run the program by itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "hex.h"
#include "relay_control.h"
#include "wire.h"

using namespace TestRelay;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock keeps timeouts and measured gaps unaffected by changes to the system time.
// Fractions of a millisecond are dropped.
int64_t ms_since(Clock::time_point start) {
	return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Lumo's side of the connection, reduced to bytes and frames.
class FakeLumo {
public:
	~FakeLumo() { disconnect(); }

	// Any earlier connection is dropped first, so one object can act as several clients in turn.
	// If connecting fails, the socket stays in fd_ until the next disconnect() or the destructor
	// closes it.
	bool connect(uint16_t port) {
		disconnect();
		fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address;
		std::memset(&address, 0, sizeof address);
		address.sin_family = AF_INET;
		address.sin_port = htons(port);
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
	}
	// Setting fd_ back to -1 makes a second call do nothing, so the destructor cannot close a
	// descriptor number that has since been reused.
	void disconnect() {
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
	}

	void send_bytes(const std::vector<uint8_t> &bytes) {
		// MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
		// SIGPIPE that ends the test program. The assertion leaves this helper alone; the calling
		// test goes on.
		ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
	}
	// Builds the frame without sending it, so a test can join several frames and cut them up as it
	// likes. The sequence number belongs to the message; append_frame adds the length prefix
	// around it.
	static std::vector<uint8_t> command_frame(uint32_t seq, std::unique_ptr<Relay::CommandData> data) {
		Relay::CommandMessage message;
		message.command_seq = seq;
		message.data = std::move(data);
		CorvidXDR::Writer writer;
		EXPECT_TRUE(message.serialize(writer));
		std::vector<uint8_t> frame;
		append_frame(frame, writer.data);
		return frame;
	}
	void send_command(uint32_t seq, std::unique_ptr<Relay::CommandData> data) {
		send_bytes(command_frame(seq, std::move(data)));
	}
	// The hello takes command number 1, which is why the commands that tests send after it start
	// at 2.
	void send_hello() {
		auto hello = std::make_unique<Relay::CommandData_Hello>();
		hello->version = 3;
		send_command(1, std::move(hello));
	}

	// Whatever one recv() returns once something is there, or nothing after the timeout.
	std::vector<uint8_t> read_some(int timeout_ms) {
		std::vector<uint8_t> out;
		pollfd p = {fd_, POLLIN, 0};
		// An empty result can mean a timeout, an ended connection or an error; callers that need
		// to tell them apart use ending().
		if (::poll(&p, 1, timeout_ms) <= 0)
			return out;
		uint8_t chunk[1 << 16];
		ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
		if (n > 0)
			out.assign(chunk, chunk + n);
		return out;
	}
	// Exactly n bytes, or fewer if they do not all come in time.
	std::vector<uint8_t> read_bytes(size_t n, int timeout_ms = 5000) {
		std::vector<uint8_t> out;
		Clock::time_point start = Clock::now();
		while (out.size() < n) {
			// The time limit covers the whole call, not each recv(): after 2 s of a 5 s limit, the
			// next poll() waits 3 s at most.
			int left = timeout_ms - static_cast<int>(ms_since(start));
			if (left <= 0)
				break;
			pollfd p = {fd_, POLLIN, 0};
			if (::poll(&p, 1, left) <= 0)
				break;
			uint8_t chunk[1 << 16];
			// The request is capped at what is still missing, so bytes of the next frame stay in
			// the socket for the next read. With 4 of 9 bytes in hand it asks for 5.
			ssize_t got = ::recv(fd_, chunk, std::min(sizeof chunk, n - out.size()), 0);
			if (got <= 0)
				break;
			out.insert(out.end(), chunk, chunk + got);
		}
		return out;
	}
	// One frame's message (length prefix removed).
	std::vector<uint8_t> read_message(int timeout_ms = 5000) {
		// The limit applies to the prefix and the body separately, so one call can take up to
		// twice timeout_ms.
		std::vector<uint8_t> prefix = read_bytes(4, timeout_ms);
		if (prefix.size() < 4)
			return {};
		// The prefix is big-endian: 00 00 00 05 means five more bytes. If they do not all arrive
		// in time, the shorter message is returned as it is.
		uint32_t length = uint32_t(prefix[0]) << 24 | uint32_t(prefix[1]) << 16 | uint32_t(prefix[2]) << 8 | prefix[3];
		return read_bytes(length, timeout_ms);
	}
	// One event, decoded strictly as Lumo decodes it.
	std::unique_ptr<Relay::EventMessage> read_event(int timeout_ms = 5000) {
		std::vector<uint8_t> message = read_message(timeout_ms);
		CorvidXDR::Reader reader;
		reader.cursor = message.data();
		reader.remaining = message.size();
		auto event = std::make_unique<Relay::EventMessage>();
		// Bytes left over after decoding count as a failure, just like a timeout or a message that
		// does not decode. All of them give null.
		if (message.empty() || !event->deserialize(reader) || reader.remaining != 0)
			return nullptr;
		return event;
	}
	// How the connection ends: "closed" (orderly), "reset", "data" or "open" (nothing within the time).
	std::string ending(int timeout_ms = 5000) {
		pollfd p = {fd_, POLLIN, 0};
		if (::poll(&p, 1, timeout_ms) <= 0)
			return "open";
		uint8_t byte;
		// poll() also wakes up for a hangup or an error, so the result of recv() decides: 0 is an
		// orderly end, a negative value an error. If data is there, one byte of it is used up.
		ssize_t n = ::recv(fd_, &byte, 1, 0);
		if (n == 0)
			return "closed";
		if (n < 0)
			return errno == ECONNRESET ? "reset" : std::strerror(errno);
		return "data";
	}

	int fd() const { return fd_; }

private:
	int fd_ = -1;
};

// The event's tag and fields, as the relay's own step would encode them.
std::string event_body(const Relay::EventMessage &event) { return to_hex(encode_event(*event.data)); }
// Gives the expected body without an event number, to compare with event_body(), which leaves the
// number out too. The step has to build an event, because the result is dereferenced unchecked.
std::string step_body(const std::string &step) {
	return to_hex(encode_event(*build_event(parse_step(step), BuildContext()).event));
}

// Each kind takes just the arguments it has fields for: text goes into input and completion,
// position into completion alone. The rest are ignored without a complaint.
std::unique_ptr<Relay::CommandData> buffer_command(Relay::Command kind, const std::wstring &buffer,
                                                  const std::wstring &text = L"", uint32_t position = 0) {
	switch (kind) {
	case Relay::Command::BUFFER_ACTIVATE: {
		auto c = std::make_unique<Relay::CommandData_BufferActivate>();
		c->buffer_name = buffer;
		return c;
	}
	case Relay::Command::BUFFER_INPUT: {
		auto c = std::make_unique<Relay::CommandData_BufferInput>();
		c->buffer_name = buffer;
		c->text = text;
		return c;
	}
	case Relay::Command::BUFFER_TOGGLE_UNIMPORTANT: {
		auto c = std::make_unique<Relay::CommandData_BufferToggleUnimportant>();
		c->buffer_name = buffer;
		return c;
	}
	case Relay::Command::BUFFER_COMPLETE: {
		auto c = std::make_unique<Relay::CommandData_BufferComplete>();
		c->buffer_name = buffer;
		c->text = text;
		c->position = position;
		return c;
	}
	case Relay::Command::BUFFER_LOG: {
		auto c = std::make_unique<Relay::CommandData_BufferLog>();
		c->buffer_name = buffer;
		return c;
	}
	// Kinds without a case here give null. Commands that carry no buffer name, such as Active, are
	// created directly by the tests.
	default: return nullptr;
	}
}

// event_seq is the number of the ping being answered, not the command's own number, which is given
// when the frame is built.
std::unique_ptr<Relay::CommandData> ping_response(uint32_t event_seq) {
	auto c = std::make_unique<Relay::CommandData_PingResponse>();
	c->event_seq = event_seq;
	return c;
}

// The relay runs outside the test program, so what it remembers would outlast a test. SetUp()
// therefore resets it before each one.
class RelayProgram : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
		ASSERT_EQ(relay.call("reset"), "ok");
	}
	// A fresh client connection that the relay has taken, handshake sent and checked.
	void connect_client() {
		// Can be called again within a test, since connect() drops the old connection. A failed
		// assertion returns from this helper only, and the test then carries on with a connection
		// that is not ready.
		ASSERT_TRUE(lumo.connect(relay.relay_port()));
		// The relay must have taken this connection before the test sends anything through it.
		// Expecting the hello afterwards uses up #1, so the next expect sees the test's own
		// commands.
		ASSERT_EQ(relay.call("wait_client timeout=5s"), "ok");
		lumo.send_hello();
		ASSERT_EQ(relay.call("expect hello"), "#1 hello version=3 blob=\"\" value=0");
	}

	// Members are destroyed in reverse order, so the client connection closes before the control
	// object goes away.
	RelayControl relay;
	FakeLumo lumo;
};

}  // namespace

TEST_F(RelayProgram, SendsTheEventsOfStepsByteForByte) {
	connect_client();
	struct Case {
		const char *step;
		const char *frame;
	} cases[] = {
		{"ping", "00000005 00000001 03"},
		{"line \"#chan\" when=1000 rendition=join highlight bold \"hi\"",
		 "00000026 00000002 04 0000000523636861 6E 00 00 01 05 00000000000003E8 00000002 05 01000000026869"},
		{"response last", "0000000E 00000003 02 00000001 01 00000000"},  // answers the hello, as a hello
		{"error 1 \"no\"", "0000000F 00000004 01 00000001 000000026E6F"},
		{"buffer_remove x event_seq=99", "0000000A 00000063 08 0000000178"},
		{"ping", "00000005 00000005 03"},  // a given event_seq leaves the count alone
		{"frame 00000009 03 length=+1", "00000006 00000009 03"},
		{"raw 00 01", "0001"},
	};
	// The rows depend on their order, because event numbers run on from one to the next: 1, 2, 3,
	// 4, then 5 for the second ping, after the explicit 99 (00000063).
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		ASSERT_EQ(relay.call(c.step), "ok");
		// Reading as many bytes as the row expects leaves any surplus in the socket, where it
		// would spoil the comparison of the next row.
		std::vector<uint8_t> expected = from_hex(c.frame);
		EXPECT_EQ(to_hex(lumo.read_bytes(expected.size())), to_hex(expected));
	}
	// A step that cannot be built sends nothing at all.
	EXPECT_EQ(relay.call("line \"#chan\" sparkle").rfind("error unknown item sparkle (", 0), 0u);
	EXPECT_EQ(relay.call("ping"), "ok");
	// This ping gets number 6, so the frame and raw steps and the refused line used up none.
	EXPECT_EQ(to_hex(lumo.read_bytes(9)), hex("00000005 00000006 03"));
}

TEST_F(RelayProgram, ReportsCommandsInOrderAndExpectTakesThemOneByOne) {
	connect_client();
	// The last frame has a proper length of 5 but a tag that does not decode as a command, so it
	// tests that the relay reports such a message instead of dropping it.
	std::vector<uint8_t> burst;
	for (auto frame : {FakeLumo::command_frame(2, std::make_unique<Relay::CommandData_Active>()),
	                   FakeLumo::command_frame(3, buffer_command(Relay::Command::BUFFER_INPUT, L"#c", L"hi\tthere")),
	                   FakeLumo::command_frame(4, ping_response(7)), from_hex("00000005 00000005 00")})
		burst.insert(burst.end(), frame.begin(), frame.end());
	// Sent in pieces that cut through frames: the relay must put the frames back together.
	for (size_t i = 0; i < burst.size(); i += 7) {
		// The pieces are seven bytes long, and min() shortens the last one so that it ends with
		// the burst.
		lumo.send_bytes(std::vector<uint8_t>(burst.begin() + i, burst.begin() + std::min(burst.size(), i + 7)));
		// The pause makes it likely that the relay receives the pieces separately instead of
		// merged into one read.
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}

	EXPECT_EQ(relay.call("expect active seq=2"), "#2 active");
	// Without this the next expect would get #3, the input command, and report a mismatch. Ignored
	// commands are passed over.
	ASSERT_EQ(relay.call("ignore buffer_input active"), "ok");
	EXPECT_EQ(relay.call("expect ping_response event_seq=7"), "#4 ping_response event_seq=7");
	// The bytes reported are the message without its length prefix: sequence number 5, then the
	// tag 00.
	EXPECT_EQ(relay.call("expect undecodable"), "#5 undecodable 00 00 00 05 00");
	// Nothing is left to take, and a timeout of zero reports that at once instead of waiting.
	EXPECT_EQ(relay.call("expect timeout=0 active"), "error timeout: no command within 0s");
	// A kind that does not exist is refused at once, not after waiting for the next command.
	EXPECT_EQ(relay.call("expect timeout=10s sparkle"), "error unknown command kind sparkle");
	// The list keeps each command since the reset, including those already taken by expect and the
	// ignored #3.
	EXPECT_EQ(relay.commands(), (std::vector<std::string>{
	                                "#1 hello version=3 blob=\"\" value=0",
	                                "#2 active",
	                                "#3 buffer_input buffer_name=\"#c\" text=\"hi\\tthere\"",
	                                "#4 ping_response event_seq=7",
	                                "#5 undecodable 00 00 00 05 00",
	                            }));

	// A mismatch is reported with what came instead, and that command is used up.
	ASSERT_EQ(relay.call("ignore"), "ok");
	lumo.send_command(6, buffer_command(Relay::Command::BUFFER_LOG, L"#c"));
	lumo.send_command(7, buffer_command(Relay::Command::BUFFER_LOG, L"#d"));
	EXPECT_EQ(relay.call("expect buffer_log buffer_name=\"#d\""),
	          "error expected buffer_name=\"#d\", got #6 buffer_log buffer_name=\"#c\"");
	EXPECT_EQ(relay.call("expect buffer_log buffer_name=\"#d\""), "#7 buffer_log buffer_name=\"#d\"");

	// reset forgets them all.
	ASSERT_EQ(relay.call("reset"), "ok");
	EXPECT_EQ(relay.call("commands"), "");
}

TEST_F(RelayProgram, PolledExpectLetsTheCallerKeepItsOwnLoopGoing) {
	connect_client();
	int pumps = 0;
	// The command is sent from the fifth run of the callback, so this succeeds only if expect()
	// keeps calling it while it waits. A call that blocked would time out.
	std::string got = relay.expect("buffer_activate buffer_name=\"#later\"", [&] {
		if (++pumps == 5)
			lumo.send_command(2, buffer_command(Relay::Command::BUFFER_ACTIVATE, L"#later"));
	});
	EXPECT_EQ(got, "#2 buffer_activate buffer_name=\"#later\"");
	// The callback may run more often than five times, since the relay needs a moment to receive
	// the command.
	EXPECT_GE(pumps, 5);
	// A null callback is allowed. The message says 0s although the limit is 100 ms: it is the text
	// of an expect with timeout=0, not the 0.1s that timeout=100ms gives.
	EXPECT_EQ(relay.expect("active", nullptr, 100), "error timeout: no command within 0s");
}

TEST_F(RelayProgram, WaitClientWantsAConnectionNotSeenBefore) {
	EXPECT_EQ(relay.call("wait_client timeout=0"), "error timeout: no client connected within 0s");
	EXPECT_EQ(relay.call("client"), "error no client");
	EXPECT_EQ(relay.call("ping"), "error no client is connected");
	ASSERT_TRUE(lumo.connect(relay.relay_port()));
	EXPECT_EQ(relay.wait_client(nullptr), "ok");
	// The number is read, not assumed to be 1, because the same relay may have served clients of
	// other tests. The check below compares against it.
	std::string number = relay.call("client");
	// The client is still connected, but it has been reported once already, so waiting again times
	// out.
	EXPECT_EQ(relay.call("wait_client timeout=100ms"), "error timeout: no client connected within 0.1s");

	// The next connection is another client with the next number.
	lumo.disconnect();
	ASSERT_TRUE(lumo.connect(relay.relay_port()));
	EXPECT_EQ(relay.call("wait_client"), "ok");
	EXPECT_EQ(relay.call("client"), std::to_string(std::stoi(number) + 1));
	EXPECT_EQ(relay.call("port"), std::to_string(relay.relay_port()));
}

TEST_F(RelayProgram, SplitDeliversAFrameInPiecesWithGaps) {
	connect_client();
	ASSERT_EQ(relay.call("split 1 gap=25ms"), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	std::vector<uint8_t> first = lumo.read_bytes(1);
	// The clock starts with the first byte in hand, so eight gaps of 25 ms are still to come, 200
	// ms in all. The bound of 160 ms leaves a fifth of that for timing differences.
	Clock::time_point start = Clock::now();
	std::vector<uint8_t> rest = lumo.read_bytes(8);
	// Eight more pieces, each after a gap: the frame cannot have come in one piece.
	EXPECT_GE(ms_since(start), 8 * 25 * 8 / 10);
	first.insert(first.end(), rest.begin(), rest.end());
	EXPECT_EQ(to_hex(first), hex("00000005 00000001 03"));

	ASSERT_EQ(relay.call("split off"), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	start = Clock::now();
	EXPECT_EQ(to_hex(lumo.read_bytes(9)), hex("00000005 00000002 03"));
	// Split into single bytes, this frame would need about 200 ms, so arriving within 150 ms shows
	// that splitting is off.
	EXPECT_LT(ms_since(start), 150);

	EXPECT_EQ(relay.call("split x"), "error the size must be a number, not x");
}

TEST_F(RelayProgram, StalledWritesLeaveTogetherInOneRead) {
	connect_client();
	// Steps still answer ok while writes are stalled; their bytes are held in the relay until
	// resume.
	ASSERT_EQ(relay.call("stall writes"), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	ASSERT_EQ(relay.call("buffer_clear a"), "ok");
	ASSERT_EQ(relay.call("raw 00 00"), "ok");  // the start of a third frame
	// Getting nothing for 200 ms shows that the held bytes stay back, even though three steps have
	// been accepted.
	EXPECT_TRUE(lumo.read_some(200).empty());
	ASSERT_EQ(relay.call("resume"), "ok");
	// read_some() makes a single recv(), so everything has to have arrived before it is called: 9
	// bytes of ping, 14 of buffer_clear and the 2 raw ones.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(to_hex(lumo.read_some(2000)), hex("00000005 00000001 03 0000000A 00000002 0B 0000000161 0000"));
}

TEST_F(RelayProgram, StalledReadsHoldCommandsBack) {
	connect_client();
	ASSERT_EQ(relay.call("stall reads"), "ok");
	// Sending succeeds although the relay is not reading, because the kernel buffers the bytes.
	// The expect after it must time out all the same.
	lumo.send_command(2, std::make_unique<Relay::CommandData_Active>());
	EXPECT_EQ(relay.call("expect timeout=300ms active"), "error timeout: no command within 0.3s");
	ASSERT_EQ(relay.call("resume reads"), "ok");
	// The command that was held back is delivered after all and gets the next number after the
	// hello.
	EXPECT_EQ(relay.call("expect active"), "#2 active");
}

// What Lumo's partial-send tests rely on: with reads stalled (and a small receive buffer) a client's
// sends back up soon, and once reads resume every command arrives whole and in order, however the
// large frames were cut up on the way.
TEST_F(RelayProgram, StalledReadsBackTheClientUpAndLoseNothing) {
	// This comes before connecting so that it can take effect on the connection made next.
	ASSERT_EQ(relay.call("rcvbuf 4096"), "ok");
	connect_client();
	ASSERT_EQ(relay.call("stall reads"), "ok");
	int sndbuf = 16384;
	// A small send buffer on this side keeps the kernel from soaking up much of the stream, which
	// would hide that the relay has stopped reading.
	ASSERT_EQ(setsockopt(lumo.fd(), SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf), 0);
	std::vector<uint8_t> stream;
	const int count = 200;
	for (int i = 0; i < count; i++) {
		// Each text starts with its own index, so a lost, repeated or swapped command would be
		// noticed. With about 20,000 bytes each, the 200 frames come to some 4 MB.
		std::vector<uint8_t> frame = FakeLumo::command_frame(
			static_cast<uint32_t>(i + 2),
			buffer_command(Relay::Command::BUFFER_INPUT, L"#c", std::to_wstring(i) + std::wstring(20000, L'.')));
		stream.insert(stream.end(), frame.begin(), frame.end());
	}
	size_t sent = 0;
	while (sent < stream.size()) {
		// Without MSG_DONTWAIT this would block for good once the buffers are full, since this
		// same thread has to send the resume. A full buffer gives a negative result and ends the
		// loop, and a partial send may stop in the middle of a frame.
		ssize_t n = ::send(lumo.fd(), stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0)
			break;
		sent += static_cast<size_t>(n);
	}
	// A quarter of the stream is about 1 MB. Taking that much or more would mean that the sends do
	// not back up as they should.
	EXPECT_LT(sent, stream.size() / 4) << "the relay took " << sent << " bytes without reading";
	ASSERT_EQ(relay.call("resume reads"), "ok");
	// Reads must be running again before this call, because it blocks until the rest is taken. The
	// rest starts at the exact byte where sending stopped, which may lie inside a frame.
	lumo.send_bytes(std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(sent), stream.end()));
	for (int i = 0; i < count; i++) {
		std::string text = std::to_string(i) + std::string(20000, '.');
		// The number is the index plus 2, as the hello was #1. Asserting stops at the first wrong
		// command, so one loss does not produce a long run of failures.
		ASSERT_EQ(relay.call("expect buffer_input text=\"" + text + "\""),
		          "#" + std::to_string(i + 2) + " buffer_input buffer_name=\"#c\" text=\"" + text + "\"");
	}
}

TEST_F(RelayProgram, ClosesShutsDownOrResetsTheConnection) {
	connect_client();
	// close sends what is queued first.
	ASSERT_EQ(relay.call("ping"), "ok");
	ASSERT_EQ(relay.call("close"), "ok");
	// The queued frame has to be read first: ending() takes a byte if there is one and would
	// answer "data".
	EXPECT_EQ(to_hex(lumo.read_bytes(9)), hex("00000005 00000001 03"));
	EXPECT_EQ(lumo.ending(), "closed");

	connect_client();
	ASSERT_EQ(relay.call("close abort"), "ok");
	// An abort reaches the client as ECONNRESET, not as the orderly end that a plain close gives.
	EXPECT_EQ(lumo.ending(), "reset");

	// shutdown ends only the sending direction: commands still arrive.
	connect_client();
	ASSERT_EQ(relay.call("shutdown"), "ok");
	// Ending one direction looks the same as a full close to recv(), which returns 0. Only the
	// command sent next shows that the other direction still works.
	EXPECT_EQ(lumo.ending(), "closed");
	lumo.send_command(2, std::make_unique<Relay::CommandData_Active>());
	EXPECT_EQ(relay.call("expect active"), "#2 active");

	// A new client gets event numbers from 1 again.
	connect_client();
	ASSERT_EQ(relay.call("ping"), "ok");
	// The first connection of this test already had an event number 1, so seeing 1 again proves
	// that the count belongs to the connection.
	EXPECT_EQ(to_hex(lumo.read_bytes(9)), hex("00000005 00000001 03"));
	EXPECT_EQ(relay.call("close sideways"), "error close takes nothing, now or abort");
}

TEST_F(RelayProgram, BrokenFramesGoOutAsBuiltAndUseUpEventNumbers) {
	connect_client();
	ASSERT_EQ(relay.call("malformed short_length"), "ok");
	// The 1 is the event number the frame is built with, the first on this connection. Any other
	// number would give different bytes.
	std::vector<uint8_t> expected = malformed_frame("short_length", 1);
	EXPECT_EQ(to_hex(lumo.read_bytes(expected.size())), to_hex(expected));
	ASSERT_EQ(relay.call("ping"), "ok");
	// The ping comes out as number 3, so this broken kind used up two numbers, 1 and 2.
	EXPECT_EQ(to_hex(lumo.read_bytes(9)), hex("00000005 00000003 03"));
	EXPECT_EQ(relay.call("malformed nonsense"), "error unknown malformed kind nonsense");
}

TEST_F(RelayProgram, AnswersAutomaticallyLikeALiveRelay) {
	connect_client();
	ASSERT_EQ(relay.call("auto on nick=me"), "ok");
	ASSERT_EQ(relay.call("words \"alice\" \"alfred\""), "ok");
	ASSERT_EQ(relay.call("buffer_update \"#c\" channel server=s modes=\"nt\""), "ok");
	// The update has to be read off first, or the reads below would each be one event behind. It
	// also gives the relay the buffer state that the toggle further down flips.
	ASSERT_NE(lumo.read_event(), nullptr);

	lumo.send_command(2, buffer_command(Relay::Command::BUFFER_ACTIVATE, L"#c"));
	auto event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	// The activation itself is sent before the response to the command, and the checks here fix
	// that order.
	EXPECT_EQ(event_body(*event), step_body("buffer_activate \"#c\""));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event_body(*event), step_body("response 2 buffer_activate"));

	lumo.send_command(3, buffer_command(Relay::Command::BUFFER_INPUT, L"#c", L"hello"));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	// The line is checked field by field because its time is not known in advance, so a whole body
	// could not be compared. plain_text() leaves the formatting out.
	auto *line = dynamic_cast<const Relay::EventData_BufferLine *>(event->data.get());
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->buffer_name, L"#c");
	EXPECT_EQ(plain_text(line->items), "<me> hello");
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event_body(*event), step_body("response 3 buffer_input"));

	lumo.send_command(4, buffer_command(Relay::Command::BUFFER_COMPLETE, L"#c", L"hi al", 5));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	// Position 5 is the end of "hi al", and the word starts at byte 3. The common prefix comes
	// first, then the words in sorted order, not in the order they were given.
	EXPECT_EQ(event_body(*event), step_body("response 4 buffer_complete start=3 completions=[\"al\" \"alfred\" \"alice\"]"));

	lumo.send_command(5, buffer_command(Relay::Command::BUFFER_LOG, L"#c"));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	auto *response = dynamic_cast<const Relay::EventData_Response *>(event->data.get());
	ASSERT_NE(response, nullptr);
	auto *log = dynamic_cast<const Relay::ResponseData_BufferLog *>(response->data.get());
	ASSERT_NE(log, nullptr);
	std::string text(log->log.begin(), log->log.end());
	// A stamp such as "2024-05-01 12:30:00" has 19 characters. The length is asserted first
	// because substr() throws when it starts past the end.
	ASSERT_GT(text.size(), 19u) << text;
	// The rest must match completely, so the log holds the echoed line and nothing else.
	EXPECT_EQ(text.substr(19), " <me> hello\n") << text;  // after the time stamp

	lumo.send_command(6, buffer_command(Relay::Command::BUFFER_TOGGLE_UNIMPORTANT, L"#c"));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	// The update sent at the start had no hide flag. The toggle sets it and repeats all the other
	// fields unchanged.
	EXPECT_EQ(event_body(*event), step_body("buffer_update \"#c\" hide=1 channel server=s modes=\"nt\""));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event_body(*event), step_body("response 6 buffer_toggle_unimportant"));

	// Overrides: an error instead of the answer, and no answer at all.
	ASSERT_EQ(relay.call("answer buffer_log error \"No log here.\""), "ok");
	ASSERT_EQ(relay.call("answer active none"), "ok");
	lumo.send_command(7, buffer_command(Relay::Command::BUFFER_LOG, L"#c"));
	lumo.send_command(8, std::make_unique<Relay::CommandData_Active>());
	// This third command acts as a marker: its response directly after the error for 7 shows that
	// command 8 got no answer, without waiting for silence.
	lumo.send_command(9, ping_response(1));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event_body(*event), step_body("error 7 \"No log here.\""));
	event = lumo.read_event();
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event_body(*event), step_body("response 9 ping_response"));

	// Without automatic answers a command is only reported.
	ASSERT_EQ(relay.call("auto off"), "ok");
	lumo.send_command(10, std::make_unique<Relay::CommandData_Active>());
	// Commands 2 to 7 and 9 have not been taken by an expect, so their kinds are ignored to let
	// the next one reach the Active commands.
	ASSERT_EQ(relay.call("ignore buffer_activate buffer_input buffer_complete buffer_log buffer_toggle_unimportant "
	                     "ping_response"),
	          "ok");
	// The unanswered command 8 was still recorded: an answer override changes what is sent, not
	// what is reported.
	EXPECT_EQ(relay.call("expect active"), "#8 active");
	EXPECT_EQ(relay.call("expect active"), "#10 active");
	EXPECT_TRUE(lumo.read_some(200).empty());
}

TEST_F(RelayProgram, StreamsAndRepeats) {
	connect_client();
	const int n = 2000;
	ASSERT_EQ(relay.call("stream " + std::to_string(n) + " line \"#c\" when=0 \"same\""), "ok");
	std::string body = step_body("line \"#c\" when=0 \"same\"");
	for (int i = 1; i <= n; i++) {
		auto event = lumo.read_event();
		ASSERT_NE(event, nullptr) << i;
		// The numbers must run from 1 to 2000 without a gap, so a lost or doubled event fails at
		// its place in the stream.
		ASSERT_EQ(event->event_seq, static_cast<uint32_t>(i));
		ASSERT_EQ(event_body(*event), body) << i;
	}
	ASSERT_EQ(relay.call("stream 3 line \"#c\" when=0 \"n={n}\""), "ok");
	for (int i = 1; i <= 3; i++) {
		auto event = lumo.read_event();
		ASSERT_NE(event, nullptr);
		// {n} is replaced by the position within this stream, starting at 1, while event numbers
		// carry on from the stream before.
		EXPECT_EQ(event_body(*event), step_body("line \"#c\" when=0 \"n=" + std::to_string(i) + "\""));
	}

	// Two steps in turn, three ticks in all, then nothing more.
	ASSERT_EQ(relay.call("repeat every=50ms count=3 line \"#c\" when=0 \"tick {n}\" ; ping"), "ok");
	// The ticks are counted across both steps: the line is tick 1, the ping tick 2, and the line
	// again tick 3, which is why no "tick 2" appears.
	for (const std::string step : {"line \"#c\" when=0 \"tick 1\"", "ping", "line \"#c\" when=0 \"tick 3\""}) {
		auto event = lumo.read_event(2000);
		ASSERT_NE(event, nullptr) << step;
		EXPECT_EQ(event_body(*event), step_body(step));
	}
	EXPECT_TRUE(lumo.read_some(300).empty());

	// Without a count the repeat goes on until it is switched off, so the connection would not
	// fall silent by itself.
	ASSERT_EQ(relay.call("repeat every=20ms ping"), "ok");
	ASSERT_NE(lumo.read_event(2000), nullptr);
	ASSERT_EQ(relay.call("repeat off"), "ok");
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// One recv() takes up to 64 KB, enough for the few 9-byte pings that can have piled up.
	lumo.read_some(0);  // a tick may have been on its way
	EXPECT_TRUE(lumo.read_some(200).empty());

	EXPECT_EQ(relay.call("repeat every=1s expect active"),
	          "error repeat can only send (events, raw, frame, malformed), not expect");
	// A step that cannot be built is refused when the repeat is set up, not at its first tick.
	EXPECT_EQ(relay.call("repeat every=1s line \"#c\" sparkle").rfind("error unknown item sparkle (", 0), 0u);
	EXPECT_EQ(relay.call("repeat line x"), "error repeat needs every=DURATION");
	EXPECT_EQ(relay.call("stream 0 ping"), "error the count must be from 1 to 9223372036854775807, not 0");
}

// ---- The program by itself, on scenario files ----------------------------------------------

namespace {

// Owns one relay process and a temporary directory with its scenario, port, log and stderr files.
// A pid of -1 means there is no process left to wait for or kill.
struct RelayRun {
	pid_t pid = -1;
	std::string dir;
	uint16_t port = 0;

	// Starts the relay on a scenario; waits for its port file.
	bool start(const std::string &scenario_text, std::vector<std::string> extra = {}) {
		// mkdtemp() writes the chosen name over the X characters, so this has to be a writable
		// array and not a string literal.
		char pattern[] = "/tmp/lumo-relay-test.XXXXXX";
		if (!mkdtemp(pattern))
			return false;
		dir = pattern;
		// The stream is a temporary and closes at the end of this statement, so the scenario is
		// completely on disk before the relay starts.
		std::ofstream(dir + "/test.scenario") << scenario_text;
		std::vector<std::string> args = {LUMO_TEST_RELAY_BIN, "--port-file", dir + "/port", "--log", dir + "/log"};
		args.insert(args.end(), extra.begin(), extra.end());
		args.push_back(dir + "/test.scenario");
		pid = fork();
		if (pid == 0) {
			int err = ::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			// The child's error output goes into a file, so tests can search it for messages and
			// print it when a check fails.
			dup2(err, 2);
			std::vector<char *> argv;
			// execv() needs a null-terminated array of pointers to the strings. They point into
			// args, which must not change from here on.
			for (std::string &a : args)
				argv.push_back(&a[0]);
			argv.push_back(nullptr);
			execv(argv[0], argv.data());
			// Reached only if execv() fails. _exit() skips the exit handlers and buffered output
			// copied from the test program, and the parent sees a child that ended early.
			_exit(127);
		}
		// Polls up to 200 times with 25 ms between, about five seconds in all.
		for (int i = 0; i < 200; i++) {
			std::ifstream in(dir + "/port");
			int p = 0;
			// A file that is missing or still empty yields no number, and the loop tries again.
			if (in >> p) {
				port = static_cast<uint16_t>(p);
				return true;
			}
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				// waitpid() has collected the child, so its number may be reused. Clearing pid
				// keeps the destructor from killing some other process.
				pid = -1;
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(25));
		}
		// The relay is still running here without a port. pid stays set, so the destructor ends
		// it.
		return false;
	}
	// The exit status, or -1 if it is still running after the timeout (it is then killed).
	int wait(int timeout_ms = 5000) {
		for (int i = 0; i < timeout_ms / 10; i++) {
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				// Death by a signal is reported as 128 plus its number, as shells do, so SIGKILL
				// would give 137 and cannot be mistaken for a clean exit.
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// The waitpid() after the kill collects the process, so no zombie is left behind and the
		// destructor has nothing more to do.
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		pid = -1;
		return -1;
	}
	// A file that cannot be opened gives an empty string, so an empty result alone does not prove
	// that the file exists.
	std::string file(const char *name) const {
		std::ifstream in(dir + "/" + name);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
	~RelayRun() {
		// The process is ended before its directory is removed, so it cannot write new files there
		// meanwhile. The directory is deleted only if start() got as far as creating it.
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (!dir.empty())
			std::system(("rm -rf '" + dir + "'").c_str());
	}
};

}  // namespace

TEST(RelayScenarioFile, PlaysItsStepsAgainstTheClientAndEndsWhenItLeaves) {
	RelayRun run;
	ASSERT_TRUE(run.start("# greet, check the answer to a ping, then let the client go\n"
	                      "wait_client\n"
	                      "expect hello version=3 blob=\"\" value=0\n"
	                      "server_update \"libera\" registered user=\"lumo\" modes=\"iw\"\n"
	                      "ping event_seq=42\n"
	                      "expect ping_response event_seq=42\n"
	                      "sleep 50ms\n"
	                      "close\n"));
	FakeLumo lumo;
	ASSERT_TRUE(lumo.connect(run.port));
	lumo.send_hello();
	// The first length is 0x1E, or 30: number 4, tag 1, "libera" 10, state 1, "lumo" 8 and "iw" 6
	// bytes. The ping carries the given number 42, which is 2A.
	std::vector<uint8_t> expected = from_hex("0000001E 00000001 0C 000000066C6962657261 04 000000046C756D6F 000000026977"
	                                         "00000005 0000002A 03");
	EXPECT_EQ(to_hex(lumo.read_bytes(expected.size())), to_hex(expected));
	// The scenario waits for an answer to event 42. Another number would make its expect fail and
	// the exit status differ from 0.
	lumo.send_command(2, ping_response(42));
	EXPECT_EQ(lumo.ending(), "closed");
	EXPECT_EQ(run.wait(), 0) << run.file("stderr");
	// The log lists what the client sent, in order, and none of the events that the relay sent
	// out.
	EXPECT_EQ(run.file("log"), "#1 hello version=3 blob=\"\" value=0\n#2 ping_response event_seq=42\n");
}

TEST(RelayScenarioFile, AFailingStepEndsTheRelayWithItsPlace) {
	struct Case {
		const char *scenario;
		int status;
		const char *error;  // on stderr
	} cases[] = {
		{"wait_client\nexpect hello\nexpect timeout=100ms active\n", 1,
		 "test.scenario:3: error timeout: no command within 0.1s"},
		{"wait_client\nexpect hello version=2\n", 1, "test.scenario:2: error expected version=2, got #1 hello"},
		{"wait_client\n\nline b sparkle\n", 1, "test.scenario:3: error unknown item sparkle"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.scenario);
		RelayRun run;
		ASSERT_TRUE(run.start(c.scenario));
		FakeLumo lumo;
		ASSERT_TRUE(lumo.connect(run.port));
		lumo.send_hello();
		EXPECT_EQ(run.wait(), c.status);
		EXPECT_NE(run.file("stderr").find(c.error), std::string::npos) << run.file("stderr");
	}

	// Syntax is checked before anything starts: no port, status 2, every bad line named.
	RelayRun run;
	EXPECT_FALSE(run.start("ping\nline \"open\nok\nline [x\n"));
	EXPECT_NE(run.file("stderr").find("test.scenario:2: error a string is missing its closing quote"), std::string::npos);
	EXPECT_NE(run.file("stderr").find("test.scenario:4: error a list is missing its ']'"), std::string::npos);
}

TEST(RelayScenarioFile, LoopStartsTheScenarioAgainForEachClient) {
	RelayRun run;
	ASSERT_TRUE(run.start("wait_client\nbuffer_activate \"#lumo\"\n", {"--loop"}));
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		// Declared inside the loop, so the connection closes at the end of each round and the next
		// round is a new client.
		FakeLumo lumo;
		ASSERT_TRUE(lumo.connect(run.port));
		// Both rounds expect event number 1, so the count starts afresh for each client. The 18
		// bytes are the 4-byte prefix and 14 (0E) of message.
		EXPECT_EQ(to_hex(lumo.read_bytes(18)), hex("0000000E 00000001 09 00000005236C756D6F"));
	}
	// Here -1 is the wanted result: the relay was still running after 300 ms, and wait() has then
	// killed it.
	EXPECT_EQ(run.wait(300), -1);  // still serving
}

// The example scenarios shipped with the relay run cleanly, and all they send is what Lumo decodes.
TEST(RelayScenarioFile, ShippedScenariosRunAndSendOnlyDecodableFrames) {
	for (const char *name : {"chat.scenario"}) {
		SCOPED_TRACE(name);
		std::ifstream in(std::string(LUMO_RELAY_SCENARIOS) + "/" + name);
		ASSERT_TRUE(in) << name;
		std::stringstream text;
		text << in.rdbuf();
		RelayRun run;
		ASSERT_TRUE(run.start(text.str(), {"--auto"}));
		FakeLumo lumo;
		ASSERT_TRUE(lumo.connect(run.port));
		lumo.send_hello();
		// These two commands are sent while the scenario plays, so their answers can arrive
		// anywhere among its events. That is why the loop below counts them by command number.
		lumo.send_command(2, buffer_command(Relay::Command::BUFFER_COMPLETE, L"#lumo", L"al", 2));
		lumo.send_command(3, buffer_command(Relay::Command::BUFFER_LOG, L"#lumo"));
		int events = 0, answers = 0;
		Clock::time_point start = Clock::now();
		// The loop ends after 1.5 seconds or at the first pause of 300 ms, so a scenario that
		// keeps sending cannot hold the test up.
		while (ms_since(start) < 1500) {
			std::vector<uint8_t> message = lumo.read_message(300);
			if (message.empty())
				break;
			std::vector<uint8_t> frame;
			// The frame is rebuilt with its length prefix for the failure message alone; decoding
			// works on the message.
			append_frame(frame, message);
			CorvidXDR::Reader reader;
			reader.cursor = message.data();
			reader.remaining = message.size();
			Relay::EventMessage event;
			ASSERT_TRUE(event.deserialize(reader) && reader.remaining == 0) << to_hex(frame);
			events++;
			if (auto *r = dynamic_cast<const Relay::EventData_Response *>(event.data.get()))
				answers += r->command_seq == 2 || r->command_seq == 3;
		}
		EXPECT_GT(events, 10);
		EXPECT_EQ(answers, 2);
		// The client leaves before the wait, since the relay is expected to finish with status 0
		// and an empty stderr once it has gone.
		lumo.disconnect();
		EXPECT_EQ(run.wait(), 0);
		EXPECT_EQ(run.file("stderr"), "");
	}
}
