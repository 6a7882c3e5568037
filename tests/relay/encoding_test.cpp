// Encoding failures: a string that cannot be encoded, or a union the message does not hold, stops
// the encoder with false instead of producing bytes that would decode as something else.
#include <gtest/gtest.h>

#include <functional>

#include "hex.h"

namespace {

using namespace Relay;

// An 'a' followed by a high surrogate with no low surrogate after it. The first unit is valid, so
// an encoder that checks as it goes meets the bad one only after it has accepted something.
const std::wstring lone_surrogate = units({'a', 0xD83D});

struct Broken {
	const char *name;
	std::function<bool(CorvidXDR::Writer &)> serialize;
};

// T is named by the caller and Fill is deduced, so one generic lambda form serves all the message
// types. Each call of the returned function fills a new T, which keeps nothing from an earlier
// call.
template <typename T, typename Fill>
std::function<bool(CorvidXDR::Writer &)> broken(Fill fill) {
	return [fill](CorvidXDR::Writer &writer) {
		T member;
		fill(member);
		return member.serialize(writer);
	};
}

// Fields a case does not set keep their defaults. In the first case the name "b" is valid, so it
// is the text after it that has to stop the encoder.
const Broken cases[] = {
	{"input text", broken<CommandData_BufferInput>([](auto &m) { m.buffer_name = L"b", m.text = lone_surrogate; })},
	{"input buffer", broken<CommandData_BufferInput>([](auto &m) { m.buffer_name = lone_surrogate; })},
	{"activate", broken<CommandData_BufferActivate>([](auto &m) { m.buffer_name = lone_surrogate; })},
	{"toggle", broken<CommandData_BufferToggleUnimportant>([](auto &m) { m.buffer_name = lone_surrogate; })},
	{"complete", broken<CommandData_BufferComplete>([](auto &m) { m.text = lone_surrogate; })},
	{"log", broken<CommandData_BufferLog>([](auto &m) { m.buffer_name = lone_surrogate; })},
	{"completion candidate", broken<ResponseData_BufferComplete>([](auto &m) { m.completions = {L"ok", lone_surrogate}; })},
	{"error text", broken<EventData_Error>([](auto &m) { m.error = lone_surrogate; })},
	{"line item text",
		broken<EventData_BufferLine>([](auto &m) {
			m.buffer_name = L"b", m.rendition = Rendition::BARE;
			auto text = std::make_unique<ItemData_Text>();
			text->text = lone_surrogate;
			m.items.push_back(std::move(text));
		})},
	{"line with a missing item",
		broken<EventData_BufferLine>([](auto &m) {
			m.buffer_name = L"b", m.rendition = Rendition::BARE;
			// A null item has no tag to write, so the line has to fail rather than leave its item
			// count one too high.
			m.items.push_back(nullptr);
		})},
	{"topic text",
		broken<BufferContext_Channel>([](auto &m) {
			auto text = std::make_unique<ItemData_Text>();
			text->text = lone_surrogate;
			m.topic.push_back(std::move(text));
		})},
	{"registered user", broken<ServerData_Registered>([](auto &m) { m.user_modes = lone_surrogate; })},
	{"response without data", broken<EventData_Response>([](auto &) {})},
	{"buffer update without context", broken<EventData_BufferUpdate>([](auto &m) { m.buffer_name = L"b"; })},
	{"server update without state", broken<EventData_ServerUpdate>([](auto &m) { m.server_name = L"s"; })},
	{"command message without data", broken<CommandMessage>([](auto &m) { m.command_seq = 1; })},
	{"event message without data", broken<EventMessage>([](auto &m) { m.event_seq = 1; })},
	{"command message with a bad string",
		broken<CommandMessage>([](auto &m) {
			// The bad string sits one level down: the failure of the inner data must come back
			// through the message's own serialize.
			auto input = std::make_unique<CommandData_BufferInput>();
			input->text = lone_surrogate;
			m.data = std::move(input);
		})},
};

TEST(Encoding, FailsOnWhatCannotBeWritten) {
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		CorvidXDR::Writer writer;
		EXPECT_FALSE(c.serialize(writer));
	}
}

// Values the decoder would refuse are still written as they are: only strings are checked.
TEST(Encoding, WritesUncheckedValuesAsTheyAre) {
	EventData_BufferLine line;
	// 21 bytes: tag 04, four for the empty name's count, three flags, the rendition, eight for the
	// time and four for the item count. Rendition 0 is written here although the decoder refuses
	// it.
	EXPECT_EQ(to_hex(encode(line)), "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
	line.rendition = static_cast<Rendition>(9);
	line.leak_to_active = true;
	// Only two bytes differ from the line above: the first flag, right after the name, and the
	// rendition, after the third flag.
	EXPECT_EQ(to_hex(encode(line)), "04 00 00 00 00 01 00 00 09 00 00 00 00 00 00 00 00 00 00 00 00");
}

// The string that follows a written one is not disturbed by a failed one in between.
TEST(Encoding, FailedStringAppendsNothing) {
	CorvidXDR::Writer writer;
	ASSERT_TRUE(writer.append(std::wstring(L"a")));
	ASSERT_FALSE(writer.append(lone_surrogate));
	ASSERT_TRUE(writer.append(std::wstring(L"b")));
	// Neither a count nor the valid 'a' of the failed string may remain between the two written
	// ones.
	EXPECT_EQ(to_hex(writer.data), "00 00 00 01 61 00 00 00 01 62");
}

}  // namespace
