// What the test relay puts on the wire and how it reads what comes back: events built from steps,
// frames (true, overridden or deliberately broken) and received commands as readable lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "relay/relay.h"
#include "scenario.h"

namespace TestRelay {

// What an event step may refer to in the session.
struct BuildContext {
	uint64_t now_ms = 0;
	bool have_last = false;  // a command has been received
	uint32_t last_seq = 0;   // the most recent one's number
	// The kind of the command received under a number, if there is one.
	std::function<bool(uint32_t seq, Relay::Command &kind)> command_kind;
};

// The length prefix a frame announces.
struct Length {
	enum Mode { TRUE_LENGTH, ABSOLUTE, RELATIVE } mode = TRUE_LENGTH;
	int64_t value = 0;
};

struct EventStep {
	std::unique_ptr<Relay::EventData> event;
	bool fixed_seq = false;  // event_seq= given: use it and leave the counter alone
	uint32_t event_seq = 0;
	Length length;
};

bool is_event_step(const std::string &name);
// Builds the event of an event step; throws StepError.
EventStep build_event(const Step &step, const BuildContext &context);

// The event's tag and fields; throws StepError when a string cannot be encoded.
std::vector<uint8_t> encode_event(const Relay::EventData &event);
// An event from its tag and fields (as encode_event gives them); null if they do not decode exactly.
std::unique_ptr<Relay::EventData> decode_event(const std::vector<uint8_t> &encoded);
// A whole frame: length prefix, event number, event.
void append_event_frame(std::vector<uint8_t> &out, uint32_t event_seq, const std::vector<uint8_t> &event,
                        const Length &length = {});
void append_frame(std::vector<uint8_t> &out, const std::vector<uint8_t> &message, const Length &length = {});

// The bytes of `raw` and `frame` steps.
std::vector<uint8_t> build_raw(const Step &step);
std::vector<uint8_t> build_frame(const Step &step);

// One broken frame (length prefix included) of a named kind; throws StepError for an unknown kind.
std::vector<uint8_t> malformed_frame(const std::string &kind, uint32_t event_seq);
std::vector<std::string> malformed_kinds();

// Formatted text from the items of the language (`"text" bold fg 12 ...`); throws StepError.
std::vector<std::unique_ptr<Relay::ItemData>> parse_items(const std::vector<const Value *> &values);
// The characters of the text items, in order, as UTF-8.
std::string plain_text(const std::vector<std::unique_ptr<Relay::ItemData>> &items);

const char *command_name(Relay::Command command);
bool parse_command_name(const std::string &name, Relay::Command &command);
std::string utf8(const std::wstring &text);  // for decoded text, which is always well-formed

// A success response of this kind with empty fields.
std::unique_ptr<Relay::ResponseData> empty_response(Relay::Command command);

struct CommandField {
	enum Kind { NUMBER, TEXT, BYTES } kind = NUMBER;
	std::string name;
	std::string value;  // decimal digits, UTF-8 text, or the raw bytes
};

// One command as received: decoded, or kept as bytes when the frame does not decode exactly.
struct ReceivedCommand {
	bool seq_known = false;
	uint32_t seq = 0;
	std::string kind;  // a command name, or "undecodable"
	std::vector<CommandField> fields;
	std::unique_ptr<Relay::CommandData> data;  // null when undecodable
	std::vector<uint8_t> message;              // the frame's bytes behind the length prefix

	std::string line() const;  // "#4 buffer_input buffer_name=\"#chan\" text=\"hi\""
};

ReceivedCommand decode_command(const uint8_t *message, size_t size);

// Checks a received command against `expect`'s arguments (KIND [seq=N] [FIELD=VALUE...]); throws
// StepError saying what differs.
void match_command(const ReceivedCommand &command, Args &args);

}  // namespace TestRelay
