// How fast the connection takes in a stream of buffer lines: the test relay sends N BUFFER_LINE
// frames and then a ping; the clock runs from the first wake-up with bytes to read until the ping
// has been answered, which happens only after every line before it was decoded and processed.
// Usage (through tools/relay/with-relay.sh, which gives the relay's addresses): stream_bench N...
#include "ui/shell/globals.h"
#include "connection/connection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "relay_control.h"

namespace {

// The line the relay repeats; its size is measured with our own encoder.
const char line_step[] =
	"line \"#lumo\" fg 12 \"alice\" reset \": the quick brown fox \" bold \"jumps\" bold \" over the lazy d\\u{00F6}g, "
	"caf\\u{00E9} \\u{2014} line after line\" when=1700000000000";

size_t line_frame_size() {
	Relay::EventData_BufferLine line;
	line.buffer_name = L"#lumo";
	line.rendition = Relay::Rendition::BARE;
	line.when = 1700000000000;
	auto text = [](const std::wstring &t) {
		auto item = std::make_unique<Relay::ItemData_Text>();
		item->text = t;
		return item;
	};
	auto fg = std::make_unique<Relay::ItemData_FgColor>();
	fg->color = 12;
	line.items.push_back(std::move(fg));
	line.items.push_back(text(L"alice"));
	line.items.push_back(std::make_unique<Relay::ItemData_Reset>());
	line.items.push_back(text(L": the quick brown fox "));
	line.items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	line.items.push_back(text(L"jumps"));
	line.items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	line.items.push_back(text(L" over the lazy d\u00F6g, caf\u00E9 \u2014 line after line"));
	CorvidXDR::Writer writer;
	line.serialize(writer);
	return 4 + 4 + writer.data.size();  // length prefix, event_seq, the event
}

std::wstring error;

bool fail(const std::string &what) {
	std::string text;
	CorvidXDR::wstring_to_utf8(error, text);
	std::fprintf(stderr, "stream_bench: %s%s%s\n", what.c_str(), text.empty() ? "" : ": ", text.c_str());
	return false;
}

// One turn of the main loop; `socket_woke` tells whether the socket's event was the one served.
bool turn(DWORD timeout_ms, bool &socket_woke) {
	HANDLE handles[2] = {relay_socket.write_event, relay_socket.socket_event};
	const DWORD woken = WaitForMultipleObjects(relay_socket.socket_event ? 2 : 1, handles, FALSE, timeout_ms);
	socket_woke = woken == WAIT_OBJECT_0 + 1;
	if (woken == WAIT_OBJECT_0)
		return relay_try_write(error);
	if (socket_woke)
		return relay_process_socket_events(error);
	return true;
}

bool connect(RelayControl &relay) {
	relay_socket.host = L"127.0.0.1";
	relay_socket.port = std::to_wstring(relay.relay_port());
	ADDRINFOW hints = {};
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	if (int code = GetAddrInfoW(relay_socket.host.c_str(), relay_socket.port.c_str(), &hints, &relay_socket.addresses)) {
		error = format_error_message(code);
		return fail("resolution");
	}
	relay_socket.address_next = relay_socket.addresses;
	if (!relay_connect_step(error))
		return fail("connect");
	bool ok = true, woke = false;
	auto pump = [&] { ok = ok && turn(5, woke); };
	if (relay.wait_client(pump) != "ok" || relay.expect("hello", pump).compare(0, 8, "#1 hello") != 0 || !ok)
		return fail("handshake");
	return relay.call("response 1") == "ok";
}

// Streams `count` lines and a ping; the seconds from the first bytes to the answered ping.
bool run(RelayControl &relay, unsigned long count, double &seconds) {
	const uint32_t answered_before = relay_link.command_seq;
	if (relay.call("stream " + std::to_string(count) + " " + line_step) != "ok" || relay.call("ping") != "ok")
		return fail("relay refused the stream");
	using Clock = std::chrono::steady_clock;
	Clock::time_point first;
	bool started = false;
	const auto give_up = Clock::now() + std::chrono::minutes(10);
	while (relay_link.command_seq == answered_before) {
		bool socket_woke = false;
		const auto woke_at = Clock::now();
		if (!turn(1000, socket_woke))
			return fail("connection");
		if (socket_woke && !started) {
			first = woke_at;
			started = true;
		}
		if (Clock::now() > give_up)
			return fail("no answer to the ping within 10 minutes");
	}
	seconds = std::chrono::duration<double>(Clock::now() - first).count();
	// The answer goes out and the relay takes it, so that the next run starts clean.
	bool woke = false;
	const bool sent = relay.expect("ping_response", [&] { turn(5, woke); }).find("ping_response") != std::string::npos;
	return sent || fail("the ping's answer did not arrive");
}

}  // namespace

int main(int argc, char **argv) {
	std::vector<unsigned long> counts;
	for (int i = 1; i < argc; i++)
		counts.push_back(std::strtoul(argv[i], nullptr, 10));
	if (counts.empty())
		counts = {100000, 1000000};

	WSADATA data;
	WSAStartup(MAKEWORD(2, 2), &data);
	relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	RelayControl relay;
	if (!relay.connect_from_env() || relay.call("reset") != "ok") {
		std::fprintf(stderr, "stream_bench: no test relay: %s\n", relay.last_error().c_str());
		return 1;
	}
	if (!connect(relay))
		return 1;

	const size_t frame = line_frame_size();
	std::printf("frame size %zu bytes (BUFFER_LINE of 8 items)\n", frame);
	std::printf("%10s %10s %14s %10s\n", "lines", "seconds", "frames/s", "MB/s");
	for (unsigned long count : counts) {
		double seconds = 0;
		if (!run(relay, count, seconds))
			return 1;
		const double frames = static_cast<double>(count) + 1;
		std::printf("%10lu %10.3f %14.0f %10.1f\n", count, seconds, frames / seconds,
			static_cast<double>(count * frame) / seconds / 1e6);
		std::fflush(stdout);
	}
	relay_destroy_socket();
	FreeAddrInfoW(relay_socket.addresses);
	WSACleanup();
	return 0;
}
