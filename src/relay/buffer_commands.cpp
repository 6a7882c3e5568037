// The buffer commands and their answers.
#include "relay/buffer_commands.h"

#include "relay/fields.h"

namespace Relay {

// The tag goes first, because read_union takes it off the stream to choose the type; deserialize
// therefore starts at the first field. The chain stops at the first append that fails, and what
// was written before it stays in the writer, so after false the caller must discard the whole
// output, as relay_link_send does.
bool CommandData_BufferActivate::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(buffer_name);
}

// Precondition: the reader stands just behind the tag, as it does when read_union calls this.
bool CommandData_BufferActivate::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

bool CommandData_BufferInput::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(buffer_name) && writer.append(text);
}

bool CommandData_BufferInput::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name) && reader.read(text);
}

bool CommandData_BufferToggleUnimportant::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(buffer_name);
}

bool CommandData_BufferToggleUnimportant::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

bool CommandData_BufferComplete::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(buffer_name) && writer.append(text) &&
		writer.append(position);
}

// The order must match serialize: the stream is read by position, so a swap on one side would take
// one field's bytes for another's.
bool CommandData_BufferComplete::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name) && reader.read(text) && reader.read(position);
}

bool CommandData_BufferLog::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(buffer_name);
}

bool CommandData_BufferLog::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(buffer_name);
}

bool ResponseData_BufferActivate::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

// Nothing follows the tag, so the reader stays where it is. Surplus bytes are not noticed here;
// relay_link_process_frames refuses a frame that has some left.
bool ResponseData_BufferActivate::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_BufferInput::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool ResponseData_BufferInput::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_BufferToggleUnimportant::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command);
}

bool ResponseData_BufferToggleUnimportant::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ResponseData_BufferComplete::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && writer.append(start) && append_string_list(writer, completions);
}

// The value of start is stored as received and not compared with the request's text, which this
// object does not hold. If the list fails, start is already assigned, so the object is unusable
// after false.
bool ResponseData_BufferComplete::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(start) && read_string_list(reader, completions);
}

// The log travels as raw bytes: only the log view decides whether they are valid UTF-8.
bool ResponseData_BufferLog::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, command) && append_bytes(writer, log);
}

bool ResponseData_BufferLog::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(log);
}

}  // namespace Relay
