// Numbering and framing commands, and completing their callbacks.
#include <gtest/gtest.h>

#include "connection/dispatch.h"
#include "wire.h"

namespace {

// A call that reached a callback: which command, what error, and whether there was a response.
struct Call {
	uint32_t seq;
	std::wstring error;
	int response_tag;  // 0 for null

	bool operator==(const Call &o) const {
		return seq == o.seq && error == o.error && response_tag == o.response_tag;
	}
};

void PrintTo(const Call &call, std::ostream *os) {
	std::string narrow;
	CorvidXDR::wstring_to_utf8(call.error, narrow);
	*os << "{" << call.seq << ", \"" << narrow << "\", " << call.response_tag << "}";
}

// Works on a RelayLink alone, with no socket: commands are sent into its write buffer and answers
// handed in through relay_link_process_callbacks(). Calls to a command's own callback and to the
// generic one go to separate lists, so a test sees which was used and in what order. Each test
// gets a new fixture, so numbering starts at 1 unless the test sets command_seq.
struct Dispatch : ::testing::Test {
	RelayLink link;
	std::vector<Call> calls;
	std::vector<Call> generic_calls;
	ResponseCallback generic = [this](std::wstring error, const Relay::ResponseData *response) {
		generic_calls.push_back({0, error, response ? static_cast<int>(response->command) : 0});
	};

	// The number is captured when the callback is made, not read from the link when it runs, so a
	// wrongly completed command shows up under its own number.
	ResponseCallback recorder(uint32_t seq) {
		return [this, seq](std::wstring error, const Relay::ResponseData *response) {
			calls.push_back({seq, error, response ? static_cast<int>(response->command) : 0});
		};
	}

	bool send_active(ResponseCallback callback = {}) {
		return relay_link_send(link, std::make_unique<Relay::CommandData_Active>(), std::move(callback), generic);
	}

	// The big-endian number at `offset` of the write buffer: a frame's length, or the command's
	// number behind it.
	uint32_t number_at(size_t offset) const {
		const std::vector<uint8_t> &b = link.write_buffer;
		// Widened before the shift: a byte of 0x80 or more would otherwise be shifted as an int,
		// into the sign bit. The bytes 00 00 00 05 give 5.
		return uint32_t(b[offset]) << 24 | uint32_t(b[offset + 1]) << 16 | uint32_t(b[offset + 2]) << 8 | b[offset + 3];
	}

	// In the order of the map's keys, not of sending: after a wrap, 0 and 1 come before
	// 4294967295.
	std::vector<uint32_t> waiting() const {
		std::vector<uint32_t> keys;
		for (const auto &entry : link.command_callbacks)
			keys.push_back(entry.first);
		return keys;
	}
};

TEST_F(Dispatch, CommandsAreNumberedFromOneAndFramedInCallOrder) {
	auto hello = std::make_unique<Relay::CommandData_Hello>();
	hello->version = 3;
	ASSERT_TRUE(relay_link_send(link, std::move(hello), {}, generic));
	auto pong = std::make_unique<Relay::CommandData_PingResponse>();
	pong->event_seq = 7;
	ASSERT_TRUE(relay_link_send(link, std::move(pong), {}, generic));
	auto activate = std::make_unique<Relay::CommandData_BufferActivate>();
	activate->buffer_name = L"a";
	ASSERT_TRUE(relay_link_send(link, std::move(activate), {}, generic));

	// The length leaves out its own four bytes and counts the number, the tag and the fields: 4 +
	// 1 + 3 * 4 = 17 for Hello, 4 + 1 + 4 = 9 for PingResponse, and 4 + 1 + 4 + 1 = 10 for
	// BufferActivate, whose string brings its own length along.
	const Bytes expected =
		be32(17) + be32(1) + Bytes{0x01} + be32(3) + be32(0) + be32(0) +  // Hello, version 3
		be32(9) + be32(2) + Bytes{0x07} + be32(7) +                      // PingResponse to event 7
		be32(10) + be32(3) + Bytes{0x03} + be32(1) + Bytes{'a'};         // BufferActivate "a"
	EXPECT_EQ(link.write_buffer, expected);
	EXPECT_EQ(link.command_seq, 3u);
	EXPECT_EQ(waiting(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Dispatch, NumbersWrapAfterTheLargest) {
	// command_seq is the number last used, so the three commands get 4294967295, 0 and 1: 0 is a
	// number like any other.
	link.command_seq = 4294967294u;
	for (int i = 0; i < 3; i++)
		ASSERT_TRUE(send_active());
	EXPECT_EQ(link.write_buffer, be32(5) + be32(4294967295u) + Bytes{0x02} + be32(5) + be32(0) + Bytes{0x02} +
		be32(5) + be32(1) + Bytes{0x02});
	EXPECT_EQ(link.command_seq, 1u);
	EXPECT_EQ(waiting(), (std::vector<uint32_t>{0, 1, 4294967295u}));
}

TEST_F(Dispatch, AnswersCompleteTheirCommandAndEveryOlderOne) {
	struct Case {
		const char *name;
		uint32_t latest;  // the number of the most recent command
		std::vector<uint32_t> waiting;
		uint32_t answer;
		std::wstring error;  // empty: a response; otherwise an error event with this text
		std::vector<Call> expected;
		std::vector<uint32_t> left;
	};
	// Order counts in `expected`: the answered command first, then the older ones from the oldest
	// on. Older is measured back from `latest` across the wrap: with latest 1, the numbers 0,
	// 4294967295 and 4294967294 lie 1, 2 and 3 behind it, so an answer to 0 also completes the
	// other two and leaves 1 waiting.
	const std::vector<Case> cases = {
		{"response completes older ones after itself", 7, {5, 6, 7}, 7, L"",
			{{7, L"", 2}, {5, L"No response", 0}, {6, L"No response", 0}}, {}},
		{"error text reaches its own callback", 10, {3, 4, 10}, 4, L"no such buffer",
			{{4, L"no such buffer", 0}, {3, L"No response", 0}}, {10}},
		{"answer without an entry still completes older ones", 9, {8}, 9, L"", {{8, L"No response", 0}}, {}},
		{"newer commands keep waiting", 3, {2, 3}, 1, L"", {}, {2, 3}},
		{"nothing waiting", 1, {}, 1, L"", {}, {}},
		{"an error for a number never sent changes nothing", 7, {5, 6, 7}, 8, L"bogus", {}, {5, 6, 7}},
		{"a response for the largest number, never sent, changes nothing", 7, {5, 6, 7}, 4294967295u, L"", {},
			{5, 6, 7}},
		{"after the wrap the largest numbers are the oldest", 1, {4294967294u, 4294967295u, 0, 1}, 0, L"",
			{{0, L"", 2}, {4294967294u, L"No response", 0}, {4294967295u, L"No response", 0}}, {1}},
		{"after the wrap a large number was sent, long ago", 1, {4294967295u, 0, 1}, 4294967295u, L"refused",
			{{4294967295u, L"refused", 0}}, {0, 1}},
		{"right after the wrap the next number was never sent", 0, {4294967295u, 0}, 1, L"", {}, {0, 4294967295u}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		link = RelayLink{};
		calls.clear();
		link.command_seq = c.latest;
		for (uint32_t seq : c.waiting)
			link.command_callbacks[seq] = recorder(seq);
		Relay::ResponseData_Active active;
		const Relay::ResponseData *response = nullptr;
		if (c.error.empty())
			response = &active;
		relay_link_process_callbacks(link, c.answer, c.error, response);
		EXPECT_EQ(calls, c.expected);
		EXPECT_EQ(waiting(), c.left);
	}
}

// A relay that skips answers, or answers what it was never sent, and commands queued while the
// connection was still being made: the callbacks that run and the commands left, from real sends.
TEST_F(Dispatch, OneAnswerTellsTheGenericCallbackOnceAndDroppedCommandsNever) {
	// `connected` is no command: it stands for the moment the connection is made, when
	// relay_link_drop_unsent() discards what was queued.
	enum Step { generic_command, own_command, connected };
	struct Case {
		const char *name;
		uint32_t first;  // the number the first command gets
		std::vector<Step> steps;
		uint32_t answer;
		std::wstring error;  // empty: a response; otherwise an error event with this text
		std::vector<Call> own;
		// One answer calls the generic callback at most twice: for the answered command, and once
		// for however many skipped ones rely on it. In the second case 14 gets "refused" and 10
		// and 12 share one "No response", while 11 and 13 each hear through their own callback.
		std::vector<Call> generic;
		std::vector<uint32_t> left;
		std::vector<uint32_t> queued;  // the numbers of the frames in the write buffer
	};
	std::vector<uint32_t> first_300;
	for (uint32_t seq = 1; seq <= 300; seq++)
		first_300.push_back(seq);
	const std::vector<Case> cases = {
		{"299 skipped answers, the last one answered: one failure", 1, std::vector<Step>(300, generic_command), 300,
			L"", {}, {{0, L"", 2}, {0, L"No response", 0}}, {}, first_300},
		{"an error for the newest: its text, one shared failure, each own callback", 10,
			{generic_command, own_command, generic_command, own_command, generic_command}, 14, L"refused",
			{{11, L"No response", 0}, {13, L"No response", 0}}, {{0, L"refused", 0}, {0, L"No response", 0}}, {},
			{10, 11, 12, 13, 14}},
		{"only own callbacks skipped: no generic failure", 1, {own_command, own_command, generic_command}, 3, L"",
			{{1, L"No response", 0}, {2, L"No response", 0}}, {{0, L"", 2}}, {}, {1, 2, 3}},
		{"skipped across the wrap: one failure", 4294967295u,
			{generic_command, generic_command, generic_command, own_command}, 2, L"", {{2, L"", 2}},
			{{0, L"No response", 0}}, {}, {4294967295u, 0, 1, 2}},
		{"an error for a number never sent changes nothing", 1, {generic_command, generic_command, own_command}, 4,
			L"bogus", {}, {}, {1, 2, 3}, {1, 2, 3}},
		{"queued before the connection: dropped without a call", 1,
			{own_command, generic_command, generic_command, connected, generic_command}, 4, L"", {}, {{0, L"", 2}}, {},
			{4}},
		{"sent after the connection: completed as usual", 1, {own_command, connected, generic_command, own_command},
			3, L"refused", {{3, L"refused", 0}}, {{0, L"No response", 0}}, {}, {2, 3}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		link = RelayLink{};
		calls.clear();
		generic_calls.clear();
		// A send adds one before it uses the number, so the first command gets `first`.
		link.command_seq = c.first - 1;
		for (Step step : c.steps) {
			// Dropping empties the buffer and forgets the callbacks but does not take numbers
			// back: after three dropped commands the next is 4. A recorder is made with
			// command_seq + 1, the number its command is about to get.
			if (step == connected)
				relay_link_drop_unsent(link);
			else
				ASSERT_TRUE(send_active(step == own_command ? recorder(link.command_seq + 1) : ResponseCallback{}));
		}
		std::vector<uint32_t> queued;
		// Steps from frame to frame by the length field plus its own four bytes: an Active command
		// has length 5, so frames start at 0, 9, 18. The + 8 keeps both the length and the number
		// inside the buffer.
		for (size_t offset = 0; offset + 8 <= link.write_buffer.size(); offset += 4 + number_at(offset))
			queued.push_back(number_at(offset + 4));
		EXPECT_EQ(queued, c.queued);

		Relay::ResponseData_Active active;
		relay_link_process_callbacks(link, c.answer, c.error, c.error.empty() ? &active : nullptr);
		EXPECT_EQ(calls, c.own);
		EXPECT_EQ(generic_calls, c.generic);
		EXPECT_EQ(waiting(), c.left);
	}
}

// With no text, the null response is all that tells this failure from a success.
TEST_F(Dispatch, ErrorWithEmptyTextGivesNullResponse) {
	link.command_callbacks[1] = recorder(1);
	relay_link_process_callbacks(link, 1, L"", nullptr);
	EXPECT_EQ(calls, (std::vector<Call>{{1, L"", 0}}));
}

TEST_F(Dispatch, CommandWithoutCallbackGetsTheGenericOne) {
	ASSERT_TRUE(send_active());
	ASSERT_TRUE(send_active());
	ASSERT_TRUE(send_active(recorder(3)));
	Relay::ResponseData_Active response;
	relay_link_process_callbacks(link, 1, L"", &response);
	relay_link_process_callbacks(link, 2, L"refused", nullptr);
	relay_link_process_callbacks(link, 3, L"", &response);
	EXPECT_EQ(generic_calls, (std::vector<Call>{{0, L"", 2}, {0, L"refused", 0}}));
	EXPECT_EQ(calls, (std::vector<Call>{{3, L"", 2}}));
}

TEST_F(Dispatch, CallbackThatSendsACommandLeavesItWaiting) {
	link.command_seq = 4;
	ASSERT_TRUE(send_active(recorder(5)));
	// The answer to 6 sends a new command from its callback; 5 is completed after it.
	ASSERT_TRUE(send_active([this](std::wstring error, const Relay::ResponseData *) {
		calls.push_back({6, error, 0});
		EXPECT_EQ(waiting(), (std::vector<uint32_t>{5, 6})) << "the running entry stays until it returns";
		// Adds an entry to the map while the one for 6 is still being run. 7 is newer than 6, so
		// the pass over older commands that follows must leave it waiting.
		ASSERT_TRUE(send_active(recorder(7)));
	}));
	relay_link_process_callbacks(link, 6, L"refused", nullptr);
	EXPECT_EQ(calls, (std::vector<Call>{{6, L"refused", 0}, {5, L"No response", 0}}));
	EXPECT_EQ(waiting(), (std::vector<uint32_t>{7}));
	EXPECT_EQ(link.write_buffer, be32(5) + be32(5) + Bytes{0x02} + be32(5) + be32(6) + Bytes{0x02} + be32(5) +
		be32(7) + Bytes{0x02});
}

TEST_F(Dispatch, OlderCommandCompletedWithNoResponseMaySendToo) {
	ASSERT_TRUE(send_active([this](std::wstring error, const Relay::ResponseData *) {
		calls.push_back({1, error, 0});
		// Here the new command is sent in the middle of the pass over older ones, which must
		// neither lose its place in the map nor complete 3.
		ASSERT_TRUE(send_active(recorder(3)));
	}));
	ASSERT_TRUE(send_active(recorder(2)));
	Relay::ResponseData_Active response;
	relay_link_process_callbacks(link, 2, L"", &response);
	EXPECT_EQ(calls, (std::vector<Call>{{2, L"", 2}, {1, L"No response", 0}}));
	EXPECT_EQ(waiting(), (std::vector<uint32_t>{3}));
}

TEST_F(Dispatch, CallbackIsCalledOnlyOnce) {
	ASSERT_TRUE(send_active(recorder(1)));
	Relay::ResponseData_Active response;
	relay_link_process_callbacks(link, 1, L"", &response);
	// The first answer removed the entry, so another for 1 finds nothing, and 2 was never sent.
	relay_link_process_callbacks(link, 1, L"late", nullptr);
	relay_link_process_callbacks(link, 2, L"", &response);
	EXPECT_EQ(calls, (std::vector<Call>{{1, L"", 2}}));
}

// Text that is not valid UTF-16 cannot become UTF-8: the command must leave no trace on the wire.
TEST_F(Dispatch, CommandThatCannotBeEncodedIsRefusedAtOnce) {
	struct Case {
		const char *name;
		std::wstring text;
	};
	const std::vector<Case> cases = {
		{"lone high surrogate", std::wstring(L"ab") + wchar_t(0xD83D)},
		{"lone low surrogate", std::wstring(1, wchar_t(0xDE00)) + L"x"},
		{"pair in the wrong order", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}},
	};
	for (bool with_callback : {true, false}) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(c.name) + (with_callback ? ", own callback" : ", generic callback"));
			link = RelayLink{};
			calls.clear();
			generic_calls.clear();
			// Puts a whole frame in the buffer first: undoing the refused command must take away
			// its bytes alone.
			ASSERT_TRUE(send_active());
			const Bytes before = link.write_buffer;

			auto input = std::make_unique<Relay::CommandData_BufferInput>();
			// The name goes into the frame ahead of the text, so encoding fails with part of the
			// command already done.
			input->buffer_name = L"#chan";
			input->text = c.text;
			EXPECT_FALSE(relay_link_send(link, std::move(input), with_callback ? recorder(2) : ResponseCallback{}, generic));
			EXPECT_EQ(link.write_buffer, before);
			EXPECT_EQ(waiting(), (std::vector<uint32_t>{1}));
			const std::vector<Call> refused = {{with_callback ? 2u : 0u, relay_invalid_encoding_error, 0}};
			// No answer was processed: the failure was reported during the send itself.
			EXPECT_EQ(with_callback ? calls : generic_calls, refused);
			EXPECT_TRUE((with_callback ? generic_calls : calls).empty());

			// It used up its number; the next command is framed as usual behind the first.
			ASSERT_TRUE(send_active());
			EXPECT_EQ(link.write_buffer, before + be32(5) + be32(3) + Bytes{0x02});
		}
	}
	// Pins the wording, as the check above uses the constant itself.
	EXPECT_EQ(std::wstring(relay_invalid_encoding_error), L"Invalid encoding.");
}

TEST_F(Dispatch, ValidSurrogatePairIsEncoded) {
	auto input = std::make_unique<Relay::CommandData_BufferInput>();
	input->buffer_name = L"a";
	input->text = std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
	ASSERT_TRUE(relay_link_send(link, std::move(input), {}, generic));
	// The text's length counts UTF-8 bytes, 4 for the pair and not its 2 code units, so the frame
	// has 4 + 1 + 5 + 8 = 18 bytes behind its length.
	const Bytes expected =
		be32(18) + be32(1) + Bytes{0x04} + be32(1) + Bytes{'a'} + be32(4) + Bytes{0xF0, 0x9F, 0x98, 0x80};
	EXPECT_EQ(link.write_buffer, expected);
}

}  // namespace
