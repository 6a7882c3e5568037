// The envelopes and the members of the handshake and of liveness.
#include "relay/handshake.h"

#include "relay/fields.h"

namespace Relay {

bool CommandMessage::serialize(CorvidXDR::Writer &writer) const {
	// The number is already in the writer when `data` turns out null or fails, so after false the
	// writer's contents must not be sent. The payload writes its own tag, which is why none is
	// added here.
	return writer.append(command_seq) && data && data->serialize(writer);
}

bool CommandMessage::deserialize(CorvidXDR::Reader &reader) {
	if (!reader.read(command_seq))
		return false;
	// A failed read of the number leaves the old `data` in place; a failure here replaces it with
	// null.
	data = readCommandData(reader);
	return data != nullptr;
}

bool EventMessage::deserialize(CorvidXDR::Reader &reader) {
	if (!reader.read(event_seq))
		return false;
	data = readEventData(reader);
	return data != nullptr;
}

bool EventMessage::serialize(CorvidXDR::Writer &writer) const {
	return writer.append(event_seq) && data && data->serialize(writer);
}

bool CommandData_Hello::serialize(CorvidXDR::Writer &writer) const {
	// The fields carry no names or offsets on the wire, so this order has to match deserialize
	// exactly. An empty blob still writes its count of 0.
	return append_tag(writer, command) && writer.append(version) && append_bytes(writer, blob) &&
		writer.append(value);
}

bool CommandData_Hello::deserialize(CorvidXDR::Reader &reader) {
	// Starts at the version, not at the tag that serialize put first: the caller must have taken
	// the tag already, since it decides which type to create. The same holds for the other
	// members' deserialize.
	return reader.read(version) && reader.read(blob) && reader.read(value);
}

bool CommandData_Active::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool CommandData_Active::deserialize(CorvidXDR::Reader &) {
	// With no fields there is nothing to read and nothing that can fail; returning false would
	// reject a complete message.
	return true;
}

bool CommandData_Ping::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool CommandData_Ping::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool CommandData_PingResponse::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(event_seq);
}

bool CommandData_PingResponse::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(event_seq);
}

bool EventData_Error::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event) && writer.append(command_seq) && writer.append(error);
}

bool EventData_Error::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(command_seq) && reader.read(error);
}

bool EventData_Response::serialize(CorvidXDR::Writer &writer) const {
	// Two tags end up in the output: the event's own, then, after the number, the one `data`
	// writes for itself.
	return append_tag(writer, event) && writer.append(command_seq) && data && data->serialize(writer);
}

bool EventData_Response::deserialize(CorvidXDR::Reader &reader) {
	if (!reader.read(command_seq))
		return false;
	data = readResponseData(reader);
	return data != nullptr;
}

bool EventData_Ping::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, event);
}

bool EventData_Ping::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_Hello::serialize(CorvidXDR::Writer &writer) const {
	// The tag is a Command value, the same one CommandData_Hello writes, so the bytes alone don't
	// tell a command from its response; the reader has to know which it expects.
	return append_tag(writer, command) && append_bytes(writer, blob);
}

bool ResponseData_Hello::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(blob);
}

bool ResponseData_Active::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool ResponseData_Active::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_Ping::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool ResponseData_Ping::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_PingResponse::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool ResponseData_PingResponse::deserialize(CorvidXDR::Reader &) {
	return true;
}

}  // namespace Relay
