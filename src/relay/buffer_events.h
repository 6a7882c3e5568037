// The events that create, change, rename, activate, clear and remove buffers and servers, with the
// buffer contexts and server states they carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/items.h"
#include "relay/unions.h"

namespace Relay {

// A buffer that belongs to no server.
struct BufferContext_Global : virtual BufferContext {
	// Setting kind here lets serialize write the right tag for an object made directly as well as
	// for one from the factory.
	BufferContext_Global() { kind = BufferKind::GLOBAL; }
	~BufferContext_Global() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Refers to its server by name and holds no pointer to it, so an EventData_ServerRename does not
// by itself alter contexts already received.
struct BufferContext_Server : virtual BufferContext {
	std::wstring server_name;

	BufferContext_Server() { kind = BufferKind::SERVER; }
	~BufferContext_Server() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Owns its topic items through unique_ptr, which rules out copying, and the declared destructor
// suppresses the implicit move. Hand it on through the pointer that owns it.
struct BufferContext_Channel : virtual BufferContext {
	std::wstring server_name;
	std::vector<std::unique_ptr<ItemData>> topic;  // formatted like a line's items
	std::wstring modes;  // empty when there are none

	BufferContext_Channel() { kind = BufferKind::CHANNEL; }
	~BufferContext_Channel() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Has the same field as a server buffer, so kind distinguishes the two. There is no field for the
// other party of the conversation.
struct BufferContext_PrivateMessage : virtual BufferContext {
	std::wstring server_name;

	BufferContext_PrivateMessage() { kind = BufferKind::PRIVATE_MESSAGE; }
	~BufferContext_PrivateMessage() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// A state without data is still a separate type, so the state and what is known in it change
// together: replacing a ServerData_Registered with this one drops user and user_modes as well.
struct ServerData_Disconnected : virtual ServerData {
	ServerData_Disconnected() { state = ServerState::DISCONNECTED; }
	~ServerData_Disconnected() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ServerData_Connecting : virtual ServerData {
	ServerData_Connecting() { state = ServerState::CONNECTING; }
	~ServerData_Connecting() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ServerData_Connected : virtual ServerData {
	ServerData_Connected() { state = ServerState::CONNECTED; }
	~ServerData_Connected() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// The only state with fields. Code that holds a ServerData has to check state, or the result of a
// dynamic_cast, before it reads user; static_cast from the virtual base does not compile.
struct ServerData_Registered : virtual ServerData {
	std::wstring user;  // the user's own nickname
	std::wstring user_modes;  // may be empty

	ServerData_Registered() { state = ServerState::REGISTERED; }
	~ServerData_Registered() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ServerData_Disconnecting : virtual ServerData {
	ServerData_Disconnecting() { state = ServerState::DISCONNECTING; }
	~ServerData_Disconnecting() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// No field tells a new buffer from a changed one; a receiver has to find out by looking up
// buffer_name.
struct EventData_BufferUpdate : virtual EventData {
	std::wstring buffer_name;
	bool hide_unimportant = false;
	// Owned by the event. Null until it is set or read: serialize refuses null, and a deserialize
	// that returned true guarantees an object.
	std::unique_ptr<BufferContext> context;

	EventData_BufferUpdate() { event = Event::BUFFER_UPDATE; }
	~EventData_BufferUpdate() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// The counters travel apart from EventData_BufferUpdate, so reporting them does not involve the
// context and its topic.
struct EventData_BufferStats : virtual EventData {
	std::wstring buffer_name;
	uint32_t new_messages = 0;
	uint32_t new_unimportant_messages = 0;
	bool highlighted = false;

	EventData_BufferStats() { event = Event::BUFFER_STATS; }
	~EventData_BufferStats() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// These events identify a buffer by name alone, so whatever a receiver stores under buffer_name
// has to move to new_name before it handles the next event.
struct EventData_BufferRename : virtual EventData {
	std::wstring buffer_name;
	std::wstring new_name;

	EventData_BufferRename() { event = Event::BUFFER_RENAME; }
	~EventData_BufferRename() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_BufferRemove : virtual EventData {
	std::wstring buffer_name;

	EventData_BufferRemove() { event = Event::BUFFER_REMOVE; }
	~EventData_BufferRemove() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Has the same tag name and field as CommandData_BufferActivate but belongs to the Event
// enumeration, as BUFFER_INPUT below does. The two unions are read by different factories, so
// their tags must not be mixed.
struct EventData_BufferActivate : virtual EventData {
	std::wstring buffer_name;

	EventData_BufferActivate() { event = Event::BUFFER_ACTIVATE; }
	~EventData_BufferActivate() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_BufferInput : virtual EventData {
	std::wstring buffer_name;
	std::wstring text;  // a line entered there, for the input history

	EventData_BufferInput() { event = Event::BUFFER_INPUT; }
	~EventData_BufferInput() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_BufferClear : virtual EventData {
	std::wstring buffer_name;

	EventData_BufferClear() { event = Event::BUFFER_CLEAR; }
	~EventData_BufferClear() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// As with buffers, nothing here marks a server as new.
struct EventData_ServerUpdate : virtual EventData {
	std::wstring server_name;
	// Owned, and replaced as a whole by deserialize. The concrete type follows from data->state;
	// test data for null first on an object that deserialize has not filled.
	std::unique_ptr<ServerData> data;

	EventData_ServerUpdate() { event = Event::SERVER_UPDATE; }
	~EventData_ServerUpdate() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_ServerRename : virtual EventData {
	std::wstring server_name;
	std::wstring new_name;

	EventData_ServerRename() { event = Event::SERVER_RENAME; }
	~EventData_ServerRename() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Names the server and lists none of its buffers. Contexts that mention it in server_name are
// separate objects, which this event does not reach.
struct EventData_ServerRemove : virtual EventData {
	std::wstring server_name;

	EventData_ServerRemove() { event = Event::SERVER_REMOVE; }
	~EventData_ServerRemove() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};
}  // namespace Relay
