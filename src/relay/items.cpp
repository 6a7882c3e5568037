// Buffer lines and their formatted-text items.
#include "relay/items.h"

#include "relay/fields.h"

namespace Relay {

bool EventData_BufferLine::serialize(CorvidXDR::Writer &writer) const {
	// The field order is the wire format and must match deserialize. `rendition` starts as 0,
	// which is written without complaint but refused by deserialize, so set it before calling
	// this.
	return append_tag(writer, event) && writer.append(buffer_name) && writer.append(leak_to_active) &&
		writer.append(is_unimportant) && writer.append(is_highlight) && append_tag(writer, rendition) &&
		writer.append(when) && append_item_list(writer, items);
}

bool EventData_BufferLine::deserialize(CorvidXDR::Reader &reader) {
	// The reads run left to right and stop at the first failure, so a line that fails halfway
	// holds a mix of new and old fields and should be dropped.
	if (!reader.read(buffer_name) || !reader.read(leak_to_active) || !reader.read(is_unimportant) ||
		!reader.read(is_highlight))
		return false;
	// Any value but 0 is kept as it came; unknown ones are printed like BARE.
	int8_t value = 0;
	// The value is signed: 100 and -1 both pass, only 0 is refused. On that exit `when` and
	// `items` keep what they held before.
	if (!reader.read(value) || value == 0)
		return false;
	rendition = static_cast<Rendition>(value);
	// The items come last, and their count is checked against the bytes that remain, so every
	// field before them has to be read first.
	return reader.read(when) && read_item_list(reader, items);
}

bool ItemData_Text::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item) && writer.append(text);
}

bool ItemData_Text::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(text);
}

bool ItemData_FgColor::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item) && writer.append(color);
}

bool ItemData_FgColor::deserialize(CorvidXDR::Reader &reader) {
	// The range isn't checked here: 300 decodes as readily as 12, so code that uses the color as a
	// palette index must check it.
	return reader.read(color);
}

bool ItemData_BgColor::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item) && writer.append(color);
}

bool ItemData_BgColor::deserialize(CorvidXDR::Reader &reader) {
	return reader.read(color);
}

// The items without fields: the tag is all there is.

bool ItemData_Reset::serialize(CorvidXDR::Writer &writer) const {
	// Only the tag tells these items apart on the wire, and it comes from `item`, which the
	// constructor sets; changing `item` afterwards would write a different item.
	return append_tag(writer, item);
}

bool ItemData_Reset::deserialize(CorvidXDR::Reader &) {
	// True without reading: the next byte already belongs to the following item.
	return true;
}

bool ItemData_FlipBold::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipBold::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ItemData_FlipItalic::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipItalic::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ItemData_FlipUnderline::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipUnderline::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ItemData_FlipInverse::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipInverse::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ItemData_FlipCrossedOut::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipCrossedOut::deserialize(CorvidXDR::Reader &) {
	return true;
}

bool ItemData_FlipMonospace::serialize(CorvidXDR::Writer &writer) const {
	return append_tag(writer, item);
}

bool ItemData_FlipMonospace::deserialize(CorvidXDR::Reader &) {
	return true;
}

}  // namespace Relay
