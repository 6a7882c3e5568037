// Numbering commands, framing them onto the write buffer and routing answers to their callbacks.
#include "connection/dispatch.h"

#include <utility>

const wchar_t relay_invalid_encoding_error[] = L"Invalid encoding.";

bool relay_link_send(RelayLink &link, std::unique_ptr<Relay::CommandData> data, ResponseCallback callback,
	const ResponseCallback &generic) {
	Relay::CommandMessage message;
	message.command_seq = ++link.command_seq;
	message.data = std::move(data);

	CorvidXDR::Writer writer;
	if (!message.serialize(writer)) {
		// The writer holds a partial message; none of it may reach the wire. The relay will never
		// answer this number, so rather than leave an entry that a later answer would complete
		// with a misleading "No response", the callback learns at once what went wrong.
		const ResponseCallback &receiver = callback ? callback : generic;
		if (receiver)
			receiver(relay_invalid_encoding_error, nullptr);
		return false;
	}

	link.command_callbacks[message.command_seq] = callback ? std::move(callback) : generic;

	const uint32_t size = static_cast<uint32_t>(writer.data.size());
	const uint8_t prefix[4] = {
		static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
		static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
	link.write_buffer.insert(link.write_buffer.end(), prefix, prefix + 4);
	link.write_buffer.insert(link.write_buffer.end(), writer.data.begin(), writer.data.end());
	return true;
}

void relay_link_process_callbacks(
	RelayLink &link, uint32_t seq, const std::wstring &error, const Relay::ResponseData *response) {
	// Entries are looked up again after every call: a callback may send commands, which adds
	// entries to the map while it runs.
	auto own = link.command_callbacks.find(seq);
	if (own != link.command_callbacks.end()) {
		if (own->second)
			own->second(error, response);
		link.command_callbacks.erase(seq);
	}

	while (!link.command_callbacks.empty()) {
		auto oldest = link.command_callbacks.begin();
		const uint32_t key = oldest->first;
		if (key > seq)
			break;
		if (oldest->second)
			oldest->second(L"No response", nullptr);
		link.command_callbacks.erase(key);
	}
}
