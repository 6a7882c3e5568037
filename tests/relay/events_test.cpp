// Decoding events the way the client meets them: a whole frame's bytes into an EventMessage,
// which either decodes using every byte or is refused whole.
#include <gtest/gtest.h>

#include <functional>

#include "hex.h"

namespace {

using namespace Relay;

// Put before the wire bytes of both tables; 2A is the 42 that the Accepted test looks for in
// event_seq.
const char *seq = "00 00 00 2A ";

// Null when the message has no data or holds another type, so the checks assert the result before
// using it. The pointer still belongs to the message.
template <typename Member>
const Member *decoded_as(const EventMessage &message) {
	return dynamic_cast<const Member *>(message.data.get());
}

// Events the client must accept, and what it must find in them.
struct Accepted {
	const char *name;
	std::string wire;  // after the event's sequence number
	bool canonical;    // written back it gives the same bytes (flag bytes other than 0 and 1 do not)
	// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves only this
	// function, and the loop that called it goes on.
	std::function<void(const EventMessage &)> check;
};

const Accepted accepted[] = {
	{"error with an empty text", "01, 00 00 00 05, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto error = decoded_as<EventData_Error>(m);
			ASSERT_NE(error, nullptr);
			EXPECT_EQ(error->command_seq, 5u);
			EXPECT_EQ(error->error, L"");
		}},
	{"hello response with a blob", "02, 00 00 00 01, 01, 00 00 00 02 AB CD",
		true, [](const EventMessage &m) {
			auto response = decoded_as<EventData_Response>(m);
			ASSERT_NE(response, nullptr);
			// A response has two tags: the event's own, 02, and after the command number a second
			// one that selects the type of its data, here 01 for hello. The count 2 then covers AB
			// CD.
			auto hello = dynamic_cast<const ResponseData_Hello *>(response->data.get());
			ASSERT_NE(hello, nullptr);
			EXPECT_EQ(hello->blob, (Bytes{0xAB, 0xCD}));
		}},
	{"global buffer ends at the context tag", "05, 00 00 00 01 67, 01, 01",
		true, [](const EventMessage &m) {
			auto update = decoded_as<EventData_BufferUpdate>(m);
			ASSERT_NE(update, nullptr);
			EXPECT_EQ(update->buffer_name, L"g");
			// After the name "g" the first 01 is this flag and the second is the context tag. The
			// global context adds no bytes, so the message ends there.
			EXPECT_TRUE(update->hide_unimportant);
			ASSERT_NE(update->context, nullptr);
			EXPECT_EQ(update->context->kind, BufferKind::GLOBAL);
			EXPECT_NE(dynamic_cast<const BufferContext_Global *>(update->context.get()), nullptr);
		}},
	{"channel whose topic is only formatting", "05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, 00 00 00 02 05 02, 00 00 00 02 2B 6E",
		true, [](const EventMessage &m) {
			auto update = decoded_as<EventData_BufferUpdate>(m);
			ASSERT_NE(update, nullptr);
			auto channel = dynamic_cast<const BufferContext_Channel *>(update->context.get());
			ASSERT_NE(channel, nullptr);
			EXPECT_EQ(channel->server_name, L"s");
			// The topic's count is 2, and its items 05 and 02 are a tag byte each with nothing
			// after it. Reading more for either would eat into the count of the modes that follow.
			ASSERT_EQ(channel->topic.size(), 2u);
			EXPECT_EQ(channel->topic[0]->item, Item::FLIP_BOLD);
			EXPECT_EQ(channel->topic[1]->item, Item::RESET);
			EXPECT_EQ(channel->modes, L"+n");
		}},
	{"private message", "05, 00 00 00 01 70, 00, 04, 00 00 00 01 73",
		true, [](const EventMessage &m) {
			auto update = decoded_as<EventData_BufferUpdate>(m);
			ASSERT_NE(update, nullptr);
			// Context tag 04 selects this type, which holds a server name and, unlike a channel,
			// neither topic nor modes.
			auto pm = dynamic_cast<const BufferContext_PrivateMessage *>(update->context.get());
			ASSERT_NE(pm, nullptr);
			EXPECT_EQ(pm->server_name, L"s");
		}},
	{"server connected has no fields", "0C, 00 00 00 01 73, 03",
		true, [](const EventMessage &m) {
			auto update = decoded_as<EventData_ServerUpdate>(m);
			ASSERT_NE(update, nullptr);
			EXPECT_EQ(update->server_name, L"s");
			ASSERT_NE(update->data, nullptr);
			// State 03 is the last byte: the kind of data is known from the tag alone.
			EXPECT_EQ(update->data->state, ServerState::CONNECTED);
		}},
	{"server registered with empty modes", "0C, 00 00 00 01 73, 04, 00 00 00 02 6D 65, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto update = decoded_as<EventData_ServerUpdate>(m);
			ASSERT_NE(update, nullptr);
			auto registered = dynamic_cast<const ServerData_Registered *>(update->data.get());
			ASSERT_NE(registered, nullptr);
			EXPECT_EQ(registered->user, L"me");
			// The empty modes still take a four-byte count of zero; leaving that count out is
			// refused, as "registered without modes" shows in the other table.
			EXPECT_EQ(registered->user_modes, L"");
		}},
	{"stats with highlighted 02", "06, 00 00 00 01 62, 00 00 01 00, 00 00 00 07, 02",
		false, [](const EventMessage &m) {
			auto stats = decoded_as<EventData_BufferStats>(m);
			ASSERT_NE(stats, nullptr);
			EXPECT_EQ(stats->buffer_name, L"b");
			// 00 00 01 00 is 256 with the high byte first; read in the opposite order it would be
			// 65536.
			EXPECT_EQ(stats->new_messages, 256u);
			EXPECT_EQ(stats->new_unimportant_messages, 7u);
			// The byte 02 reads as true and is written back as 01, so this case is not canonical.
			EXPECT_TRUE(stats->highlighted);
		}},
	{"rename to the same name", "07, 00 00 00 01 62, 00 00 00 01 62",
		true, [](const EventMessage &m) {
			auto rename = decoded_as<EventData_BufferRename>(m);
			ASSERT_NE(rename, nullptr);
			EXPECT_EQ(rename->buffer_name, L"b");
			// Equal old and new names are no error to the decoder, which does not compare them.
			EXPECT_EQ(rename->new_name, L"b");
		}},
	{"line with no items at the epoch", "04, 00 00 00 01 62, 00, 00, 00, 03, 00 00 00 00 00 00 00 00, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto line = decoded_as<EventData_BufferLine>(m);
			ASSERT_NE(line, nullptr);
			EXPECT_EQ(line->rendition, Rendition::STATUS);
			// The time takes eight bytes, and zero is an ordinary value, not a sign of a missing
			// one.
			EXPECT_EQ(line->when, 0u);
			EXPECT_TRUE(line->items.empty());
		}},
	{"line flags other than 0 and 1 are true", "04, 00 00 00 01 62, 02, 80, FF, 05, 00 00 00 00 00 00 00 01, 00 00 00 00",
		false, [](const EventMessage &m) {
			auto line = decoded_as<EventData_BufferLine>(m);
			ASSERT_NE(line, nullptr);
			// 02, 80 and FF are all true: the test is for nonzero, not for the value 1 or for the
			// lowest bit, which is clear in 02 and 80.
			EXPECT_TRUE(line->leak_to_active);
			EXPECT_TRUE(line->is_unimportant);
			EXPECT_TRUE(line->is_highlight);
			EXPECT_EQ(line->rendition, Rendition::JOIN);
		}},
	{"rendition 9 is kept", "04, 00 00 00 01 62, 00, 00, 01, 09, 00 00 00 00 00 00 00 01, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto line = decoded_as<EventData_BufferLine>(m);
			ASSERT_NE(line, nullptr);
			EXPECT_FALSE(line->is_unimportant);
			EXPECT_TRUE(line->is_highlight);
			// Only rendition 0 is refused. Other values are kept as numbers, so whoever reads a
			// line must be ready for one that has no name.
			EXPECT_EQ(int(line->rendition), 9);
		}},
	{"rendition -1 is kept", "04, 00 00 00 01 62, 00, 00, 00, FF, 00 00 00 00 00 00 00 01, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto line = decoded_as<EventData_BufferLine>(m);
			ASSERT_NE(line, nullptr);
			// The rendition is a signed byte, so FF comes out as -1 and not as 255.
			EXPECT_EQ(int(line->rendition), -1);
		}},
	{"colours, empty text and a doubled flip", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 05, "
		"03 FF FF, 04 00 FF, 01 00 00 00 00, 05, 05",
		true, [](const EventMessage &m) {
			auto line = decoded_as<EventData_BufferLine>(m);
			ASSERT_NE(line, nullptr);
			// Checked with ASSERT because the lines below index the items, which would read past
			// the end of a shorter list.
			ASSERT_EQ(line->items.size(), 5u);
			auto fg = dynamic_cast<const ItemData_FgColor *>(line->items[0].get());
			auto bg = dynamic_cast<const ItemData_BgColor *>(line->items[1].get());
			auto text = dynamic_cast<const ItemData_Text *>(line->items[2].get());
			ASSERT_TRUE(fg && bg && text);
			// Colours are signed 16-bit numbers, high byte first: FF FF is -1 and 00 FF is 255.
			// With its bytes swapped the second would be -256.
			EXPECT_EQ(fg->color, -1);
			EXPECT_EQ(bg->color, 255);
			EXPECT_EQ(text->text, L"");
			// Two flips in a row cancel each other in effect, yet both stay in the list; the
			// decoder does not simplify, and so the line encodes back to the same bytes.
			EXPECT_EQ(line->items[3]->item, Item::FLIP_BOLD);
			EXPECT_EQ(line->items[4]->item, Item::FLIP_BOLD);
		}},
	{"log with a CR LF kept as bytes", "02, 00 00 00 09, 09, 00 00 00 03 61 0D 0A",
		true, [](const EventMessage &m) {
			auto response = decoded_as<EventData_Response>(m);
			ASSERT_NE(response, nullptr);
			auto log = dynamic_cast<const ResponseData_BufferLog *>(response->data.get());
			ASSERT_NE(log, nullptr);
			// The log is a counted run of raw bytes, so CR LF passes through without any newline
			// conversion.
			EXPECT_EQ(log->log, (Bytes{'a', '\r', '\n'}));
		}},
	{"empty log", "02, 00 00 00 09, 09, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto response = decoded_as<EventData_Response>(m);
			ASSERT_NE(response, nullptr);
			auto log = dynamic_cast<const ResponseData_BufferLog *>(response->data.get());
			ASSERT_NE(log, nullptr);
			EXPECT_TRUE(log->log.empty());
		}},
	{"log bytes need not be UTF-8", "02, 00 00 00 09, 09, 00 00 00 02 C0 AF",
		true, [](const EventMessage &m) {
			auto response = decoded_as<EventData_Response>(m);
			ASSERT_NE(response, nullptr);
			auto log = dynamic_cast<const ResponseData_BufferLog *>(response->data.get());
			ASSERT_NE(log, nullptr);
			// C0 AF is an overlong form of '/', which UTF-8 forbids. The same two bytes are
			// refused as an error text below, but a log is not checked as text.
			EXPECT_EQ(log->log, (Bytes{0xC0, 0xAF}));
		}},
	{"completion with no candidates", "02, 00 00 00 04, 08, 00 00 00 01, 00 00 00 00",
		true, [](const EventMessage &m) {
			auto response = decoded_as<EventData_Response>(m);
			ASSERT_NE(response, nullptr);
			auto complete = dynamic_cast<const ResponseData_BufferComplete *>(response->data.get());
			ASSERT_NE(complete, nullptr);
			// The start position comes before the candidates' count, so a list of none still
			// carries it.
			EXPECT_EQ(complete->start, 1u);
			EXPECT_TRUE(complete->completions.empty());
		}},
};

TEST(Events, Accepted) {
	for (const auto &c : accepted) {
		SCOPED_TRACE(c.name);
		// The adjacent pieces can be joined freely because hex skips the spaces and commas.
		const Bytes wire = hex(seq + c.wire);
		EventMessage message;
		ASSERT_TRUE(decode_exactly(wire, message));
		EXPECT_EQ(message.event_seq, 42u);
		c.check(message);
		if (c.canonical) {
			// Encoding again also catches a field that decodes without complaint but that the
			// check above does not look at. Comparing hex text makes a mismatch readable in the
			// test's output.
			EXPECT_EQ(to_hex(encode(message)), to_hex(wire));
		}
	}
}

// Events that fail as a whole, after the sequence number.
struct Refused {
	const char *name;
	const char *wire;
};

// Cases vary one fault at a time: a tag outside its range, bytes that end too early, text that is
// not UTF-8, or an impossible count. In "channel with a bad topic item" the count 1 is right and
// valid empty modes follow, so the tag 0B alone must cause the refusal. ED A0 80 would decode to
// the surrogate D800, which UTF-8 does not allow.
const Refused refused[] = {
	{"nothing after the sequence number", ""},
	{"event tag 0", "00"},
	{"event tag 15", "0F"},
	{"event tag -1", "FF"},
	{"event tag -128", "80"},
	{"response data tag 0", "02, 00 00 00 05, 00"},
	{"response data tag 10", "02, 00 00 00 05, 0A"},
	{"response data tag -3", "02, 00 00 00 05, FD"},
	{"response without data", "02, 00 00 00 05"},
	{"error text shorter than its count", "01, 00 00 00 05, 00 00 00 05 61 62 63 64"},
	{"error text overlong", "01, 00 00 00 05, 00 00 00 02 C0 AF"},
	{"buffer name an encoded surrogate", "08, 00 00 00 03 ED A0 80"},
	{"buffer context tag 0", "05, 00 00 00 01 78, 00, 00"},
	{"buffer context tag 5", "05, 00 00 00 01 78, 00, 05"},
	{"buffer context tag -1", "05, 00 00 00 01 78, 00, FF"},
	{"buffer update without a context", "05, 00 00 00 01 78, 00"},
	{"server context without its name", "05, 00 00 00 01 78, 00, 02"},
	{"channel with a bad topic item", "05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, 00 00 00 01 0B, 00 00 00 00"},
	{"channel topic cut short", "05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, 00 00 00 02 02"},
	{"channel without modes", "05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, 00 00 00 00"},
	{"server state 0", "0C, 00 00 00 01 73, 00"},
	{"server state 6", "0C, 00 00 00 01 73, 06"},
	{"registered without modes", "0C, 00 00 00 01 73, 04, 00 00 00 02 6D 65"},
	{"registered without anything", "0C, 00 00 00 01 73, 04"},
	{"rendition 0", "04, 00 00 00 01 62, 00, 00, 00, 00, 00 00 00 00 00 00 00 01, 00 00 00 00"},
	{"item tag 0", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 01 00"},
	{"item tag 11", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 01 0B"},
	{"item tag -1", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 01 FF"},
	{"item list cut short", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 03 02 05"},
	{"colour cut short", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 01 03 FF"},
	{"text item not UTF-8", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, 00 00 00 01 01 00 00 00 01 FF"},
	{"completion string cut short", "02, 00 00 00 04, 08, 00 00 00 00, 00 00 00 02, 00 00 00 01 61, 00 00 00 05 61"},
	{"completion not UTF-8", "02, 00 00 00 04, 08, 00 00 00 00, 00 00 00 01, 00 00 00 01 E9"},
	{"log shorter than its count", "02, 00 00 00 09, 09, 00 00 00 04 61 62 63"},
	// Lists whose count the remaining ten bytes could never hold.
	{"huge item count", "04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01, FF FF FF FF, 02 02 02 02 02 02 02 02 02 02"},
	{"huge topic count", "05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, FF FF FF FF, 02 02 02 02 02 02 02 02 02 02"},
	{"huge completion count", "02, 00 00 00 04, 08, 00 00 00 00, FF FF FF FF, 00 00 00 00 00 00 00 00 00 00"},
	{"huge log count", "02, 00 00 00 09, 09, FF FF FF FF, 61 61 61 61 61 61 61 61 61 61"},
};

TEST(Events, Refused) {
	for (const auto &c : refused) {
		SCOPED_TRACE(c.name);
		// Here both parts are plain C strings, which cannot be added, so one becomes a std::string
		// first; in the Accepted table wire already is one.
		const Bytes wire = hex(std::string(seq) + c.wire);
		auto reader = reader_of(wire);
		EventMessage message;
		// Calls deserialize itself, not decode_exactly, which would also return false for bytes
		// left over and so could hide that the decoder had accepted the message.
		EXPECT_FALSE(message.deserialize(reader));
	}
}

// Decoding succeeds as such, but the frame holds more: the client must not take it.
TEST(Events, TrailingBytesAreLeftForTheCaller) {
	// Event 7 with tag 03, a ping, is complete after five bytes; the sixth is the extra one.
	const Bytes wire = hex("00 00 00 07, 03, 00");
	auto reader = reader_of(wire);
	EventMessage message;
	ASSERT_TRUE(message.deserialize(reader));
	EXPECT_EQ(reader.remaining, 1u);
	// This starts again from the first byte with a reader of its own. Decoding succeeds as before,
	// and only the one remaining byte makes the result false.
	EXPECT_FALSE(decode_exactly(wire, message));
}

// Two pings in one buffer decode one after the other, each with its own number.
TEST(Events, ConsecutiveMessagesEachKeepTheirNumber) {
	const Bytes wire = hex("00 00 00 07, 03, 00 00 00 08, 03");
	auto reader = reader_of(wire);
	// Both messages share one reader, which stands at the next unread byte after the first. A ping
	// has no fields, so the second begins right after the tag 03.
	EventMessage first, second;
	ASSERT_TRUE(first.deserialize(reader));
	ASSERT_TRUE(second.deserialize(reader));
	EXPECT_EQ(reader.remaining, 0u);
	EXPECT_EQ(first.event_seq, 7u);
	EXPECT_EQ(second.event_seq, 8u);
	EXPECT_EQ(first.data->event, Event::PING);
	EXPECT_EQ(second.data->event, Event::PING);
}

}  // namespace
