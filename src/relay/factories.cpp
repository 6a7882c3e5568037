// The factories of the six unions. A tag naming no member gives null: the client cannot know how
// long an unknown member is, so it never skips one.
#include "relay/relay.h"

namespace Relay {

namespace {

// The Reader form of every factory: tag, member for the tag, then the member's fields.
template <typename Base, typename Tag>
std::unique_ptr<Base> read_union(CorvidXDR::Reader &reader, std::unique_ptr<Base> (*create)(Tag)) {
	int8_t tag = 0;
	// Zero is refused before the factory is asked, so it can never select a member.
	if (!reader.read(tag) || tag == 0)
		return nullptr;
	// A byte that matches no enumerator misses each case of the switch and comes back null. The
	// member exists before its fields are read; if reading them fails, the local unique_ptr frees
	// it, so the caller gets a completely read object or none. The reader is not moved back after
	// a failure, so the caller cannot go on reading from it.
	auto member = create(static_cast<Tag>(tag));
	if (!member || !member->deserialize(reader))
		return nullptr;
	return member;
}

}  // namespace

// Returns the type for a tag with its fields still at their defaults; the Reader overload fills
// them. The switch has no default label, so a compiler that checks enumerations can warn when a
// new command is left out.
std::unique_ptr<CommandData> readCommandData(Command command) {
	switch (command) {
	case Command::HELLO: return std::make_unique<CommandData_Hello>();
	case Command::ACTIVE: return std::make_unique<CommandData_Active>();
	case Command::BUFFER_ACTIVATE: return std::make_unique<CommandData_BufferActivate>();
	case Command::BUFFER_INPUT: return std::make_unique<CommandData_BufferInput>();
	case Command::BUFFER_TOGGLE_UNIMPORTANT: return std::make_unique<CommandData_BufferToggleUnimportant>();
	case Command::PING: return std::make_unique<CommandData_Ping>();
	case Command::PING_RESPONSE: return std::make_unique<CommandData_PingResponse>();
	case Command::BUFFER_COMPLETE: return std::make_unique<CommandData_BufferComplete>();
	case Command::BUFFER_LOG: return std::make_unique<CommandData_BufferLog>();
	}
	// Reached when the value, cast from a received byte, equals no enumerator.
	return nullptr;
}

// The explicit template arguments settle which readCommandData is meant: with Tag fixed to
// Command, only the overload above fits the create parameter. Left to deduction, this overload
// would fit too and the call would be ambiguous.
std::unique_ptr<CommandData> readCommandData(CorvidXDR::Reader &reader) {
	return read_union<CommandData, Command>(reader, readCommandData);
}

// Has the same labels as readCommandData, because each command there has an answer type. A new
// command needs a case in both switches, or its answers are refused as unknown.
std::unique_ptr<ResponseData> readResponseData(Command command) {
	switch (command) {
	case Command::HELLO: return std::make_unique<ResponseData_Hello>();
	case Command::ACTIVE: return std::make_unique<ResponseData_Active>();
	case Command::BUFFER_ACTIVATE: return std::make_unique<ResponseData_BufferActivate>();
	case Command::BUFFER_INPUT: return std::make_unique<ResponseData_BufferInput>();
	case Command::BUFFER_TOGGLE_UNIMPORTANT: return std::make_unique<ResponseData_BufferToggleUnimportant>();
	case Command::PING: return std::make_unique<ResponseData_Ping>();
	case Command::PING_RESPONSE: return std::make_unique<ResponseData_PingResponse>();
	case Command::BUFFER_COMPLETE: return std::make_unique<ResponseData_BufferComplete>();
	case Command::BUFFER_LOG: return std::make_unique<ResponseData_BufferLog>();
	}
	return nullptr;
}

// The tag byte does not say which union it belongs to: the same Command value yields a command in
// one factory and an answer here, so the caller has to know which one comes next.
std::unique_ptr<ResponseData> readResponseData(CorvidXDR::Reader &reader) {
	return read_union<ResponseData, Command>(reader, readResponseData);
}

// Answers to commands come through here too, as the RESPONSE member, next to the events the relay
// sends unasked.
std::unique_ptr<EventData> readEventData(Event event) {
	switch (event) {
	// ERROR must not be a macro when this is compiled; wingdi.h defines one of that name, which
	// would replace the enumerator.
	case Event::ERROR: return std::make_unique<EventData_Error>();
	case Event::RESPONSE: return std::make_unique<EventData_Response>();
	case Event::PING: return std::make_unique<EventData_Ping>();
	case Event::BUFFER_LINE: return std::make_unique<EventData_BufferLine>();
	case Event::BUFFER_UPDATE: return std::make_unique<EventData_BufferUpdate>();
	case Event::BUFFER_STATS: return std::make_unique<EventData_BufferStats>();
	case Event::BUFFER_RENAME: return std::make_unique<EventData_BufferRename>();
	case Event::BUFFER_REMOVE: return std::make_unique<EventData_BufferRemove>();
	case Event::BUFFER_ACTIVATE: return std::make_unique<EventData_BufferActivate>();
	case Event::BUFFER_INPUT: return std::make_unique<EventData_BufferInput>();
	case Event::BUFFER_CLEAR: return std::make_unique<EventData_BufferClear>();
	case Event::SERVER_UPDATE: return std::make_unique<EventData_ServerUpdate>();
	case Event::SERVER_RENAME: return std::make_unique<EventData_ServerRename>();
	case Event::SERVER_REMOVE: return std::make_unique<EventData_ServerRemove>();
	}
	return nullptr;
}

std::unique_ptr<EventData> readEventData(CorvidXDR::Reader &reader) {
	return read_union<EventData, Event>(reader, readEventData);
}

std::unique_ptr<ItemData> readItemData(Item item) {
	switch (item) {
	case Item::TEXT: return std::make_unique<ItemData_Text>();
	case Item::RESET: return std::make_unique<ItemData_Reset>();
	case Item::FG_COLOR: return std::make_unique<ItemData_FgColor>();
	case Item::BG_COLOR: return std::make_unique<ItemData_BgColor>();
	case Item::FLIP_BOLD: return std::make_unique<ItemData_FlipBold>();
	case Item::FLIP_ITALIC: return std::make_unique<ItemData_FlipItalic>();
	case Item::FLIP_UNDERLINE: return std::make_unique<ItemData_FlipUnderline>();
	case Item::FLIP_INVERSE: return std::make_unique<ItemData_FlipInverse>();
	case Item::FLIP_CROSSED_OUT: return std::make_unique<ItemData_FlipCrossedOut>();
	case Item::FLIP_MONOSPACE: return std::make_unique<ItemData_FlipMonospace>();
	}
	return nullptr;
}

// On success the reader stands just behind this one item, where the next item of a list can begin.
std::unique_ptr<ItemData> readItemData(CorvidXDR::Reader &reader) {
	return read_union<ItemData, Item>(reader, readItemData);
}

std::unique_ptr<BufferContext> readBufferContext(BufferKind kind) {
	switch (kind) {
	case BufferKind::GLOBAL: return std::make_unique<BufferContext_Global>();
	case BufferKind::SERVER: return std::make_unique<BufferContext_Server>();
	case BufferKind::CHANNEL: return std::make_unique<BufferContext_Channel>();
	case BufferKind::PRIVATE_MESSAGE: return std::make_unique<BufferContext_PrivateMessage>();
	}
	return nullptr;
}

// EventData_BufferUpdate stores the result in context and turns null into a failed read of the
// whole event.
std::unique_ptr<BufferContext> readBufferContext(CorvidXDR::Reader &reader) {
	return read_union<BufferContext, BufferKind>(reader, readBufferContext);
}

// Only REGISTERED yields an object with fields left to read; the others are complete as created.
std::unique_ptr<ServerData> readServerData(ServerState state) {
	switch (state) {
	case ServerState::DISCONNECTED: return std::make_unique<ServerData_Disconnected>();
	case ServerState::CONNECTING: return std::make_unique<ServerData_Connecting>();
	case ServerState::CONNECTED: return std::make_unique<ServerData_Connected>();
	case ServerState::REGISTERED: return std::make_unique<ServerData_Registered>();
	case ServerState::DISCONNECTING: return std::make_unique<ServerData_Disconnecting>();
	}
	return nullptr;
}

// EventData_ServerUpdate calls this after server_name, so the state's tag has to be the next byte.
std::unique_ptr<ServerData> readServerData(CorvidXDR::Reader &reader) {
	return read_union<ServerData, ServerState>(reader, readServerData);
}

}  // namespace Relay
