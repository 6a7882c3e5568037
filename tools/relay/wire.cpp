/*
 * Turns the steps of a relay test into wire bytes, and turns received bytes into commands that can
 * be printed and compared. On the way out, build_event reads a step's arguments into an event with
 * optional number and length overrides, encode_event serializes it, and append_event_frame puts
 * the event number and length prefix in front. build_raw, build_frame and malformed_frame bypass
 * the schema's encoders and supply message bytes directly. On the way in, decode_command flattens
 * a command into string fields, which line() prints and match_command compares. Reading an
 * argument uses it up, so finish() has to come last. Nothing is remembered between calls; session
 * facts arrive in BuildContext.
 */
#include "wire.h"

#include <cstdio>
#include <map>

namespace TestRelay {

namespace {

using namespace Relay;

// Accepts N, last or last-N. With last_seq 7, "last" gives 7 and "last-3" gives 4. The subtraction
// is done in uint32_t, so it works modulo 2^32.
uint32_t parse_seq(const Value &value, const BuildContext &context) {
	const std::string t = as_text(value, "the command number");
	// On a text shorter than four characters compare() sees a difference, so no length check is
	// needed first. Past this test the text has at least four characters, and t[4] exists once
	// size 4 is ruled out.
	if (t.compare(0, 4, "last") == 0) {
		if (!context.have_last)
			throw StepError("no command has been received yet, so there is no 'last'");
		if (t.size() == 4)
			return context.last_seq;
		if (t[4] != '-')
			throw StepError("the command number must be N, last or last-N");
		// The digits behind the dash are wrapped in a Value of their own so that as_integer can
		// apply the same range check and error wording as for a plain number.
		Value offset;
		offset.text = t.substr(5);
		return context.last_seq - static_cast<uint32_t>(as_integer(offset, 0, UINT32_MAX, "the offset from last"));
	}
	return static_cast<uint32_t>(as_integer(value, 0, UINT32_MAX, "the command number"));
}

// The sign alone picks the mode: "5" announces exactly 5, while "+5" announces five more than the
// message holds. "+0" is relative and so equals the true length. Whether a relative sum fits the
// prefix is checked in append_frame, where the message size is known.
Length parse_length(const Value &value) {
	Length length;
	const std::string t = as_text(value, "length");
	if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
		length.mode = Length::RELATIVE;
		// The conversion to int64_t must come before the minus: negating UINT32_MAX as a 32-bit
		// unsigned value would give 1.
		length.value = as_integer(value, -int64_t(UINT32_MAX), UINT32_MAX, "length");
	} else {
		length.mode = Length::ABSOLUTE;
		length.value = as_integer(value, 0, UINT32_MAX, "length");
	}
	return length;
}

// A flag given as a bare word (`highlight`) or by key (`is_highlight=1`).
bool take_flag(Args &args, const char *word, std::initializer_list<const char *> keys) {
	// Both forms are looked up, so both are used up, and the keyed value wins: with `highlight
	// is_highlight=0` the flag ends up false.
	bool set = args.take_word(word);
	if (const Value *v = args.take(keys))
		set = as_bool(*v, word);
	return set;
}

// An absent key gives an empty string, so callers cannot tell it from a key given with empty text.
std::wstring take_wide(Args &args, std::initializer_list<const char *> keys, const char *what) {
	const Value *v = args.take(keys);
	return v ? as_wide(*v, what) : std::wstring();
}

// The keyed value if given, otherwise the next positional one.
std::wstring keyed_or_next(Args &args, std::initializer_list<const char *> keys, const char *what) {
	// When the key is present no positional argument is used up; one that was given as well stays
	// in args for whoever reads next.
	if (const Value *v = args.take(keys))
		return as_wide(*v, what);
	return as_wide(args.next(what), what);
}

// The pointers refer to the elements inside value.list, nothing is copied. The result must not
// outlive the Value it came from.
std::vector<const Value *> list_elements(const Value &value, const char *what) {
	if (value.kind != Value::LIST)
		throw StepError(std::string(what) + " must be a list in [...]");
	std::vector<const Value *> out;
	for (const Value &v : value.list)
		out.push_back(&v);
	return out;
}

// Starts from an empty response of the right type and fills in only the fields that were given.
// Kinds without a branch are returned as they are, and keys that do not belong to the kind stay
// untaken in args.
std::unique_ptr<ResponseData> build_response(Command kind, Args &args) {
	std::unique_ptr<ResponseData> response = empty_response(kind);
	if (auto *hello = dynamic_cast<ResponseData_Hello *>(response.get())) {
		if (const Value *v = args.take({"blob"}))
			hello->blob = as_bytes(*v, "blob");
	} else if (auto *complete = dynamic_cast<ResponseData_BufferComplete *>(response.get())) {
		if (const Value *v = args.take({"start"}))
			complete->start = static_cast<uint32_t>(as_integer(*v, 0, UINT32_MAX, "start"));
		if (const Value *v = args.take({"completions"}))
			for (const Value *c : list_elements(*v, "completions"))
				complete->completions.push_back(as_wide(*c, "a completion"));
	} else if (auto *log = dynamic_cast<ResponseData_BufferLog *>(response.get())) {
		if (const Value *v = args.take({"log"}))
			log->log = as_bytes(*v, "log");
	}
	return response;
}

// The order of reading matters here. The buffer name is the first positional argument, then the
// bare flag words are picked out, and what is left over positionally is taken as items.
std::unique_ptr<EventData> build_line(Args &args, const BuildContext &context) {
	auto line = std::make_unique<EventData_BufferLine>();
	line->buffer_name = as_wide(args.next("a buffer name"), "the buffer name");
	line->rendition = Rendition::BARE;
	if (const Value *v = args.take({"rendition"})) {
		static const std::map<std::string, Rendition> names = {
			{"bare", Rendition::BARE}, {"indent", Rendition::INDENT}, {"status", Rendition::STATUS},
			{"error", Rendition::ERROR}, {"join", Rendition::JOIN}, {"part", Rendition::PART},
			{"action", Rendition::ACTION}};
		// Values not found in the table are read as a number from -128 to 127, so a line can carry
		// a rendition that has no name.
		auto named = names.find(v->kind == Value::WORD ? v->text : std::string());
		line->rendition = named != names.end()
		                      ? named->second
		                      : static_cast<Rendition>(as_integer(*v, INT8_MIN, INT8_MAX, "rendition"));
	}
	line->when = context.now_ms;
	if (const Value *v = args.take({"when"}))
		line->when = as_time_ms(*v, context.now_ms, "when");
	// The flags have to be taken before the loop below. Otherwise a bare `highlight` would be
	// collected as an item and parse_items would throw on it.
	line->leak_to_active = take_flag(args, "leak", {"leak", "leak_to_active"});
	line->is_unimportant = take_flag(args, "unimportant", {"unimportant", "is_unimportant"});
	line->is_highlight = take_flag(args, "highlight", {"highlight", "is_highlight"});
	// Positional items come first and the elements of items=[...] are appended to them, so both
	// forms can be mixed in one step.
	std::vector<const Value *> items;
	while (args.more())
		items.push_back(&args.next("items"));
	if (const Value *v = args.take({"items"}))
		for (const Value *item : list_elements(*v, "items"))
			items.push_back(item);
	line->items = parse_items(items);
	return line;
}

// topic and modes are read only in the channel branch. Given with another kind, they are still in
// args when build_event calls finish().
std::unique_ptr<EventData> build_buffer_update(Args &args) {
	auto update = std::make_unique<EventData_BufferUpdate>();
	update->buffer_name = as_wide(args.next("a buffer name"), "the buffer name");
	if (const Value *v = args.take({"hide", "hide_unimportant"}))
		update->hide_unimportant = as_bool(*v, "hide");
	const std::string kind = as_text(args.next("a kind (global, server, channel or private)"), "the kind");
	// Taken before the kind is examined, so that the global branch can reject a server and the
	// three others can share the value.
	std::wstring server = take_wide(args, {"server", "server_name"}, "the server name");
	if (kind == "global") {
		if (!server.empty())
			throw StepError("a global buffer has no server");
		update->context = std::make_unique<BufferContext_Global>();
	} else if (kind == "server") {
		auto context = std::make_unique<BufferContext_Server>();
		context->server_name = server;
		update->context = std::move(context);
	} else if (kind == "channel") {
		auto context = std::make_unique<BufferContext_Channel>();
		context->server_name = server;
		if (const Value *v = args.take({"topic"}))
			context->topic = parse_items(list_elements(*v, "topic"));
		context->modes = take_wide(args, {"modes"}, "the modes");
		update->context = std::move(context);
	} else if (kind == "private" || kind == "private_message") {
		auto context = std::make_unique<BufferContext_PrivateMessage>();
		context->server_name = server;
		update->context = std::move(context);
	} else {
		throw StepError("the kind must be global, server, channel or private, not " + kind);
	}
	return update;
}

// Only the registered state carries details, so user and modes are read in that branch alone; the
// other states just select the type of the data.
std::unique_ptr<EventData> build_server_update(Args &args) {
	auto update = std::make_unique<EventData_ServerUpdate>();
	update->server_name = as_wide(args.next("a server name"), "the server name");
	const std::string state = as_text(args.next("a state"), "the state");
	if (state == "registered") {
		auto data = std::make_unique<ServerData_Registered>();
		data->user = take_wide(args, {"user"}, "the user");
		data->user_modes = take_wide(args, {"modes", "user_modes"}, "the user modes");
		update->data = std::move(data);
	} else if (state == "disconnected") {
		update->data = std::make_unique<ServerData_Disconnected>();
	} else if (state == "connecting") {
		update->data = std::make_unique<ServerData_Connecting>();
	} else if (state == "connected") {
		update->data = std::make_unique<ServerData_Connected>();
	} else if (state == "disconnecting") {
		update->data = std::make_unique<ServerData_Disconnecting>();
	} else {
		throw StepError("the state must be disconnected, connecting, connected, registered or disconnecting, not " +
		                state);
	}
	return update;
}

// For events whose only argument is a buffer name; T needs a buffer_name member. The same wording
// serves for a missing name and for one that cannot be converted.
template <typename T>
std::unique_ptr<EventData> build_named(Args &args, const char *what) {
	auto event = std::make_unique<T>();
	event->buffer_name = as_wide(args.next(what), what);
	return event;
}

// The counterpart of build_named for types that have server_name instead of buffer_name.
template <typename T>
std::unique_ptr<EventData> build_server_named(Args &args) {
	auto event = std::make_unique<T>();
	event->server_name = as_wide(args.next("a server name"), "the server name");
	return event;
}

// Hand-made message bytes for the broken frames: the schema's encoders cannot produce them.
struct Bytes {
	std::vector<uint8_t> data;
	// Each writer returns the object itself, so a message can be spelled out as one chain in wire
	// order.
	Bytes &u8(uint8_t v) {
		data.push_back(v);
		return *this;
	}
	// Most significant byte first: 0x01020304 is appended as 01 02 03 04. u64 does the same with
	// eight bytes.
	Bytes &u32(uint32_t v) {
		for (int shift = 24; shift >= 0; shift -= 8)
			data.push_back(static_cast<uint8_t>(v >> shift));
		return *this;
	}
	Bytes &u64(uint64_t v) {
		for (int shift = 56; shift >= 0; shift -= 8)
			data.push_back(static_cast<uint8_t>(v >> shift));
		return *this;
	}
	// A string is its byte count as a u32 followed by the bytes, without a terminator: "b" becomes
	// 00 00 00 01 62.
	Bytes &str(const std::string &s) {
		u32(static_cast<uint32_t>(s.size()));
		data.insert(data.end(), s.begin(), s.end());
		return *this;
	}
	Bytes &raw(std::initializer_list<uint8_t> bytes) {
		data.insert(data.end(), bytes);
		return *this;
	}
	// Event number, then a BufferLine "b" (no flags, BARE, time 0) up to its item count.
	Bytes &line_head(uint32_t seq, uint8_t rendition = 1) {
		// That is 22 bytes: 4 for the number, 1 for the tag, 5 for "b", 3 flags, 1 rendition and 8
		// for the time. The caller must append the u32 item count and the items itself.
		return u32(seq).u8(4).str("b").u8(0).u8(0).u8(0).u8(rendition).u64(0);
	}
};

// Uses the true length, so the frame around the message is correct and a reader gets as far as the
// fault inside it.
std::vector<uint8_t> framed(const Bytes &message) {
	std::vector<uint8_t> out;
	append_frame(out, message.data);
	return out;
}

// Numbers are printed bare, text and bytes go through quote_bytes, whose flag tells the two apart.
// The return after the switch covers a kind value outside the enum.
std::string render_field(const CommandField &field) {
	switch (field.kind) {
	case CommandField::NUMBER: return field.value;
	case CommandField::TEXT: return quote_bytes(field.value, false);
	case CommandField::BYTES: return quote_bytes(field.value, true);
	}
	return field.value;
}

// Values are stored as plain decimal digits. match_command relies on this, because it formats the
// wanted number the same way and compares strings.
void add_number(ReceivedCommand &c, const char *name, uint64_t value) {
	c.fields.push_back({CommandField::NUMBER, name, std::to_string(value)});
}
void add_text(ReceivedCommand &c, const char *name, const std::wstring &value) {
	c.fields.push_back({CommandField::TEXT, name, utf8(value)});
}
// The string serves as a byte container here: it is built from a range, so zero bytes are kept and
// it need not be valid UTF-8.
void add_bytes(ReceivedCommand &c, const char *name, const std::vector<uint8_t> &value) {
	c.fields.push_back({CommandField::BYTES, name, std::string(value.begin(), value.end())});
}

}  // namespace

// These names must stay the same set as the branches of build_event. A new event has to be added
// in both places.
bool is_event_step(const std::string &name) {
	static const char *const names[] = {"ping", "error", "response", "line", "buffer_update", "buffer_stats",
		"buffer_rename", "buffer_remove", "buffer_activate", "buffer_input", "buffer_clear", "server_update",
		"server_rename", "server_remove"};
	for (const char *n : names)
		if (name == n)
			return true;
	return false;
}

// The overrides common to all events are taken first, then the branch for the step's name reads
// the rest.
EventStep build_event(const Step &step, const BuildContext &context) {
	Args args(step);
	EventStep out;
	if (const Value *v = args.take({"event_seq"})) {
		out.fixed_seq = true;
		out.event_seq = static_cast<uint32_t>(as_integer(*v, 0, UINT32_MAX, "event_seq"));
	}
	if (const Value *v = args.take({"length"}))
		out.length = parse_length(*v);

	const std::string &n = step.name;
	if (n == "ping") {
		out.event = std::make_unique<EventData_Ping>();
	} else if (n == "error") {
		auto error = std::make_unique<EventData_Error>();
		error->command_seq = parse_seq(args.next("a command number"), context);
		error->error = as_wide(args.next("the error text"), "the error text");
		out.event = std::move(error);
	} else if (n == "response") {
		auto response = std::make_unique<EventData_Response>();
		response->command_seq = parse_seq(args.next("a command number"), context);
		Command kind{};
		// The next argument is only peeked at, and used up only if it is a word naming a command.
		// Otherwise the kind is looked up by number through command_kind, which may be unset and
		// is tested first because calling an empty std::function throws.
		const Value *named = args.peek();
		if (named && named->kind == Value::WORD && parse_command_name(named->text, kind)) {
			args.next("a kind");
		} else if (!context.command_kind || !context.command_kind(response->command_seq, kind)) {
			throw StepError("no command #" + std::to_string(response->command_seq) +
			                " was received; name the kind of the response");
		}
		response->data = build_response(kind, args);
		out.event = std::move(response);
	} else if (n == "line") {
		out.event = build_line(args, context);
	} else if (n == "buffer_update") {
		out.event = build_buffer_update(args);
	} else if (n == "buffer_stats") {
		auto stats = std::make_unique<EventData_BufferStats>();
		stats->buffer_name = as_wide(args.next("a buffer name"), "the buffer name");
		if (const Value *v = args.take({"new", "new_messages"}))
			stats->new_messages = static_cast<uint32_t>(as_integer(*v, 0, UINT32_MAX, "new"));
		if (const Value *v = args.take({"unimportant", "new_unimportant_messages"}))
			stats->new_unimportant_messages = static_cast<uint32_t>(as_integer(*v, 0, UINT32_MAX, "unimportant"));
		stats->highlighted = take_flag(args, "highlighted", {"highlighted"});
		out.event = std::move(stats);
	} else if (n == "buffer_rename") {
		auto rename = std::make_unique<EventData_BufferRename>();
		rename->buffer_name = as_wide(args.next("a buffer name"), "the buffer name");
		rename->new_name = keyed_or_next(args, {"new", "new_name"}, "the new name");
		out.event = std::move(rename);
	} else if (n == "buffer_remove") {
		out.event = build_named<EventData_BufferRemove>(args, "the buffer name");
	} else if (n == "buffer_activate") {
		out.event = build_named<EventData_BufferActivate>(args, "the buffer name");
	} else if (n == "buffer_clear") {
		out.event = build_named<EventData_BufferClear>(args, "the buffer name");
	} else if (n == "buffer_input") {
		auto input = std::make_unique<EventData_BufferInput>();
		input->buffer_name = as_wide(args.next("a buffer name"), "the buffer name");
		input->text = keyed_or_next(args, {"text"}, "the text");
		out.event = std::move(input);
	} else if (n == "server_update") {
		out.event = build_server_update(args);
	} else if (n == "server_rename") {
		auto rename = std::make_unique<EventData_ServerRename>();
		rename->server_name = as_wide(args.next("a server name"), "the server name");
		rename->new_name = keyed_or_next(args, {"new", "new_name"}, "the new name");
		out.event = std::move(rename);
	} else if (n == "server_remove") {
		out.event = build_server_named<EventData_ServerRemove>(args);
	} else {
		throw StepError("unknown event " + n);
	}
	// Must follow the branches: before them, arguments that are perfectly valid would not have
	// been taken yet.
	args.finish();
	return out;
}

std::vector<uint8_t> encode_event(const EventData &event) {
	CorvidXDR::Writer writer;
	if (!event.serialize(writer))
		throw StepError("the event cannot be encoded (a string holds an unpaired surrogate)");
	// The move has to be written out: writer.data is a member, not a local variable, so a plain
	// return would copy the vector.
	return std::move(writer.data);
}

std::unique_ptr<EventData> decode_event(const std::vector<uint8_t> &encoded) {
	CorvidXDR::Reader reader;
	reader.cursor = encoded.data();
	reader.remaining = encoded.size();
	std::unique_ptr<EventData> event = readEventData(reader);
	// Leftover bytes count as failure too, so a valid event followed by one extra byte gives null.
	if (!event || reader.remaining != 0)
		return nullptr;
	return event;
}

// The length changes only the announced number; the message is always appended whole. A 13-byte
// message with RELATIVE -1 is announced as 12 and still puts out 13 bytes.
void append_frame(std::vector<uint8_t> &out, const std::vector<uint8_t> &message, const Length &length) {
	int64_t announced = static_cast<int64_t>(message.size());
	if (length.mode == Length::ABSOLUTE)
		announced = length.value;
	else if (length.mode == Length::RELATIVE)
		announced += length.value;
	// Checked before anything is appended, so out is unchanged when this throws. The sum is kept
	// in 64 bits so that a negative or too large result is seen here instead of wrapping.
	if (announced < 0 || announced > int64_t(UINT32_MAX))
		throw StepError("the frame length would be " + std::to_string(announced));
	uint32_t prefix = static_cast<uint32_t>(announced);
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<uint8_t>(prefix >> shift));
	out.insert(out.end(), message.begin(), message.end());
}

// The event number belongs to the message and is counted in the length; the prefix itself is not.
// A one-byte event is therefore announced as 5.
void append_event_frame(std::vector<uint8_t> &out, uint32_t event_seq, const std::vector<uint8_t> &event,
                        const Length &length) {
	std::vector<uint8_t> message;
	message.reserve(4 + event.size());
	for (int shift = 24; shift >= 0; shift -= 8)
		message.push_back(static_cast<uint8_t>(event_seq >> shift));
	message.insert(message.end(), event.begin(), event.end());
	append_frame(out, message, length);
}

// Joins the arguments in the order given: strings contribute their own bytes, words are read as
// hex digits. At least one argument is required.
static std::vector<uint8_t> raw_bytes(Args &args) {
	std::vector<uint8_t> bytes;
	if (!args.more())
		throw StepError(args.name() + " needs bytes");
	while (args.more()) {
		const Value &v = args.next("bytes");
		if (v.kind == Value::STRING) {
			bytes.insert(bytes.end(), v.text.begin(), v.text.end());
		} else if (v.kind == Value::WORD) {
			// The "hex:" prefix is optional and is cut off before the digits are parsed, so
			// `hex:00FF` and `00FF` mean the same.
			append_hex(bytes, v.text.compare(0, 4, "hex:") == 0 ? v.text.substr(4) : v.text, "bytes");
		} else {
			throw StepError(args.name() + " takes hex digits and strings, not lists");
		}
	}
	return bytes;
}

// The bytes go out exactly as written, with no length prefix and no event number added.
std::vector<uint8_t> build_raw(const Step &step) {
	Args args(step);
	std::vector<uint8_t> bytes = raw_bytes(args);
	args.finish();
	return bytes;
}

// Adds a length prefix but no event number, so the step has to spell out the number's four bytes
// itself if the message should have one.
std::vector<uint8_t> build_frame(const Step &step) {
	Args args(step);
	Length length;
	if (const Value *v = args.take({"length"}))
		length = parse_length(*v);
	std::vector<uint8_t> message = raw_bytes(args);
	args.finish();
	std::vector<uint8_t> out;
	append_frame(out, message, length);
	return out;
}

// Each kind is meant to break one thing and keep the bytes before it correct. Only short_length
// and huge_length announce a length that differs from what follows; in the others the fault lies
// within the frame.
std::vector<uint8_t> malformed_frame(const std::string &kind, uint32_t seq) {
	if (kind == "zero_length")
		return {0, 0, 0, 0};
	if (kind == "zero_event_tag")
		return framed(Bytes().u32(seq).u8(0));
	if (kind == "bad_event_tag")
		return framed(Bytes().u32(seq).u8(15));
	// 0xFF is -1 when the tag is read as a signed byte, which a check for the upper bound alone
	// would let through.
	if (kind == "negative_event_tag")
		return framed(Bytes().u32(seq).u8(0xFF));
	// The item count is 0, which leaves the rendition as the only thing wrong.
	if (kind == "zero_rendition")
		return framed(Bytes().line_head(seq, 0).u32(0));
	if (kind == "zero_item_tag")
		return framed(Bytes().line_head(seq).u32(1).u8(0));
	if (kind == "bad_item_tag")
		return framed(Bytes().line_head(seq).u32(1).u8(11));
	if (kind == "zero_context_tag")
		return framed(Bytes().u32(seq).u8(5).str("b").u8(0).u8(0));
	if (kind == "bad_context_tag")
		return framed(Bytes().u32(seq).u8(5).str("b").u8(0).u8(5));
	if (kind == "zero_server_state")
		return framed(Bytes().u32(seq).u8(12).str("s").u8(0));
	if (kind == "bad_server_state")
		return framed(Bytes().u32(seq).u8(12).str("s").u8(6));
	if (kind == "zero_response_tag")
		return framed(Bytes().u32(seq).u8(2).u32(1).u8(0));
	// 10 is one above the highest command number in command_names.
	if (kind == "bad_response_tag")
		return framed(Bytes().u32(seq).u8(2).u32(1).u8(10));
	if (kind == "truncated_int")
		return framed(Bytes().u32(seq).u8(6).str("b").raw({0, 0}));
	// The string announces 10 bytes but only 3 are left in the message.
	if (kind == "truncated_string")
		return framed(Bytes().u32(seq).u8(8).u32(10).raw({'a', 'b', 'c'}));
	// Three items are announced and one complete item follows, so reading fails at the start of
	// the second.
	if (kind == "truncated_list")
		return framed(Bytes().line_head(seq).u32(3).u8(1).str("x"));
	// 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, which would lie in 0x80
	// to 0xBF.
	if (kind == "invalid_utf8")
		return framed(Bytes().u32(seq).u8(8).u32(2).raw({0xC3, 0x28}));
	// These three bytes would decode to U+D800, a surrogate, which UTF-8 does not allow.
	if (kind == "utf8_surrogate")
		return framed(Bytes().u32(seq).u8(8).u32(3).raw({0xED, 0xA0, 0x80}));
	// A two-byte spelling of "/" (U+002F), which must be written as a single byte.
	if (kind == "utf8_overlong")
		return framed(Bytes().u32(seq).u8(8).u32(2).raw({0xC0, 0xAF}));
	// Would decode to U+110000, one past the last code point U+10FFFF.
	if (kind == "utf8_too_large")
		return framed(Bytes().u32(seq).u8(8).u32(4).raw({0xF4, 0x90, 0x80, 0x80}));
	// 0xE2 opens a three-byte sequence and only two bytes are there. The string's own length is
	// correct, so the fault shows only when the text is decoded.
	if (kind == "utf8_truncated")
		return framed(Bytes().u32(seq).u8(8).u32(2).raw({0xE2, 0x82}));
	if (kind == "trailing_bytes")
		return framed(Bytes().u32(seq).u8(3).u8(0));
	// No items follow the count. A reader that reserved memory for it before looking at what
	// remains would ask for over four billion elements.
	if (kind == "huge_count")
		return framed(Bytes().line_head(seq).u32(0xFFFFFFFF));
	if (kind == "huge_string")
		return framed(Bytes().u32(seq).u8(8).u32(0xFFFFFFFF));
	if (kind == "short_length") {
		// The chain returns a reference to the temporary, so the result has to be copied into a
		// variable; a reference bound to it would dangle after this statement.
		Bytes remove = Bytes().u32(seq).u8(8).str("chan");
		std::vector<uint8_t> out;
		// The message has 13 bytes and 12 are announced, so the final "n" (0x6E) is left over. A
		// reader then takes 6E 00 00 00 as the next prefix, although a correct frame follows.
		append_frame(out, remove.data, Length{Length::RELATIVE, -1});
		append_frame(out, Bytes().u32(seq + 1).u8(3).data);
		return out;
	}
	if (kind == "huge_length") {
		// The prefix is written by hand as the first u32, so the bytes are returned directly;
		// framed() would put a second prefix in front. 16 bytes follow it, far fewer than
		// announced.
		Bytes out = Bytes().u32(0x7FFFFFFF).u32(seq).u8(3);
		for (int i = 0; i < 11; i++)
			out.u8(0);
		return out.data;
	}
	throw StepError("unknown malformed kind " + kind);
}

// Has to list the same names as the tests in malformed_frame; nothing but this agreement connects
// the two.
std::vector<std::string> malformed_kinds() {
	return {"zero_length", "zero_event_tag", "bad_event_tag", "negative_event_tag", "zero_rendition",
		"zero_item_tag", "bad_item_tag", "zero_context_tag", "bad_context_tag", "zero_server_state",
		"bad_server_state", "zero_response_tag", "bad_response_tag", "truncated_int", "truncated_string",
		"truncated_list", "invalid_utf8", "utf8_surrogate", "utf8_overlong", "utf8_too_large", "utf8_truncated",
		"trailing_bytes", "huge_count", "huge_string", "short_length", "huge_length"};
}

// A string is a text item by itself, a word names an item and may take the value after it. `"a" fg
// 12 bold` gives three items: the text, a foreground colour of 12 and the bold flip.
std::vector<std::unique_ptr<ItemData>> parse_items(const std::vector<const Value *> &values) {
	std::vector<std::unique_ptr<ItemData>> items;
	for (size_t i = 0; i < values.size(); i++) {
		const Value &v = *values[i];
		if (v.kind == Value::STRING) {
			auto text = std::make_unique<ItemData_Text>();
			text->text = as_wide(v, "a text item");
			items.push_back(std::move(text));
			continue;
		}
		if (v.kind != Value::WORD)
			throw StepError("items are strings and words such as bold or fg 12, not lists");
		const std::string &w = v.text;
		// Captures i by reference and steps it onto the operand, so the loop goes on behind it. A
		// word at the end of the list with its operand missing throws.
		auto operand = [&](const char *what) -> const Value & {
			if (i + 1 >= values.size())
				throw StepError(w + " needs " + what);
			return *values[++i];
		};
		if (w == "text") {
			auto text = std::make_unique<ItemData_Text>();
			text->text = as_wide(operand("a string"), "a text item");
			items.push_back(std::move(text));
		} else if (w == "fg" || w == "bg") {
			// The range limits ensure that the narrowing to int16_t cannot change the value.
			auto color = static_cast<int16_t>(as_integer(operand("a colour"), INT16_MIN, INT16_MAX, "the colour"));
			if (w == "fg") {
				auto item = std::make_unique<ItemData_FgColor>();
				item->color = color;
				items.push_back(std::move(item));
			} else {
				auto item = std::make_unique<ItemData_BgColor>();
				item->color = color;
				items.push_back(std::move(item));
			}
		} else if (w == "reset") {
			items.push_back(std::make_unique<ItemData_Reset>());
		} else if (w == "bold") {
			items.push_back(std::make_unique<ItemData_FlipBold>());
		} else if (w == "italic") {
			items.push_back(std::make_unique<ItemData_FlipItalic>());
		} else if (w == "underline") {
			items.push_back(std::make_unique<ItemData_FlipUnderline>());
		} else if (w == "inverse") {
			items.push_back(std::make_unique<ItemData_FlipInverse>());
		} else if (w == "crossed_out") {
			items.push_back(std::make_unique<ItemData_FlipCrossedOut>());
		} else if (w == "monospace") {
			items.push_back(std::make_unique<ItemData_FlipMonospace>());
		} else {
			throw StepError("unknown item " + w + " (text in quotes; reset, fg N, bg N, bold, italic, underline, "
			                "inverse, crossed_out, monospace)");
		}
	}
	return items;
}

std::string plain_text(const std::vector<std::unique_ptr<ItemData>> &items) {
	// Formatting items fail the cast and add nothing, not even a separator: "a" bold "b" gives
	// "ab".
	std::string out;
	for (const auto &item : items)
		if (auto *text = dynamic_cast<const ItemData_Text *>(item.get()))
			out += utf8(text->text);
	return out;
}

// Indexed by the numeric value of Command. Slot 0 is null because the numbers start at 1, and it
// must not be compared with a std::string. A new name also needs the limit 9 raised in the two
// functions below.
static const char *const command_names[] = {nullptr, "hello", "active", "buffer_activate", "buffer_input",
	"buffer_toggle_unimportant", "ping", "ping_response", "buffer_complete", "buffer_log"};

const char *command_name(Command command) {
	int n = static_cast<int>(command);
	return n >= 1 && n <= 9 ? command_names[n] : "unknown";
}

// command is written only on success, so the caller's value survives a failed lookup.
bool parse_command_name(const std::string &name, Command &command) {
	for (int n = 1; n <= 9; n++) {
		if (name == command_names[n]) {
			command = static_cast<Command>(n);
			return true;
		}
	}
	return false;
}

std::string utf8(const std::wstring &text) {
	std::string out;
	if (!CorvidXDR::wstring_to_utf8(text, out))
		return "\xEF\xBF\xBD";  // never for decoded text; shows that something is off
	return out;
}

std::unique_ptr<ResponseData> empty_response(Command command) { return readResponseData(command); }

std::string ReceivedCommand::line() const {
	std::string out = "#" + (seq_known ? std::to_string(seq) : std::string("?")) + " " + kind;
	if (!data) {
		// Room for a space, two hex digits and the terminator; a uint8_t never needs more than two
		// digits.
		char hex[4];
		// The whole message is dumped, number included. One of only two bytes, 00 01, prints as
		// "#? undecodable 00 01".
		for (uint8_t b : message) {
			std::snprintf(hex, sizeof hex, " %02X", b);
			out += hex;
		}
		return out;
	}
	for (const CommandField &field : fields)
		out += " " + field.name + "=" + render_field(field);
	return out;
}

ReceivedCommand decode_command(const uint8_t *message, size_t size) {
	ReceivedCommand c;
	c.message.assign(message, message + size);
	// Set up front so that each early return below leaves a consistent undecodable command: the
	// bytes are kept, fields is empty and data is null.
	c.kind = "undecodable";
	CorvidXDR::Reader reader;
	reader.cursor = message;
	reader.remaining = size;
	if (!reader.read(c.seq))
		return c;
	// The number counts as known even if the rest fails to decode, so such a command can still be
	// printed and matched by seq.
	c.seq_known = true;
	std::unique_ptr<CommandData> data = readCommandData(reader);
	if (!data || reader.remaining != 0)
		return c;
	c.kind = command_name(data->command);
	// The order of the calls is the order in which line() prints the fields. A command without a
	// branch here has no fields but still counts as decoded.
	if (auto *hello = dynamic_cast<const CommandData_Hello *>(data.get())) {
		add_number(c, "version", hello->version);
		add_bytes(c, "blob", hello->blob);
		add_number(c, "value", hello->value);
	} else if (auto *activate = dynamic_cast<const CommandData_BufferActivate *>(data.get())) {
		add_text(c, "buffer_name", activate->buffer_name);
	} else if (auto *input = dynamic_cast<const CommandData_BufferInput *>(data.get())) {
		add_text(c, "buffer_name", input->buffer_name);
		add_text(c, "text", input->text);
	} else if (auto *toggle = dynamic_cast<const CommandData_BufferToggleUnimportant *>(data.get())) {
		add_text(c, "buffer_name", toggle->buffer_name);
	} else if (auto *pong = dynamic_cast<const CommandData_PingResponse *>(data.get())) {
		add_number(c, "event_seq", pong->event_seq);
	} else if (auto *complete = dynamic_cast<const CommandData_BufferComplete *>(data.get())) {
		add_text(c, "buffer_name", complete->buffer_name);
		add_text(c, "text", complete->text);
		add_number(c, "position", complete->position);
	} else if (auto *log = dynamic_cast<const CommandData_BufferLog *>(data.get())) {
		add_text(c, "buffer_name", log->buffer_name);
	}
	// Setting data is what marks the command as decoded for line(), so it happens only after the
	// complete decode.
	c.data = std::move(data);
	return c;
}

void match_command(const ReceivedCommand &command, Args &args) {
	const std::string kind = as_text(args.next("a command kind"), "the command kind");
	Command known{};
	// Tested before the comparison so that a misspelled kind is reported as unknown and not as a
	// mismatch. "undecodable" is let through because it is not in command_names.
	if (kind != "undecodable" && !parse_command_name(kind, known))
		throw StepError("unknown command kind " + kind);
	if (command.kind != kind)
		throw StepError("expected " + kind + ", got " + command.line());
	// If the number could not be read, any seq= fails, including seq=0, which is only the default
	// value of the member.
	if (const Value *v = args.take({"seq"})) {
		auto seq = static_cast<uint32_t>(as_integer(*v, 0, UINT32_MAX, "seq"));
		if (!command.seq_known || command.seq != seq)
			throw StepError("expected seq=" + std::to_string(seq) + ", got " + command.line());
	}
	for (const CommandField &field : command.fields) {
		const Value *v = args.take({field.name.c_str()});
		// Fields the step does not mention are not checked. A name the command does not have is
		// never taken here and is left for finish() below.
		if (!v)
			continue;
		bool same;
		std::string wanted;
		if (field.kind == CommandField::NUMBER) {
			wanted = std::to_string(as_integer(*v, 0, INT64_MAX, field.name.c_str()));
			same = wanted == field.value;
		} else {
			// The raw text is compared first and quoted afterwards, for the message only;
			// field.value holds the unquoted form, so the reverse order would not match.
			wanted = as_text(*v, field.name.c_str());
			same = wanted == field.value;
			wanted = quote_bytes(wanted, field.kind == CommandField::BYTES);
		}
		if (!same)
			throw StepError("expected " + field.name + "=" + wanted + ", got " + command.line());
	}
	args.finish();
}

}  // namespace TestRelay
