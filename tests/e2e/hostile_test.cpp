// Relays that send what no relay should: every kind of malformed frame ends the run with
// "Deserialization failed.", one box and exit code 1, also when the frame comes a byte at a time;
// frames cut off or held back mid-way are waited for without blocking the window, and a connection
// that ends mid-frame ends the run with its own error.
#include <string>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

class HostileTest : public LumoTest {
protected:
	// Connected, with one buffer current and one line shown: everything before the bad frame counts.
	void connect_and_show_a_line() {
		ASSERT_NO_FATAL_FAILURE(connect());
		steps({R"(buffer_update "#chan" channel server="srv")", R"(line "#chan" "<bob> before")",
			R"(buffer_activate "#chan")"});
		ASSERT_TRUE(wait_for([&] { return view_lines().size() == 1 && view_lines()[0].substr(8) == L" <bob> before"; },
			TIMEOUT_MS));
	}

	// The program is alive and its loop turns: a typed character reaches the relay.
	void expect_responsive() {
		ASSERT_NO_FATAL_FAILURE(front());
		type_text(L"x");
		EXPECT_EQ(without_seq(expect("active")), "active") << "the window does not answer";
	}
};

TEST_F(HostileTest, EveryMalformedFrameEndsWithDeserializationFailed) {
	struct Case {
		const char *kind;
		bool byte_by_byte;
	};
	const Case cases[] = {
		{"zero_length", false},
		{"zero_event_tag", false},
		{"bad_event_tag", true},
		{"negative_event_tag", false},
		{"zero_rendition", false},
		{"zero_item_tag", false},
		{"bad_item_tag", false},
		{"zero_context_tag", false},
		{"bad_context_tag", false},
		{"zero_server_state", false},
		{"bad_server_state", false},
		{"zero_response_tag", false},
		{"bad_response_tag", false},
		{"truncated_int", false},
		{"truncated_string", true},
		{"truncated_list", false},
		{"invalid_utf8", false},
		{"utf8_surrogate", false},
		{"utf8_overlong", false},
		{"utf8_too_large", true},
		{"utf8_truncated", false},
		{"trailing_bytes", true},
		{"huge_count", true},
		{"huge_string", false},
		{"huge_length", false},
		{"short_length", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.kind) + (c.byte_by_byte ? ", a byte at a time" : ""));
		ASSERT_EQ(relay.call("reset"), "ok");
		ASSERT_NO_FATAL_FAILURE(connect_and_show_a_line());
		if (c.byte_by_byte)
			step("split 1 gap=2ms");
		step(std::string("malformed ") + c.kind);
		expect_fatal({L"Deserialization failed."});
	}
}

TEST_F(HostileTest, FramesSplitAtEveryByteAreWaitedForWhole) {
	ASSERT_NO_FATAL_FAILURE(connect());
	step("split 1 gap=1ms");
	steps({R"(server_update "srv" registered user="lumo" modes="i")", R"(buffer_update "#chan" channel server="srv" topic=["split " bold "topic"] modes="t")",
		R"(line "#chan" when=2024-05-01T12:30:00Z rendition=join "caf\u{E9} \u{1F600}")", R"(buffer_activate "#chan")", "ping"});
	EXPECT_TRUE(wait_view({date_text(2024, 5, 1), L"18:00:00 \u2014\u2014> caf\u00e9 \U0001F600", today_text()}));
	EXPECT_EQ(topic_text(), L"split topic");
	EXPECT_TRUE(wait_text(w.prompt, L"lumo(i)"));
	// The sixth event: the answer to the handshake came first.
	EXPECT_EQ(without_seq(expect("ping_response")), "ping_response event_seq=6");

	// A frame held back after its first twenty bytes: the window goes on, and the frame counts once
	// it is whole. (The relay sends the first piece at once and waits two seconds before the next,
	// long enough to stop it there.)
	step("split 20 gap=2s");
	step(R"(line "#chan" "<bob> slowly, after a pause")");
	step("stall writes");
	ASSERT_NO_FATAL_FAILURE(expect_responsive());
	Sleep(500);
	EXPECT_EQ(view_lines().size(), 3u) << "nothing of the line shows before it is whole";
	EXPECT_EQ(box(0), nullptr);
	step("split off");
	step("resume writes");
	EXPECT_TRUE(wait_for([&] { return view_lines().back().substr(8) == L" <bob> slowly, after a pause"; }, TIMEOUT_MS));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(HostileTest, ARelayThatStopsMidFrameIsWaitedForUntilItCloses) {
	struct Case {
		const char *name;
		std::vector<std::string> steps;  // the part of a frame, then the end of the connection
		std::vector<std::wstring> texts;
	};
	const Case cases[] = {
		// The longest length taken (256 MiB) with 16 bytes behind it; the rest never comes.
		{"a huge length, then a close",
			{"raw 10 00 00 00 00 00 00 05 03 00 00 00 00 00 00 00 00 00 00 00", "sleep 1s", "close"},
			{L"Server closed the connection.", L"Connection closed."}},
		// Half of a BufferRemove frame: its length, event number and tag, and the first bytes of the name.
		{"half a frame, then a close", {"raw 00 00 00 0C 00 00 00 09 08 00 00 00 03 63", "sleep 1s", "close"},
			{L"Server closed the connection.", L"Connection closed."}},
		// A reset: its system text, or a plain close where Wine reports it as one.
		{"half a frame, then a reset", {"raw 00 00 00 0C 00 00 00 09 08 00 00", "sleep 1s", "close abort"},
			{system_text(WSAECONNRESET), system_text(WSAECONNABORTED), L"Connection closed."}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(relay.call("reset"), "ok");
		ASSERT_NO_FATAL_FAILURE(connect_and_show_a_line());
		// No answers from here on: an answer's frame would complete the partial one.
		step("auto off");
		step(c.steps[0]);
		ASSERT_NO_FATAL_FAILURE(expect_responsive());
		EXPECT_EQ(box(0), nullptr) << "a partial frame is no error";
		for (size_t i = 1; i < c.steps.size(); i++)
			step(c.steps[i]);
		expect_fatal(c.texts);
	}
}

TEST_F(HostileTest, TheLastLinesBeforeACloseAreShownBeforeTheError) {
	ASSERT_NO_FATAL_FAILURE(connect_and_show_a_line());
	// The lines and the end of the stream in one piece, as a relay that says its last and goes.
	steps({"stall writes", R"(line "#chan" "<bob> last words")", R"(line "#chan" "<bob> and these")", "resume writes",
		"close"});
	HWND b = box();
	ASSERT_NE(b, nullptr) << "no message box";
	const std::vector<std::wstring> lines = view_lines();
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[1].substr(8), L" <bob> last words");
	EXPECT_EQ(lines[2].substr(8), L" <bob> and these");
	expect_fatal({L"Server closed the connection.", L"Connection closed."});
}

TEST_F(HostileTest, AFloodIntoTheShownBufferLeavesTheWindowAnsweringAndShowsItsEnd) {
	ASSERT_NO_FATAL_FAILURE(connect_and_show_a_line());
	step(R"(stream 20000 line "#chan" "<bot> flood {n}")");
	// While the lines pour in, a key still reaches the program and what it sends reaches the relay.
	ASSERT_NO_FATAL_FAILURE(expect_responsive());
	EXPECT_TRUE(wait_for([&] {
		const std::vector<std::wstring> lines = view_lines();
		return !lines.empty() && lines.back().size() > 8 && lines.back().substr(8) == L" <bot> flood 20000";
	}, 120000));
	// The view follows the flood: it shows the newest part, every line of it in order, and the older
	// lines come in when scrolled up to.
	const std::vector<std::wstring> lines = view_lines();
	ASSERT_GE(lines.size(), 100u);
	ASSERT_LT(lines.size(), 20001u);
	const size_t first = 20001 - lines.size();
	for (size_t i = 0; i < lines.size(); i++)
		ASSERT_EQ(lines[i].substr(8), L" <bot> flood " + std::to_wstring(first + i)) << "line " << i;
	EXPECT_EQ(box(0), nullptr);

	// Far up the history the view holds a stretch of consecutive lines, no longer its end, and the
	// status line says there is more below; the scroll bar's bottom shows the newest lines again.
	auto first_line = [&] {
		const std::vector<std::wstring> now = view_lines();
		return now.empty() ? std::wstring() : now.front().substr(8);
	};
	// Blocks until the view passes its limit and drops the newest lines.
	auto last_line = [&] {
		const std::vector<std::wstring> now = view_lines();
		return now.empty() ? std::wstring() : now.back().substr(8);
	};
	for (int block = 0; block < 200 && last_line() == L" <bot> flood 20000"; block++) {
		const std::wstring before = first_line();
		ASSERT_TRUE(PostMessageW(w.view, WM_VSCROLL, SB_TOP, 0));
		ASSERT_TRUE(wait_for([&] { return first_line() != before; }, TIMEOUT_MS)) << "block " << block;
	}
	const std::vector<std::wstring> far_up = view_lines();
	ASSERT_FALSE(far_up.empty());
	EXPECT_LE(far_up.size(), 2000u);  // the view's limit
	const size_t top = std::stoul(far_up.front().substr(std::wstring(L"12:00:00 <bot> flood ").size()));
	for (size_t i = 0; i < far_up.size(); i++)
		ASSERT_EQ(far_up[i].substr(8), L" <bot> flood " + std::to_wstring(top + i)) << "line " << i;
	EXPECT_LT(top + far_up.size(), 20001u) << "the view still ends with the flood's last line";
	EXPECT_NE(scrolled_up_arrow_length(text_of(w.status)), 0u) << utf8(text_of(w.status));
	ASSERT_TRUE(PostMessageW(w.view, WM_VSCROLL, SB_BOTTOM, 0));
	EXPECT_TRUE(wait_for([&] {
		const std::vector<std::wstring> now = view_lines();
		return !now.empty() && now.back().substr(8) == L" <bot> flood 20000";
	}, TIMEOUT_MS));
	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(HostileTest, LinesSplitAcrossManyReadsShowAsTheySent) {
	ASSERT_NO_FATAL_FAILURE(connect_and_show_a_line());
	// Pieces of 7 bytes: every frame is cut across several reads, and most reads end inside a frame.
	step("split 7 gap=1ms");
	std::vector<std::wstring> expected = {L" <bob> before"};
	for (int i = 1; i <= 40; i++) {
		step("line \"#chan\" \"<bob> piece " + std::to_string(i) + "\"");
		expected.push_back(L" <bob> piece " + std::to_wstring(i));
	}
	EXPECT_TRUE(wait_for([&] { return view_lines().size() == expected.size(); }, TIMEOUT_MS));
	std::vector<std::wstring> shown;
	for (const std::wstring &line : view_lines()) shown.push_back(line.substr(8));
	EXPECT_EQ(shown, expected);
	step("split off");
	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(HostileTest, ARelayThatStopsReadingGetsEverythingInOrderLater) {
	// A small receive window on the relay's side, so that the program's sends back up at once.
	step("rcvbuf 4096");
	step("auto off");
	ASSERT_NO_FATAL_FAILURE(start(L"127.0.0.1 " + std::to_wstring(relay.relay_port())));
	ASSERT_EQ(relay.call("wait_client timeout=20s"), "ok");
	ASSERT_EQ(expect("hello"), "#1 hello version=3 blob=\"\" value=0");
	ASSERT_NO_FATAL_FAILURE(find_windows());
	steps({R"(buffer_update "#chan" channel server="srv")", R"(buffer_activate "#chan")", "ignore active",
		"stall reads"});
	ASSERT_TRUE(wait_text(w.status, L"#chan"));

	// Long lines submitted one after another while nothing is read: far more than the sockets hold.
	const int LINES = 30;
	std::vector<std::wstring> texts;
	for (int i = 0; i < LINES; i++) {
		texts.push_back(L"line " + std::to_wstring(i) + L" " + std::wstring(20000, wchar_t(L'a' + i % 26)));
		ASSERT_TRUE(set_text(w.input, texts.back()));
		key(VK_RETURN);
		ASSERT_TRUE(wait_text(w.input, L""));
	}
	EXPECT_EQ(box(0), nullptr);
	std::string early = relay.call("commands");
	EXPECT_EQ(early.find("text=\"line " + std::to_string(LINES - 1)), std::string::npos)
		<< "the relay read everything before it was let";
	step("resume reads");
	for (const std::wstring &text : texts)
		EXPECT_EQ(without_seq(expect("buffer_input")),
			"buffer_input buffer_name=\"#chan\" text=" + RelayControl::quote(text));
	step("ignore");
	ASSERT_NO_FATAL_FAILURE(expect_responsive());

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

}  // namespace
}  // namespace e2e
