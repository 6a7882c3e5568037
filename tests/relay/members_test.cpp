// Every member of every union: the tag its constructor sets, the factory that creates it, and a
// round trip through serialize and the Reader factory with every field holding a telling value.
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "hex.h"

namespace {

using namespace Relay;

// Non-ASCII and astral text, so that a field read with the wrong length or skipped shows.
const std::wstring sample_text = units({'#', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'});

// Builds a member on the heap and hands it to fill, so a sample with its fields set fits in one
// expression. The lambdas take auto &m, which resolves to the concrete T, and the returned pointer
// converts to the base pointer when it is pushed into a list.
template <typename T, typename Fill>
std::unique_ptr<T> with(Fill fill) {
	auto member = std::make_unique<T>();
	fill(*member);
	return member;
}

// A mixed list for the fields that hold items, not in tag order; sample_each_item is the one made
// for check_union. Members with and without fields are mixed, so a decoder that misjudges one
// element's length starts the next at the wrong byte.
std::vector<std::unique_ptr<ItemData>> sample_items() {
	std::vector<std::unique_ptr<ItemData>> items;
	items.push_back(with<ItemData_FgColor>([](auto &m) { m.color = 196; }));
	items.push_back(with<ItemData_Text>([](auto &m) { m.text = sample_text; }));
	items.push_back(std::make_unique<ItemData_FlipBold>());
	items.push_back(with<ItemData_BgColor>([](auto &m) { m.color = -1; }));
	items.push_back(std::make_unique<ItemData_Reset>());
	return items;
}

// Position matters here: Hello at index 0 is checked for tag 1 and BufferLog at index 8 for tag 9,
// so a new command goes in at its enumerator's place.
std::vector<std::unique_ptr<CommandData>> sample_commands() {
	std::vector<std::unique_ptr<CommandData>> v;
	// The zero inside the blob shows that its length comes from the count and not from a
	// terminator.
	v.push_back(with<CommandData_Hello>([](auto &m) { m.version = 3, m.blob = {1, 0, 255}, m.value = 0x01020304; }));
	v.push_back(std::make_unique<CommandData_Active>());
	v.push_back(with<CommandData_BufferActivate>([](auto &m) { m.buffer_name = sample_text; }));
	v.push_back(with<CommandData_BufferInput>([](auto &m) { m.buffer_name = L"#chan", m.text = L"/me " + sample_text; }));
	v.push_back(with<CommandData_BufferToggleUnimportant>([](auto &m) { m.buffer_name = sample_text; }));
	v.push_back(std::make_unique<CommandData_Ping>());
	// All four bytes differ and the top bit is set, so a decode that dropped, swapped or narrowed
	// them would encode to other bytes.
	v.push_back(with<CommandData_PingResponse>([](auto &m) { m.event_seq = 0xFEDCBA98; }));
	v.push_back(with<CommandData_BufferComplete>([](auto &m) {
		m.buffer_name = L"#chan", m.text = sample_text, m.position = 7;
	}));
	v.push_back(with<CommandData_BufferLog>([](auto &m) { m.buffer_name = sample_text; }));
	return v;
}

// The order follows the same Command values as sample_commands. sample_events takes the element at
// index 7 by number, so moving BufferComplete changes what its Response event carries.
std::vector<std::unique_ptr<ResponseData>> sample_responses() {
	std::vector<std::unique_ptr<ResponseData>> v;
	v.push_back(with<ResponseData_Hello>([](auto &m) { m.blob = {0, 0x80, 0xFF, 0x7F}; }));
	v.push_back(std::make_unique<ResponseData_Active>());
	v.push_back(std::make_unique<ResponseData_BufferActivate>());
	v.push_back(std::make_unique<ResponseData_BufferInput>());
	v.push_back(std::make_unique<ResponseData_BufferToggleUnimportant>());
	v.push_back(std::make_unique<ResponseData_Ping>());
	v.push_back(std::make_unique<ResponseData_PingResponse>());
	v.push_back(with<ResponseData_BufferComplete>([](auto &m) {
		// The empty string sits between two others: it takes up four bytes of count and no text,
		// and the reader must still find the last string right after it.
		m.start = 3, m.completions = {sample_text, L"", L"two"};
	}));
	// Not UTF-8: the log travels as raw bytes.
	v.push_back(with<ResponseData_BufferLog>([](auto &m) { m.log = {'a', '\n', 0xC0, 0xAF, '\r', '\n'}; }));
	return v;
}

std::vector<std::unique_ptr<BufferContext>> sample_contexts() {
	std::vector<std::unique_ptr<BufferContext>> v;
	v.push_back(std::make_unique<BufferContext_Global>());
	v.push_back(with<BufferContext_Server>([](auto &m) { m.server_name = sample_text; }));
	v.push_back(with<BufferContext_Channel>([](auto &m) {
		m.server_name = L"net", m.topic = sample_items(), m.modes = L"+nt";
	}));
	v.push_back(with<BufferContext_PrivateMessage>([](auto &m) { m.server_name = sample_text; }));
	return v;
}

std::vector<std::unique_ptr<ServerData>> sample_server_states() {
	std::vector<std::unique_ptr<ServerData>> v;
	v.push_back(std::make_unique<ServerData_Disconnected>());
	v.push_back(std::make_unique<ServerData_Connecting>());
	v.push_back(std::make_unique<ServerData_Connected>());
	v.push_back(with<ServerData_Registered>([](auto &m) { m.user = sample_text, m.user_modes = L"+iw"; }));
	v.push_back(std::make_unique<ServerData_Disconnecting>());
	return v;
}

// Tag order again, ending with FlipMonospace at index 9 for tag 10. The colours 0x1234 and -300 do
// not fit in one byte, and the second also shows whether the sign survives.
std::vector<std::unique_ptr<ItemData>> sample_each_item() {
	std::vector<std::unique_ptr<ItemData>> v;
	v.push_back(with<ItemData_Text>([](auto &m) { m.text = sample_text; }));
	v.push_back(std::make_unique<ItemData_Reset>());
	v.push_back(with<ItemData_FgColor>([](auto &m) { m.color = 0x1234; }));
	v.push_back(with<ItemData_BgColor>([](auto &m) { m.color = -300; }));
	v.push_back(std::make_unique<ItemData_FlipBold>());
	v.push_back(std::make_unique<ItemData_FlipItalic>());
	v.push_back(std::make_unique<ItemData_FlipUnderline>());
	v.push_back(std::make_unique<ItemData_FlipInverse>());
	v.push_back(std::make_unique<ItemData_FlipCrossedOut>());
	v.push_back(std::make_unique<ItemData_FlipMonospace>());
	return v;
}

std::vector<std::unique_ptr<EventData>> sample_events() {
	std::vector<std::unique_ptr<EventData>> v;
	v.push_back(with<EventData_Error>([](auto &m) { m.command_seq = 0x0A0B0C0D, m.error = sample_text; }));
	v.push_back(with<EventData_Response>([](auto &m) {
		m.command_seq = 99;
		// Index 7 is BufferComplete, so the event nests a response that has a list of its own.
		// Moving the pointer out keeps that response alive; the other samples die with the
		// temporary list at the end of the statement.
		m.data = std::move(sample_responses()[7]);
	}));
	v.push_back(std::make_unique<EventData_Ping>());
	v.push_back(with<EventData_BufferLine>([](auto &m) {
		// Neighbouring flags differ, so a decode that swapped two neighbours would encode to other
		// bytes. The time needs more than 32 bits, which would reveal a cut to four bytes.
		m.buffer_name = sample_text, m.leak_to_active = true, m.is_unimportant = false, m.is_highlight = true;
		m.rendition = Rendition::JOIN, m.when = 0x0000018C0A0B0C0D, m.items = sample_items();
	}));
	v.push_back(with<EventData_BufferUpdate>([](auto &m) {
		m.buffer_name = sample_text, m.hide_unimportant = true;
		// Index 2 is the Channel context, whose topic is an item list, so this sample nests three
		// levels: event, context, items.
		m.context = std::move(sample_contexts()[2]);
	}));
	v.push_back(with<EventData_BufferStats>([](auto &m) {
		m.buffer_name = sample_text, m.new_messages = 0x01000002, m.new_unimportant_messages = 3, m.highlighted = true;
	}));
	v.push_back(with<EventData_BufferRename>([](auto &m) { m.buffer_name = L"old", m.new_name = sample_text; }));
	v.push_back(with<EventData_BufferRemove>([](auto &m) { m.buffer_name = sample_text; }));
	v.push_back(with<EventData_BufferActivate>([](auto &m) { m.buffer_name = sample_text; }));
	v.push_back(with<EventData_BufferInput>([](auto &m) { m.buffer_name = L"#chan", m.text = sample_text; }));
	v.push_back(with<EventData_BufferClear>([](auto &m) { m.buffer_name = sample_text; }));
	v.push_back(with<EventData_ServerUpdate>([](auto &m) {
		m.server_name = sample_text;
		// Index 3 is Registered, the one state that sample_server_states fills in.
		m.data = std::move(sample_server_states()[3]);
	}));
	v.push_back(with<EventData_ServerRename>([](auto &m) { m.server_name = L"old", m.new_name = sample_text; }));
	v.push_back(with<EventData_ServerRemove>([](auto &m) { m.server_name = sample_text; }));
	return v;
}

// The read functions are overloaded under one name. These two pointer types differ in their
// parameter, which makes the compiler pick the Reader overload for one argument of check_union and
// the tag overload for the other.
template <typename Base>
using ReaderFactory = std::unique_ptr<Base> (*)(CorvidXDR::Reader &);
template <typename Base, typename Tag>
using TagFactory = std::unique_ptr<Base> (*)(Tag);

// `samples` hold one member per enumerator, in enumerator order from 1, so the sample at index i
// must carry the tag i + 1 and be the class the tag factory makes for it.
template <typename Base, typename Tag>
void check_union(const char *name, const std::vector<std::unique_ptr<Base>> &samples, Tag Base::*tag,
	TagFactory<Base, Tag> create, ReaderFactory<Base> read) {
	for (size_t i = 0; i < samples.size(); i++) {
		// typeid on a reference to a polymorphic base gives the class of the object itself, which
		// is what the comparisons below rely on.
		const Base &sample = *samples[i];
		SCOPED_TRACE(std::string(name) + " member " + typeid(sample).name());
		// The member pointer lets one template read the tag although the bases name it
		// differently, such as command, kind or state.
		EXPECT_EQ(int(sample.*tag), int(i + 1));

		auto empty = create(static_cast<Tag>(i + 1));
		// A failed ASSERT returns from check_union, which keeps the next lines from dereferencing
		// null but also leaves the remaining samples unchecked.
		ASSERT_NE(empty, nullptr);
		EXPECT_EQ(typeid(*empty), typeid(sample));
		EXPECT_EQ(int((*empty).*tag), int(i + 1));

		// The tag byte first, then the fields; the factory gives back an equal member.
		const Bytes wire = encode(sample);
		ASSERT_FALSE(wire.empty());
		EXPECT_EQ(wire[0], i + 1);
		auto reader = reader_of(wire);
		auto decoded = read(reader);
		ASSERT_NE(decoded, nullptr);
		// The member must use up its wire exactly; a decoder that skipped a trailing field would
		// leave that field's bytes here.
		EXPECT_EQ(reader.remaining, 0u);
		EXPECT_EQ(typeid(*decoded), typeid(sample));
		// Comparing encodings takes in nested items and owned members without an equality operator
		// for the classes, and a mismatch prints as hex.
		EXPECT_EQ(to_hex(encode(*decoded)), to_hex(wire));

		// The same bytes with anything missing at the end never decode.
		for (size_t length = 0; length < wire.size(); length++) {
			// The bytes past the cut are still in memory, so only the reader's length holds the
			// decoder back. Length 0 lacks even the tag, and for a one-byte member such as Ping it
			// is the only cut tried.
			auto short_reader = CorvidXDR::Reader{wire.data(), length};
			EXPECT_EQ(read(short_reader), nullptr) << "cut to " << length;
		}
	}

	// Values that name no member: 0, the one after the last, and negative ones.
	for (int value : {0, int(samples.size()) + 1, 127, -1, -128}) {
		SCOPED_TRACE(std::string(name) + " tag " + std::to_string(value));
		EXPECT_EQ(create(static_cast<Tag>(value)), nullptr);
		// -1 goes out as the byte FF and -128 as 80. Eight zero bytes follow the tag, so the input
		// does not simply end there.
		const Bytes wire = {static_cast<uint8_t>(value), 0, 0, 0, 0, 0, 0, 0, 0};
		auto reader = reader_of(wire);
		EXPECT_EQ(read(reader), nullptr);
	}
}

TEST(Members, CommandData) {
	check_union<CommandData, Command>("CommandData", sample_commands(), &CommandData::command, readCommandData,
		readCommandData);
}

// Responses are tagged with Command values too, so the second template argument is the same as for
// CommandData.
TEST(Members, ResponseData) {
	check_union<ResponseData, Command>("ResponseData", sample_responses(), &ResponseData::command, readResponseData,
		readResponseData);
}

TEST(Members, EventData) {
	check_union<EventData, Event>("EventData", sample_events(), &EventData::event, readEventData, readEventData);
}

TEST(Members, ItemData) {
	// sample_items would not do here: it starts with an FgColor, tag 3, where index 0 must hold
	// tag 1.
	check_union<ItemData, Item>("ItemData", sample_each_item(), &ItemData::item, readItemData, readItemData);
}

TEST(Members, BufferContext) {
	check_union<BufferContext, BufferKind>("BufferContext", sample_contexts(), &BufferContext::kind,
		readBufferContext, readBufferContext);
}

TEST(Members, ServerData) {
	check_union<ServerData, ServerState>("ServerData", sample_server_states(), &ServerData::state, readServerData,
		readServerData);
}

// A fresh member holds only empty values; encoding one shows each field's empty form.
TEST(Members, ConstructorsGiveEmptyFields) {
	// One tag byte, then four bytes each for the version, the blob's count and the value: 1 + 12 =
	// 13 bytes.
	EXPECT_EQ(to_hex(encode(CommandData_Hello())), "01 00 00 00 00 00 00 00 00 00 00 00 00");
	EXPECT_EQ(to_hex(encode(CommandData_BufferComplete())), "08 00 00 00 00 00 00 00 00 00 00 00 00");
	EXPECT_EQ(to_hex(encode(ResponseData_BufferComplete())), "08 00 00 00 00 00 00 00 00");
	// Empty strings and lists shrink to their four-byte counts, here for the server name, the
	// topic and the modes.
	EXPECT_EQ(to_hex(encode(BufferContext_Channel())), "03 00 00 00 00 00 00 00 00 00 00 00 00");
	// The tag, the name's count, two four-byte counters and one byte for the flag: 1 + 4 + 8 + 1 =
	// 14 bytes.
	EXPECT_EQ(to_hex(encode(EventData_BufferStats())), "06 00 00 00 00 00 00 00 00 00 00 00 00 00");
	EventData_BufferLine line;
	EXPECT_EQ(int(line.rendition), 0);
	EXPECT_EQ(line.when, 0u);
	EXPECT_TRUE(line.items.empty());
	// Nested members start as null pointers, so the pointers themselves are checked rather than an
	// encoding.
	EXPECT_EQ(EventData_Response().data, nullptr);
	EXPECT_EQ(EventData_BufferUpdate().context, nullptr);
	EXPECT_EQ(EventData_ServerUpdate().data, nullptr);
}

// Members without fields encode as their tag byte and nothing else.
TEST(Members, FieldlessMembersAreOneTagByte) {
	EXPECT_EQ(encode(CommandData_Active()), Bytes{0x02});
	EXPECT_EQ(encode(CommandData_Ping()), Bytes{0x06});
	EXPECT_EQ(encode(EventData_Ping()), Bytes{0x03});
	// Active is 02 here and among the commands, because both unions are numbered by Command.
	EXPECT_EQ(encode(ResponseData_Active()), Bytes{0x02});
	EXPECT_EQ(encode(ResponseData_BufferActivate()), Bytes{0x03});
	EXPECT_EQ(encode(ResponseData_BufferInput()), Bytes{0x04});
	EXPECT_EQ(encode(ResponseData_BufferToggleUnimportant()), Bytes{0x05});
	EXPECT_EQ(encode(ResponseData_Ping()), Bytes{0x06});
	EXPECT_EQ(encode(ResponseData_PingResponse()), Bytes{0x07});
	EXPECT_EQ(encode(BufferContext_Global()), Bytes{0x01});
	EXPECT_EQ(encode(ServerData_Connected()), Bytes{0x03});
	EXPECT_EQ(encode(ItemData_FlipMonospace()), Bytes{0x0A});
}

}  // namespace
