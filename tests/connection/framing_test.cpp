// Cutting frames off the read buffer: partial frames wait, bad frames erase nothing.
#include <gtest/gtest.h>

#include "connection/dispatch.h"
#include "connection/framing.h"
#include "wire.h"

namespace {

// Feeds bytes into a link and records what the frame cutter hands on.
struct Reader {
	// The link outlives each feed, so bytes left in its read buffer by one call are joined by
	// those of the next. That is what lets a test deliver one stream in pieces.
	RelayLink link;
	std::vector<std::string> seen;
	std::wstring error;

	// Appends behind whatever is still waiting, then cuts at once. The result is the cutter's own:
	// true also when nothing was complete, false when a frame was refused, with the reason in
	// `error`.
	bool feed(const Bytes &bytes) {
		link.read_buffer.insert(link.read_buffer.end(), bytes.begin(), bytes.end());
		return relay_link_process_frames(
			link, [this](const Relay::EventMessage &message) { seen.push_back(describe(message)); }, error);
	}
};

Bytes three_frames() {
	return ping_frame(7) + error_frame(8, 5, L"no such buffer") +
		response_frame(9, 2, std::make_unique<Relay::ResponseData_Ping>());
}

// Must follow the order, numbers and text of three_frames(), since the split test compares the
// whole list.
const std::vector<std::string> three_seen = {"#7 ping", "#8 error 5 no such buffer", "#9 response 2 tag 6"};

TEST(Framing, StreamSplitAtEveryByteGivesTheSameMessages) {
	const Bytes stream = three_frames();
	// Both ends are included: at cut 0 the first feed is empty, at stream.size() the second one
	// is, and an empty feed must succeed as well.
	for (size_t cut = 0; cut <= stream.size(); cut++) {
		SCOPED_TRACE("cut at " + std::to_string(cut));
		Reader reader;
		ASSERT_TRUE(reader.feed(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut))));
		ASSERT_TRUE(reader.feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end())));
		EXPECT_EQ(reader.seen, three_seen);
		EXPECT_TRUE(reader.link.read_buffer.empty());
	}
}

TEST(Framing, OneByteAtATimeKeepsExactlyTheUnfinishedFrame) {
	const Bytes first = ping_frame(7), second = error_frame(8, 5, L"no such buffer");
	const Bytes stream = first + second;
	Reader reader;
	for (size_t i = 0; i < stream.size(); i++) {
		SCOPED_TRACE("byte " + std::to_string(i));
		ASSERT_TRUE(reader.feed({stream[i]}));
		const size_t fed = i + 1;
		// The number of bytes that belong to finished frames. When fed equals first.size(), done
		// is the same, one message has been seen and the buffer is empty; one byte later that
		// single byte is what must remain.
		const size_t done = fed >= stream.size() ? stream.size() : fed >= first.size() ? first.size() : 0;
		EXPECT_EQ(reader.seen.size(), done == stream.size() ? 2u : done ? 1u : 0u);
		EXPECT_EQ(reader.link.read_buffer,
			Bytes(stream.begin() + static_cast<std::ptrdiff_t>(done), stream.begin() + static_cast<std::ptrdiff_t>(fed)));
	}
	EXPECT_EQ(reader.seen, (std::vector<std::string>{"#7 ping", "#8 error 5 no such buffer"}));
}

TEST(Framing, CompleteFramesAreTakenAndAPartialOneStays) {
	const Bytes third = ping_frame(3);
	Reader reader;
	// The third frame is cut after two bytes, in the middle of its four-byte length, so not even
	// its size is known yet.
	ASSERT_TRUE(reader.feed(ping_frame(1) + error_frame(2, 1, L"x") + Bytes(third.begin(), third.begin() + 2)));
	EXPECT_EQ(reader.seen, (std::vector<std::string>{"#1 ping", "#2 error 1 x"}));
	EXPECT_EQ(reader.link.read_buffer, Bytes(third.begin(), third.begin() + 2));

	ASSERT_TRUE(reader.feed(Bytes(third.begin() + 2, third.end())));
	EXPECT_EQ(reader.seen.back(), "#3 ping");
	EXPECT_TRUE(reader.link.read_buffer.empty());
}

TEST(Framing, ShortInputYieldsNothingAndLosesNothing) {
	const Bytes full = ping_frame(7);
	const std::vector<Bytes> cases = {
		{},
		{0x00, 0x00, 0x00},                    // not even a length
		be32(5),                              // a length and nothing else
		Bytes(full.begin(), full.end() - 1),  // all but the last byte
	};
	for (const Bytes &bytes : cases) {
		SCOPED_TRACE(::testing::PrintToString(bytes));
		Reader reader;
		EXPECT_TRUE(reader.feed(bytes));
		EXPECT_TRUE(reader.seen.empty());
		EXPECT_EQ(reader.link.read_buffer, bytes);
	}
}

// Every one of these, even behind a good frame, is refused and leaves the read buffer as it was.
TEST(Framing, FrameThatDoesNotHoldExactlyOneMessageFails) {
	// A bare message without the length in front, so that the cases can announce a wrong one: 5
	// bytes here, and the leftover case announces 6.
	const Bytes ping = event_message(7, Relay::EventData_Ping());
	// 17 bytes: sequence number 4, tag 1, command number 4, text length 4, text 4. Its case
	// announces 16 and drops the final 'd', so the zero that begins the next frame's length sits
	// where 'd' belonged.
	Bytes error_message = event_message(8, [] {
		Relay::EventData_Error error;
		error.command_seq = 1;
		error.error = L"abcd";
		return error;
	}());
	struct Case {
		const char *name;
		Bytes bytes;
	};
	// From the zero tag on, the announced lengths are right and only the contents are bad. C0 AF
	// is an overlong form, which UTF-8 forbids.
	const std::vector<Case> cases = {
		{"length zero", be32(0)},
		{"one byte left over", be32(static_cast<uint32_t>(ping.size() + 1)) + ping + Bytes{0x00}},
		// The string's last byte lies outside the frame, in the next frame's length: decoding
		// must not read it.
		{"message longer than its frame",
			be32(static_cast<uint32_t>(error_message.size() - 1)) +
				Bytes(error_message.begin(), error_message.end() - 1) + ping_frame(9)},
		{"event tag zero", frame(be32(1) + Bytes{0x00})},
		{"unknown event tag", frame(be32(1) + Bytes{15})},
		{"negative event tag", frame(be32(1) + Bytes{0x80})},
		{"invalid text", frame(be32(1) + Bytes{0x01} + be32(3) + be32(2) + Bytes{0xC0, 0xAF})},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Reader reader;
		const Bytes stream = ping_frame(1) + c.bytes;
		EXPECT_FALSE(reader.feed(stream));
		EXPECT_EQ(reader.error, L"Deserialization failed.");
		// Even the ping that was already handed on is still in the buffer: a call that fails takes
		// nothing out.
		EXPECT_EQ(reader.link.read_buffer, stream);
		// The good frame in front was handed on before the bad one was found, and nothing after it.
		EXPECT_EQ(reader.seen, (std::vector<std::string>{"#1 ping"}));
	}
}

TEST(Framing, AnnouncedLengthUpToTheLimitIsWaitedForAndBeyondItFailsAtOnce) {
	struct Case {
		const char *name;
		uint32_t length;
		bool waits;
	};
	// The largest length also guards the arithmetic: adding the 4 bytes of the length field to it
	// in 32 bits would wrap round to 3 and look like a tiny frame.
	const Case cases[] = {
		{"at the limit", relay_frame_limit, true},
		{"one past the limit", relay_frame_limit + 1, false},
		{"largest length", 0xFFFFFFFF, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Reader reader;
		// Room for all 18 bytes of `head`, so that appending them cannot reallocate. A changed
		// capacity further down could then only come from the cutter.
		reader.link.read_buffer.reserve(64);
		const auto capacity = reader.link.read_buffer.capacity();
		const Bytes head = ping_frame(1) + be32(c.length) + be32(1) + Bytes{0x01};
		EXPECT_EQ(reader.feed(head), c.waits);
		EXPECT_EQ(reader.seen, (std::vector<std::string>{"#1 ping"}));
		if (c.waits) {
			// Nothing is reserved for a frame that has not arrived.
			EXPECT_EQ(reader.link.read_buffer, Bytes(head.begin() + static_cast<std::ptrdiff_t>(ping_frame(1).size()), head.end()));
			EXPECT_EQ(reader.link.read_buffer.capacity(), capacity);
		} else {
			EXPECT_EQ(reader.error, L"Deserialization failed.");
		}
	}
}

TEST(Framing, LargeFrameArrivingInReadSizedPiecesIsDecodedOnce) {
	const std::wstring text(300000, L'w');
	// The large frame takes 300017 bytes and the ping 9, so 8192 at a time makes 37 feeds, and
	// both frames are completed by the last.
	const Bytes stream = error_frame(4, 2, text) + ping_frame(5);
	Reader reader;
	for (size_t at = 0; at < stream.size(); at += 8192) {
		const size_t end = std::min(stream.size(), at + 8192);
		ASSERT_TRUE(reader.feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
			stream.begin() + static_cast<std::ptrdiff_t>(end))));
		// The final 9 bytes are the ping frame; as long as more than those are missing, the large
		// frame is unfinished and nothing may be handed on.
		if (end < stream.size() - 9) {
			EXPECT_TRUE(reader.seen.empty()) << "at " << end;
		}
	}
	ASSERT_EQ(reader.seen.size(), 2u);
	EXPECT_EQ(reader.seen[0].substr(0, 12), "#4 error 2 w");
	EXPECT_EQ(reader.seen[0].size(), std::string("#4 error 2 ").size() + text.size());
	EXPECT_EQ(reader.seen[1], "#5 ping");
	EXPECT_TRUE(reader.link.read_buffer.empty());
}

// A handler may queue commands (answers to pings) while frames are being cut.
TEST(Framing, HandlerThatSendsCommandsDoesNotDisturbTheReadBuffer) {
	Reader reader;
	const Bytes stream = ping_frame(7) + ping_frame(8) + Bytes{0x00};
	// Set directly rather than through feed(), so both pings are cut in a single call, with this
	// test's own handler.
	reader.link.read_buffer = stream;
	std::vector<uint32_t> answered;
	ASSERT_TRUE(relay_link_process_frames(
		reader.link,
		[&](const Relay::EventMessage &message) {
			auto answer = std::make_unique<Relay::CommandData_PingResponse>();
			answer->event_seq = message.event_seq;
			answered.push_back(message.event_seq);
			relay_link_send(reader.link, std::move(answer), {}, {});
		},
		reader.error));
	EXPECT_EQ(answered, (std::vector<uint32_t>{7, 8}));
	EXPECT_EQ(reader.link.read_buffer, Bytes{0x00});
	// Each answer is 9 bytes behind its length: command number 4, tag 1, event number 4. Commands
	// count from 1 on their own, whatever the numbers 7 and 8 of the events they answer.
	EXPECT_EQ(reader.link.write_buffer, be32(9) + be32(1) + Bytes{7} + be32(7) + be32(9) + be32(2) + Bytes{7} + be32(8));
}

}  // namespace
