// Cutting complete frames off the front of the read buffer.
#include "connection/framing.h"

bool relay_link_process_frames(RelayLink &link, const MessageHandler &handler, std::wstring &error) {
	size_t offset = 0;
	for (;;) {
		// A fresh reader every turn: the handler may have touched the link meanwhile.
		CorvidXDR::Reader reader;
		reader.cursor = link.read_buffer.data() + offset;
		reader.remaining = link.read_buffer.size() - offset;

		uint32_t length = 0;
		if (!reader.read(length))
			break;
		// No real message comes near the limit; a frame that claims more would only be buffered until
		// memory ran out.
		if (length > relay_frame_limit) {
			error = L"Deserialization failed.";
			return false;
		}
		// Wait for the whole frame; nothing is reserved for it.
		if (reader.remaining < length)
			break;
		reader.remaining = length;

		Relay::EventMessage message;
		if (!message.deserialize(reader) || reader.remaining != 0) {
			error = L"Deserialization failed.";
			return false;
		}
		handler(message);
		offset += size_t{4} + length;
	}
	link.read_buffer.erase(link.read_buffer.begin(), link.read_buffer.begin() + static_cast<std::ptrdiff_t>(offset));
	return true;
}
