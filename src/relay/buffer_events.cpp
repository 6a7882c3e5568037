// Buffer and server events, buffer contexts and server states.
#include "relay/buffer_events.h"

#include "relay/fields.h"

namespace Relay {

// The union tag is called kind in the contexts, state in the server states and event in the
// events. Each serialize here starts with it and no deserialize reads it, because read_union has
// consumed it by then.
bool BufferContext_Global::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, kind);
}

// True without reading: a global context ends at its tag, and whatever follows belongs to the
// enclosing message.
bool BufferContext_Global::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool BufferContext_Server::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, kind) && writer.append(server_name);
}

bool BufferContext_Server::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(server_name);
}

bool BufferContext_Channel::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, kind) && writer.append(server_name) && append_item_list(writer, topic) &&
		writer.append(modes);
}

// The topic lies between two strings, so its list has to be consumed exactly for modes to be
// found; a topic that cannot be read fails the whole context.
bool BufferContext_Channel::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(server_name) && read_item_list(reader, topic) && reader.read(modes);
}

bool BufferContext_PrivateMessage::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, kind) && writer.append(server_name);
}

bool BufferContext_PrivateMessage::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(server_name);
}

// The states without fields differ on the wire by this tag alone.
bool ServerData_Disconnected::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, state);
}

bool ServerData_Disconnected::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ServerData_Connecting::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, state);
}

bool ServerData_Connecting::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ServerData_Connected::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, state);
}

bool ServerData_Connected::deserialize(CorvidXDR::Reader &) {
	return true;
}

// Both strings are written even when user_modes is empty; leaving it out would shift the reader
// onto the bytes that follow.
bool ServerData_Registered::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, state) && writer.append(user) && writer.append(user_modes);
}

bool ServerData_Registered::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(user) && reader.read(user_modes);
}

bool ServerData_Disconnecting::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, state);
}

bool ServerData_Disconnecting::deserialize(CorvidXDR::Reader &) {
	return true;
}

// A null context gives false, but only after the name and the flag have been written, so the
// writer's content must be dropped. The context writes its own tag, which makes the order event
// tag, buffer_name, hide_unimportant, kind, context fields.
bool EventData_BufferUpdate::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name) && writer.append(hide_unimportant) &&
		context && context->serialize(writer);
}

bool EventData_BufferUpdate::deserialize(CorvidXDR::Reader &reader) {
	if (!reader.read(buffer_name) || !reader.read(hide_unimportant))
		return false;
	// The factory reads the nested tag and picks the type. Null covers both an unknown kind and
	// one whose fields could not be read, and it replaces a context held before; the early return
	// above leaves that one in place.
	context = readBufferContext(reader);
	return context != nullptr;
}

bool EventData_BufferStats::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name) && writer.append(new_messages) &&
		writer.append(new_unimportant_messages) && writer.append(highlighted);
}

// The two counters have the same type and stand side by side: exchanging them on one side only
// would still decode, with the numbers swapped.
bool EventData_BufferStats::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name) && reader.read(new_messages) && reader.read(new_unimportant_messages) &&
		reader.read(highlighted);
}

bool EventData_BufferRename::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name) && writer.append(new_name);
}

// Two strings in a row decode in either order without an error, so keep buffer_name before
// new_name on both sides.
bool EventData_BufferRename::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name) && reader.read(new_name);
}

bool EventData_BufferRemove::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name);
}

bool EventData_BufferRemove::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

bool EventData_BufferActivate::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name);
}

bool EventData_BufferActivate::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

bool EventData_BufferInput::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name) && writer.append(text);
}

bool EventData_BufferInput::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name) && reader.read(text);
}

// Clear, remove and activate share the same body, a single name, so the event tag is all that
// tells them apart.
bool EventData_BufferClear::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(buffer_name);
}

bool EventData_BufferClear::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

// The state object is required: without data the result is false, with the event tag and
// server_name already in the writer.
bool EventData_ServerUpdate::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(server_name) && data && data->serialize(writer);
}

bool EventData_ServerUpdate::deserialize(CorvidXDR::Reader &reader) {
	if (!reader.read(server_name))
		return false;
	// Assigning frees the state object held before, so raw pointers to it are invalid from here
	// on.
	data = readServerData(reader);
	return data != nullptr;
}

bool EventData_ServerRename::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(server_name) && writer.append(new_name);
}

bool EventData_ServerRename::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(server_name) && reader.read(new_name);
}

bool EventData_ServerRemove::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(server_name);
}

bool EventData_ServerRemove::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(server_name);
}

}  // namespace Relay
