// The documented wire examples, byte for byte: built from fields they encode to exactly these
// bytes, and the bytes decode, using all of them, to a message that encodes back the same.
#include <gtest/gtest.h>

#include <functional>

#include "hex.h"

namespace {

using namespace Relay;

// One shape for both directions. build makes a new message on each call, since a message owns its
// data through a unique_ptr and is not something to hand out twice.
template <typename Message>
struct Example {
	const char *name;
	const char *wire;
	std::function<Message()> build;
};

// Takes over the data; the examples below fill in the concrete type first and then move it in
// here.
CommandMessage command(uint32_t seq, std::unique_ptr<CommandData> data) {
	CommandMessage message;
	message.command_seq = seq;
	message.data = std::move(data);
	return message;
}

EventMessage event(uint32_t seq, std::unique_ptr<EventData> data) {
	EventMessage message;
	message.event_seq = seq;
	message.data = std::move(data);
	return message;
}

// DecodedFields takes the hello example by its index 0, so it has to stay first.
const Example<CommandMessage> command_examples[] = {
	{"hello as command 1", "00 00 00 01, 01, 00 00 00 03, 00 00 00 00, 00 00 00 00",
		[] {
			auto hello = std::make_unique<CommandData_Hello>();
			// The version is the only field set; the two zero words after it on the wire are the
			// blob's count and the value, both at their defaults.
			hello->version = 3;
			return command(1, std::move(hello));
		}},
	{"ping answer as command 2", "00 00 00 02, 07, 00 00 00 07",
		[] {
			auto answer = std::make_unique<CommandData_PingResponse>();
			answer->event_seq = 7;
			return command(2, std::move(answer));
		}},
	{"activate buffer a", "00 00 00 0C, 03, 00 00 00 01 61",
		[] {
			auto activate = std::make_unique<CommandData_BufferActivate>();
			activate->buffer_name = L"a";
			return command(12, std::move(activate));
		}},
	{"complete ab in a", "00 00 00 0D, 08, 00 00 00 01 61, 00 00 00 02 61 62, 00 00 00 02",
		[] {
			auto complete = std::make_unique<CommandData_BufferComplete>();
			complete->buffer_name = L"a";
			complete->text = L"ab";
			complete->position = 2;
			return command(13, std::move(complete));
		}},
	{"input of nothing", "00 00 00 0E, 04, 00 00 00 01 61, 00 00 00 00",
		[] {
			auto input = std::make_unique<CommandData_BufferInput>();
			// The text is left unset and still appears on the wire, as a count of zero.
			input->buffer_name = L"a";
			return command(14, std::move(input));
		}},
	{"active, tag alone", "00 00 00 0F, 02", [] { return command(15, std::make_unique<CommandData_Active>()); }},
	{"ping, tag alone", "00 00 00 10, 06", [] { return command(16, std::make_unique<CommandData_Ping>()); }},
};

// DecodedFields reads entries 3 and 4 by index, so new examples belong at the end.
const Example<EventMessage> event_examples[] = {
	{"ping event 7", "00 00 00 07, 03", [] { return event(7, std::make_unique<EventData_Ping>()); }},
	{"response to command 5 answering a ping", "00 00 00 21, 02, 00 00 00 05, 06",
		[] {
			auto response = std::make_unique<EventData_Response>();
			response->command_seq = 5;
			response->data = std::make_unique<ResponseData_Ping>();
			return event(33, std::move(response));
		}},
	{"channel x on s", "00 00 00 22, 05, 00 00 00 01 78, 00, 03, 00 00 00 01 73, 00 00 00 00, 00 00 00 00",
		[] {
			auto update = std::make_unique<EventData_BufferUpdate>();
			// The flag, the topic and the modes keep their defaults, which gives the 00 after the
			// name and the two zero counts after the server name.
			update->buffer_name = L"x";
			auto channel = std::make_unique<BufferContext_Channel>();
			channel->server_name = L"s";
			update->context = std::move(channel);
			return event(34, std::move(update));
		}},
	{"bare line in b", "00 00 00 23, 04, 00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 03 E8, 00 00 00 03, "
		"03 00 01, 01 00 00 00 02 68 69, 02",
		[] {
			auto line = std::make_unique<EventData_BufferLine>();
			line->buffer_name = L"b";
			line->rendition = Rendition::BARE;
			// 1000 is 03 E8, in the last two of the time's eight bytes.
			line->when = 1000;
			auto fg = std::make_unique<ItemData_FgColor>();
			// A colour takes two bytes after its tag: 03 00 01. The text item adds a count before
			// its bytes, and the reset is its tag 02 alone.
			fg->color = 1;
			auto text = std::make_unique<ItemData_Text>();
			text->text = L"hi";
			line->items.push_back(std::move(fg));
			line->items.push_back(std::move(text));
			line->items.push_back(std::make_unique<ItemData_Reset>());
			return event(35, std::move(line));
		}},
	{"completion offering abc", "00 00 00 24, 02, 00 00 00 0D, 08, 00 00 00 00, 00 00 00 01, 00 00 00 03 61 62 63",
		[] {
			auto complete = std::make_unique<ResponseData_BufferComplete>();
			complete->completions = {L"abc"};
			auto response = std::make_unique<EventData_Response>();
			// 13 is the 0D after the event's tag. It names the command being answered, while 36 is
			// this event's own number.
			response->command_seq = 13;
			response->data = std::move(complete);
			return event(36, std::move(response));
		}},
};

// Compares with the documented bytes in both directions, so an encoder and a decoder that share a
// mistake cannot confirm each other. A failed encode gives no bytes and shows up as a mismatch.
template <typename Message>
void check_example(const Example<Message> &example) {
	SCOPED_TRACE(example.name);
	const Bytes wire = hex(example.wire);
	EXPECT_EQ(to_hex(encode(example.build())), to_hex(wire));

	Message decoded;
	// A failure here leaves only this function, so the examples after it are still checked.
	ASSERT_TRUE(decode_exactly(wire, decoded));
	EXPECT_EQ(to_hex(encode(decoded)), to_hex(wire));
}

TEST(WireExamples, Commands) {
	for (const auto &example : command_examples)
		check_example(example);
}

TEST(WireExamples, Events) {
	for (const auto &example : event_examples)
		check_example(example);
}

// A message cut anywhere short of its end never decodes.
TEST(WireExamples, EveryProperPrefixFails) {
	// The message is a generic parameter, so one lambda serves commands and events. It is reused
	// for all the lengths, and what an earlier attempt left in it must not make a later one
	// succeed.
	auto check = [](const char *name, const char *wire, auto message) {
		const Bytes bytes = hex(wire);
		// Runs from no bytes at all to one short of the whole; the full length is left out because
		// it does decode.
		for (size_t length = 0; length < bytes.size(); length++) {
			SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
			// The buffer still holds the whole message, and only the length given to the reader
			// tells it where to stop.
			auto reader = CorvidXDR::Reader{bytes.data(), length};
			EXPECT_FALSE(message.deserialize(reader));
		}
	};
	for (const auto &example : command_examples)
		check(example.name, example.wire, CommandMessage());
	for (const auto &example : event_examples)
		check(example.name, example.wire, EventMessage());
}

// The fields as the client will read them, for the examples where a mistake could hide behind a
// symmetric encoder and decoder.
TEST(WireExamples, DecodedFields) {
	EventMessage message;
	// Entry 3 is the bare line. Its fields differ enough in value for a mix-up to show, which a
	// round trip alone would not reveal.
	ASSERT_TRUE(decode_exactly(hex(event_examples[3].wire), message));
	EXPECT_EQ(message.event_seq, 35u);
	auto line = dynamic_cast<const EventData_BufferLine *>(message.data.get());
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->event, Event::BUFFER_LINE);
	EXPECT_EQ(line->buffer_name, L"b");
	EXPECT_FALSE(line->leak_to_active);
	EXPECT_FALSE(line->is_unimportant);
	EXPECT_FALSE(line->is_highlight);
	EXPECT_EQ(line->rendition, Rendition::BARE);
	EXPECT_EQ(line->when, 1000u);
	ASSERT_EQ(line->items.size(), 3u);
	auto fg = dynamic_cast<const ItemData_FgColor *>(line->items[0].get());
	ASSERT_NE(fg, nullptr);
	EXPECT_EQ(fg->color, 1);
	auto text = dynamic_cast<const ItemData_Text *>(line->items[1].get());
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->text, L"hi");
	EXPECT_EQ(line->items[2]->item, Item::RESET);

	// Decoding into the same message replaces its data, so line, fg and text must not be used from
	// here on.
	ASSERT_TRUE(decode_exactly(hex(event_examples[4].wire), message));
	auto response = dynamic_cast<const EventData_Response *>(message.data.get());
	ASSERT_NE(response, nullptr);
	EXPECT_EQ(response->command_seq, 13u);
	auto complete = dynamic_cast<const ResponseData_BufferComplete *>(response->data.get());
	ASSERT_NE(complete, nullptr);
	// Response data carries the tag of the command it answers, here 08, next to the command's
	// number in the response around it.
	EXPECT_EQ(complete->command, Command::BUFFER_COMPLETE);
	EXPECT_EQ(complete->start, 0u);
	// The count 1 and the string's own count 3 are separate words; taking one for the other would
	// change this list.
	EXPECT_EQ(complete->completions, std::vector<std::wstring>{L"abc"});

	CommandMessage hello;
	ASSERT_TRUE(decode_exactly(hex(command_examples[0].wire), hello));
	EXPECT_EQ(hello.command_seq, 1u);
	auto data = dynamic_cast<const CommandData_Hello *>(hello.data.get());
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->version, 3u);
	EXPECT_TRUE(data->blob.empty());
	EXPECT_EQ(data->value, 0u);
}

}  // namespace
