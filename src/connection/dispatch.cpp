// Numbering commands, framing them onto the write buffer and routing answers to their callbacks.
#include "connection/dispatch.h"

#include <utility>

const wchar_t relay_invalid_encoding_error[] = L"Invalid encoding.";

namespace {

// The generic callback as the map stores it, so that a completion can tell the commands that took
// it from those with handling of their own.
struct GenericCallback {
	ResponseCallback handler;
	void operator()(std::wstring error, const Relay::ResponseData *response) const {
		handler(std::move(error), response);
	}
};

bool is_generic(const ResponseCallback &callback) { return callback.target<GenericCallback>() != nullptr; }

// How many commands were numbered after `seq`; 0 for the latest. Unsigned, so a number ahead of
// the latest (never sent) counts as older than every waiting command and completes none of them.
uint32_t age(const RelayLink &link, uint32_t seq) { return link.command_seq - seq; }

// The waiting command numbered longest ago: the first above the latest number when the counter
// has wrapped since it was sent, otherwise the smallest.
std::map<uint32_t, ResponseCallback>::iterator oldest_waiting(RelayLink &link) {
	auto oldest = link.command_callbacks.upper_bound(link.command_seq);
	return oldest != link.command_callbacks.end() ? oldest : link.command_callbacks.begin();
}

}  // namespace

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

	if (callback)
		link.command_callbacks[message.command_seq] = std::move(callback);
	else if (generic)
		link.command_callbacks[message.command_seq] = GenericCallback{generic};
	else
		link.command_callbacks[message.command_seq] = nullptr;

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
	// entries to the map while it runs. Ages are taken from the latest number at each step, so those
	// new entries are younger than `seq` and stay.
	auto own = link.command_callbacks.find(seq);
	if (own != link.command_callbacks.end()) {
		if (own->second)
			own->second(error, response);
		link.command_callbacks.erase(seq);
	}

	bool generic_told = false;
	while (!link.command_callbacks.empty()) {
		auto oldest = oldest_waiting(link);
		const uint32_t key = oldest->first;
		if (age(link, key) <= age(link, seq))
			break;
		if (is_generic(oldest->second)) {
			// A relay that skips many answers would otherwise stack up one modal box per command.
			if (!generic_told) {
				generic_told = true;
				oldest->second(L"No response", nullptr);
			}
		} else if (oldest->second) {
			oldest->second(L"No response", nullptr);
		}
		link.command_callbacks.erase(key);
	}
}

void relay_link_drop_unsent(RelayLink &link) {
	link.write_buffer.clear();
	link.command_callbacks.clear();
}

RelayLink relay_link;
void (*relay_frame_queued)() = nullptr;

void relay_send(std::unique_ptr<Relay::CommandData> data, ResponseCallback callback) {
	static const ResponseCallback generic = on_relay_generic_response;
	if (relay_link_send(relay_link, std::move(data), std::move(callback), generic) && relay_frame_queued)
		relay_frame_queued();
}

void relay_process_callbacks(uint32_t seq, const std::wstring &error, const Relay::ResponseData *response) {
	relay_link_process_callbacks(relay_link, seq, error, response);
}

void on_relay_generic_response(std::wstring error, const Relay::ResponseData *response) {
	if (!response)
		relay_link.failed_answers.push_back(std::move(error));
}

std::vector<std::wstring> relay_take_failed_answers() {
	std::vector<std::wstring> taken;
	taken.swap(relay_link.failed_answers);
	return taken;
}
