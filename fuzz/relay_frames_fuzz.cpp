// Feeds a stream of bytes from the relay to the frame cutter in chunks, as reads from the socket
// would deliver it, and holds the result against a plain reading of the whole stream: the same
// messages in the same order, however the stream is split; a failed call erases nothing; a
// successful one erases exactly the frames it handled and keeps an incomplete trailing frame byte
// for byte. The handler answers pings and routes answers to callbacks as the client does, so the
// numbering, framing and completion of commands run inside the cutter, as they do for real.
//
// Input: the low four bits of the first byte give a count k of chunk-size bytes that follow (each
// one a size of 1 to 256, used in turn and cyclically); the rest is the stream. With k = 0 the
// stream is fed whole, and then once more a byte at a time.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection/dispatch.h"
#include "connection/framing.h"
#include "encode_check.h"

namespace {

uint32_t big_endian32(const uint8_t *bytes) {
	return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool holds_complete_frame(const std::vector<uint8_t> &buffer) {
	return buffer.size() >= 4 && buffer.size() - 4 >= big_endian32(buffer.data());
}

bool holds_stream(const std::vector<uint8_t> &buffer, const uint8_t *stream, size_t from, size_t to) {
	return buffer.size() == to - from && std::equal(buffer.begin(), buffer.end(), stream + from);
}

// The whole stream read frame by frame, with no splitting at all.
struct Reading {
	struct Frame {
		size_t start;   // of the length prefix
		size_t length;  // of the message after it
	};
	std::vector<Frame> frames;  // every frame up to the first one that does not decode exactly
	bool failed = false;        // such a frame is there, complete, or a length past the limit
	size_t consumed = 0;        // bytes of `frames`, prefixes included

	// Where the stream stands once `handled` frames are gone.
	size_t offset_after(size_t handled) const { return handled < frames.size() ? frames[handled].start : consumed; }
};

Reading read_whole(const uint8_t *stream, size_t size) {
	Reading reading;
	size_t offset = 0;
	while (size - offset >= 4) {
		const uint32_t length = big_endian32(stream + offset);
		// A length past the limit fails as soon as it is read, whatever follows.
		if (length > relay_frame_limit) {
			reading.failed = true;
			break;
		}
		if (size - offset - 4 < length)
			break;
		Relay::EventMessage message;
		if (!fuzz_decode_exactly(stream + offset + 4, length, message)) {
			reading.failed = true;
			break;
		}
		reading.frames.push_back({offset, length});
		offset += size_t{4} + length;
	}
	reading.consumed = offset;
	return reading;
}

// Who is told about a command's outcome.
enum class Receiver { generic, own };

struct Call {
	Receiver receiver;
	uint32_t seq;  // 0 for the generic callback, which cannot know which command it completes
	std::wstring error;
	const Relay::ResponseData *response;

	bool operator==(const Call &other) const {
		return receiver == other.receiver && seq == other.seq && error == other.error && response == other.response;
	}
};

struct SentCommand {
	uint32_t seq;
	Relay::Command command;
	uint32_t event_seq;  // of the ping answered; 0 for other commands
};

// The client's side of the conversation on one link, with a model of what the dispatcher must do.
// Pings with an odd number are answered with a callback of their own, which sends one more command
// when it runs (callbacks may send); the rest with none, so that the generic callback is stored.
class Conversation {
public:
	explicit Conversation(RelayLink &link) : link_(link) {
		generic_ = [this](std::wstring error, const Relay::ResponseData *response) {
			calls_.push_back({Receiver::generic, 0, std::move(error), response});
		};
	}

	void handle(const Relay::EventMessage &message) {
		if (dynamic_cast<const Relay::EventData_Ping *>(message.data.get())) {
			answer_ping(message.event_seq);
			// Only the new entry can differ here; the whole map is compared after answers.
			if (link_.command_callbacks.size() != waiting_.size())
				fuzz_fail("an answered ping left no waiting entry");
		} else if (auto response = dynamic_cast<const Relay::EventData_Response *>(message.data.get())) {
			complete(response->command_seq, L"", response->data.get());
		} else if (auto error = dynamic_cast<const Relay::EventData_Error *>(message.data.get())) {
			complete(error->command_seq, error->error, nullptr);
		} else {
			return;
		}

		if (calls_.size() != expected_calls_.size() ||
			!std::equal(calls_.begin() + checked_calls_, calls_.end(), expected_calls_.begin() + checked_calls_))
			fuzz_fail("callbacks were not called as the answers ask");
		checked_calls_ = calls_.size();
		if (link_.command_seq != seq_)
			fuzz_fail("commands were not numbered one after another");
	}

	// The commands still waiting are those left unanswered, and the write buffer holds every command
	// sent, whole, in the order sent.
	void check_end() const {
		check_waiting();
		const std::vector<uint8_t> &bytes = link_.write_buffer;
		size_t offset = 0;
		for (const SentCommand &sent : sent_) {
			if (bytes.size() - offset < 4 || bytes.size() - offset - 4 < big_endian32(bytes.data() + offset))
				fuzz_fail("a command's frame is missing or cut short");
			const uint32_t length = big_endian32(bytes.data() + offset);
			CorvidXDR::Reader reader{bytes.data() + offset + 4, length};
			Relay::CommandMessage message;
			if (!message.deserialize(reader) || reader.remaining != 0)
				fuzz_fail("a command's frame does not hold exactly its message");
			if (message.command_seq != sent.seq || message.data->command != sent.command)
				fuzz_fail("a command went out with another number or kind");
			auto pong = dynamic_cast<const Relay::CommandData_PingResponse *>(message.data.get());
			if (pong && pong->event_seq != sent.event_seq)
				fuzz_fail("a ping was answered with another event's number");
			offset += size_t{4} + length;
		}
		if (offset != bytes.size())
			fuzz_fail("the write buffer holds bytes of no command sent");
	}

private:
	void answer_ping(uint32_t event_seq) {
		auto pong = std::make_unique<Relay::CommandData_PingResponse>();
		pong->event_seq = event_seq;
		const uint32_t seq = ++seq_;
		sent_.push_back({seq, Relay::Command::PING_RESPONSE, event_seq});
		ResponseCallback callback;
		if (event_seq % 2) {
			waiting_[seq] = Receiver::own;
			callback = [this, seq](std::wstring error, const Relay::ResponseData *response) {
				calls_.push_back({Receiver::own, seq, std::move(error), response});
				if (!relay_link_send(link_, std::make_unique<Relay::CommandData_Active>(), {}, generic_))
					fuzz_fail("a command sent from a callback was refused");
			};
		} else {
			waiting_[seq] = Receiver::generic;
		}
		if (!relay_link_send(link_, std::move(pong), std::move(callback), generic_))
			fuzz_fail("an answer to a ping was refused");
	}

	// What the callback of the waiting command `seq` must see, and what it sends meanwhile.
	void expect_call(uint32_t seq, Receiver receiver, const std::wstring &error, const Relay::ResponseData *response) {
		expected_calls_.push_back({receiver, receiver == Receiver::own ? seq : 0, error, response});
		if (receiver == Receiver::own) {
			const uint32_t follow_up = ++seq_;
			waiting_[follow_up] = Receiver::generic;
			sent_.push_back({follow_up, Relay::Command::ACTIVE, 0});
		}
	}

	void complete(uint32_t seq, const std::wstring &error, const Relay::ResponseData *response) {
		// An answer to a number never sent changes nothing. (A stream cannot make the counter wrap.)
		if (seq != 0 && seq <= seq_) {
			auto own = waiting_.find(seq);
			if (own != waiting_.end()) {
				expect_call(seq, own->second, error, response);
				waiting_.erase(seq);
			}
			// Commands sent by these callbacks have numbers above `seq` and keep waiting. The generic
			// callback hears of the skipped commands once, however many of them took it.
			bool generic_told = false;
			while (!waiting_.empty() && waiting_.begin()->first < seq) {
				const auto oldest = *waiting_.begin();
				if (oldest.second == Receiver::own || !generic_told)
					expect_call(oldest.first, oldest.second, L"No response", nullptr);
				generic_told = generic_told || oldest.second == Receiver::generic;
				waiting_.erase(oldest.first);
			}
		}
		relay_link_process_callbacks(link_, seq, error, response);
		check_waiting();
	}

	void check_waiting() const {
		if (link_.command_callbacks.size() != waiting_.size() ||
			!std::equal(waiting_.begin(), waiting_.end(), link_.command_callbacks.begin(),
				[](const auto &model, const auto &entry) { return model.first == entry.first; }))
			fuzz_fail("the waiting commands are not the ones left unanswered");
	}

	RelayLink &link_;
	ResponseCallback generic_;
	std::vector<Call> calls_;
	std::vector<Call> expected_calls_;
	size_t checked_calls_ = 0;
	uint32_t seq_ = 0;
	std::map<uint32_t, Receiver> waiting_;
	std::vector<SentCommand> sent_;
};

// Feeds the stream in chunks of the given sizes, in turn (the whole stream at once when there are
// none), and checks every call of the cutter and the end against the whole reading.
void feed(const uint8_t *stream, size_t size, const std::vector<size_t> &chunks, const Reading &whole) {
	RelayLink link;
	Conversation conversation(link);
	size_t fed = 0;
	size_t handled = 0;
	bool failed = false;
	const MessageHandler handler = [&](const Relay::EventMessage &message) {
		if (handled >= whole.frames.size())
			fuzz_fail("a message the whole stream does not hold at this place");
		const Reading::Frame &frame = whole.frames[handled];
		fuzz_check_encodes_back(message, stream + frame.start + 4, frame.length);
		conversation.handle(message);
		handled++;
	};

	for (size_t turn = 0; fed < size && !failed; turn++) {
		const size_t n = chunks.empty() ? size - fed : std::min(chunks[turn % chunks.size()], size - fed);
		link.read_buffer.insert(link.read_buffer.end(), stream + fed, stream + fed + n);
		fed += n;

		// From here the buffer should hold the stream from the first frame not yet handled.
		const size_t handled_before = handled;
		const size_t held_from = whole.offset_after(handled);
		static const std::wstring untouched = L"(untouched)";
		std::wstring error = untouched;
		if (!relay_link_process_frames(link, handler, error)) {
			if (error != L"Deserialization failed.")
				fuzz_fail("a failure with another text");
			if (!holds_stream(link.read_buffer, stream, held_from, fed))
				fuzz_fail("a failed call changed the read buffer");
			failed = true;
			break;
		}
		if (error != untouched)
			fuzz_fail("a successful call set the error text");
		// After a call that handled nothing only the new bytes are compared, which keeps a large
		// frame fed a byte at a time from costing its length squared; the older ones are compared
		// again when their frame is handed over and at the end.
		const size_t from = whole.offset_after(handled);
		const size_t compared = handled == handled_before ? fed - n : from;
		if (link.read_buffer.size() != fed - from ||
			!std::equal(link.read_buffer.begin() + static_cast<std::ptrdiff_t>(compared - from),
				link.read_buffer.end(), stream + compared))
			fuzz_fail("the read buffer does not hold exactly the bytes after the frames handled");
		if (holds_complete_frame(link.read_buffer))
			fuzz_fail("a complete frame was left for later");
	}

	if (failed != whole.failed)
		fuzz_fail(failed ? "a failure the whole stream does not have" : "a failure of the whole stream was missed");
	if (handled != whole.frames.size())
		fuzz_fail("fewer messages than the whole stream holds");
	if (!failed && !holds_stream(link.read_buffer, stream, whole.consumed, size))
		fuzz_fail("the bytes of the incomplete last frame were not kept as they came");
	conversation.check_end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size == 0)
		return 0;
	const size_t count = std::min<size_t>(data[0] & 0x0F, size - 1);
	std::vector<size_t> chunks;
	for (size_t i = 0; i < count; i++)
		chunks.push_back(size_t{data[1 + i]} + 1);
	const uint8_t *stream = data + 1 + count;
	const size_t stream_size = size - 1 - count;

	const Reading whole = read_whole(stream, stream_size);
	feed(stream, stream_size, {}, whole);
	feed(stream, stream_size, chunks.empty() ? std::vector<size_t>{1} : chunks, whole);
	return 0;
}
