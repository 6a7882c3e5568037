// What the relay sends for each step, byte for byte, and that Lumo's own decoder takes it exactly;
// the broken frames, and that the decoder refuses every one; received commands as lines; expect.
#include <gtest/gtest.h>

#include "hex.h"
#include "wire.h"

using namespace TestRelay;

namespace {

const uint64_t kNow = 1714566600000ull;  // 2024-05-01 12:30:00 UTC

// Received commands for `last` and for responses without a kind: #4 buffer_complete, #5 buffer_log.
BuildContext context() {
	// The fixed clock makes frames repeatable: a line without when= carries 0x0000018F34221540,
	// which is kNow in hex.
	BuildContext c;
	c.now_ms = kNow;
	c.have_last = true;
	c.last_seq = 5;
	// Returning false means that no such command was received. "response 4" gets its kind from
	// here, while "response 99" has to fail and ask for one.
	c.command_kind = [](uint32_t seq, Relay::Command &kind) {
		if (seq == 4)
			kind = Relay::Command::BUFFER_COMPLETE;
		else if (seq == 5)
			kind = Relay::Command::BUFFER_LOG;
		else
			return false;
		return true;
	};
	return c;
}

// The frame an event step sends as event number 1 (unless it says otherwise).
std::string frame_of(const std::string &line) {
	// Takes the whole path of a step: the line is parsed, built into an event, encoded, and
	// wrapped with its length and event number. A StepError from any stage passes through to the
	// caller, which the refusal tests rely on.
	EventStep step = build_event(parse_step(line), context());
	std::vector<uint8_t> frame;
	// fixed_seq decides, not the value of event_seq, so a number written in the step is told apart
	// from none at all. step.length alters just the announced length, not the bytes that follow.
	append_event_frame(frame, step.fixed_seq ? step.event_seq : 1, encode_event(*step.event), step.length);
	return to_hex(frame);
}

// Gives the error text, or "(no error)" when f succeeds. The expect test compares against that
// exact text, so the two must change together. Exceptions of other types are not caught and fail
// the test.
std::string step_error(const std::function<void()> &f) {
	try {
		f();
	} catch (const StepError &e) {
		return e.what();
	}
	return "(no error)";
}

// How Lumo's framing sees the bytes: one whole event that uses up its frame, a frame that is not
// complete yet, or a failure.
std::string lumo_reads(const std::vector<uint8_t> &bytes) {
	if (bytes.size() < 4)
		return "incomplete";
	// The length is big-endian. The casts come before the shifts because a uint8_t is promoted to
	// int, and a first byte of 0x80 or more would be shifted into the sign bit.
	uint32_t length = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
	// Subtracting from the size cannot wrap, as at least 4 bytes are present. Adding 4 to the
	// length could: 0xFFFFFFFF + 4 is 3 in 32 bits, and a huge frame would pass for a short one.
	if (bytes.size() - 4 < length)
		return "incomplete";
	CorvidXDR::Reader reader;
	// The reader is limited to the announced length, not to the bytes at hand. This is what makes
	// a frame with too small a length fail instead of borrowing bytes from the one behind it.
	reader.cursor = bytes.data() + 4;
	reader.remaining = length;
	Relay::EventMessage message;
	// Leftover bytes count as a failure too: a ping announced with 6 bytes decodes after 5 and
	// leaves one over.
	if (!message.deserialize(reader) || reader.remaining != 0)
		return "fails";
	// Encoded again it must give the same frame: nothing was lost or read differently.
	CorvidXDR::Writer writer;
	if (!message.serialize(writer))
		return "does not encode again";
	std::vector<uint8_t> again;
	append_frame(again, writer.data);
	// The size is checked first because std::equal reads as many bytes from the original as again
	// holds. The original may be longer, since further frames can follow; a shorter encoding of
	// the same frame still shows up, as its length prefix differs.
	if (again.size() > bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
		return "decodes differently";
	return "ok";
}

}  // namespace

// Cases come in pairs where two spellings must give one frame, such as items written loose or in
// items=[...]. Flags that are off are still sent, as 00, in the order leak, unimportant,
// highlight.
TEST(EventSteps, SendTheseBytes) {
	struct Case {
		const char *step;
		// Length, event number, event tag, then the fields. For the line with "hi" the length is
		// 0x25 = 37: number 4, tag 1, name 4 + 1, flags 3, rendition 1, time 8, item count 4, and
		// the items 3 + 7 + 1. Without items it is 26, or 0x1A.
		const char *frame;
	} cases[] = {
		{"ping event_seq=7", "00000005 00000007 03"},
		{"ping", "00000005 00000001 03"},
		// A BARE line in "b" at one second after the epoch: FG_COLOR 1, TEXT "hi", RESET.
		{"line b fg 1 \"hi\" reset when=1000",
		 "00000025 00000001 04 0000000162 00 00 00 01 00000000000003E8 00000003 030001 01000000026869 02"},
		{"line b when=1000 items=[fg 1 \"hi\" reset]",
		 "00000025 00000001 04 0000000162 00 00 00 01 00000000000003E8 00000003 030001 01000000026869 02"},
		{"line b \"x\" when=0 rendition=join leak unimportant highlight",
		 "00000020 00000001 04 0000000162 01 01 01 05 0000000000000000 00000001 010000000178"},
		{"line b when=0 leak", "0000001A 00000001 04 0000000162 01 00 00 01 0000000000000000 00000000"},
		{"line b when=0 unimportant", "0000001A 00000001 04 0000000162 00 01 00 01 0000000000000000 00000000"},
		{"line b when=0 is_highlight=1 leak_to_active=0 rendition=action",
		 "0000001A 00000001 04 0000000162 00 00 01 07 0000000000000000 00000000"},
		{"line b when=0 rendition=-1", "0000001A 00000001 04 0000000162 00 00 00 FF 0000000000000000 00000000"},
		{"line b when=0 rendition=9", "0000001A 00000001 04 0000000162 00 00 00 09 0000000000000000 00000000"},
		{"line b when=0 italic underline inverse crossed_out monospace bold bg -1 fg 255 text \"\"",
		 "0000002B 00000001 04 0000000162 00 00 00 01 0000000000000000 00000009 06 07 08 09 0A 05 04FFFF 0300FF "
		 "0100000000"},
		{"line b when=0 \"\\u{1F600}\xC3\xA9\"",
		 "00000025 00000001 04 0000000162 00 00 00 01 0000000000000000 00000001 0100000006F09F9880C3A9"},
		{"line b", "0000001A 00000001 04 0000000162 00 00 00 01 0000018F34221540 00000000"},
		{"line b when=now-60s", "0000001A 00000001 04 0000000162 00 00 00 01 0000018F34212AE0 00000000"},
		// A channel "x" on "s", showing unimportant lines, with an empty topic and no modes.
		{"buffer_update \"x\" channel server=\"s\"", "00000019 00000001 05 0000000178 00 03 0000000173 00000000 00000000"},
		{"buffer_update \"#c\" hide=1 channel server_name=s topic=[fg 12 \"Hi\" reset bold] modes=\"nt\"",
		 "00000028 00000001 05 000000022363 01 03 0000000173 00000004 03000C 01000000024869 02 05 000000026E74"},
		{"buffer_update g global", "0000000C 00000001 05 0000000167 00 01"},
		{"buffer_update srv hide_unimportant=0 server server=s", "00000013 00000001 05 00000003737276 00 02 0000000173"},
		{"buffer_update pm private server=s", "00000012 00000001 05 00000002706D 00 04 0000000173"},
		{"buffer_update pm private_message", "00000011 00000001 05 00000002706D 00 04 00000000"},
		{"buffer_stats b new=3 unimportant=1 highlighted", "00000013 00000001 06 0000000162 00000003 00000001 01"},
		{"buffer_stats b new_messages=0 new_unimportant_messages=4294967295 highlighted=0",
		 "00000013 00000001 06 0000000162 00000000 FFFFFFFF 00"},
		{"buffer_rename a b", "0000000F 00000001 07 0000000161 0000000162"},
		{"buffer_rename a new_name=a", "0000000F 00000001 07 0000000161 0000000161"},
		{"buffer_remove a", "0000000A 00000001 08 0000000161"},
		{"buffer_activate a", "0000000A 00000001 09 0000000161"},
		{"buffer_input a \"hi\"", "00000010 00000001 0A 0000000161 000000026869"},
		{"buffer_input a text=\"\"", "0000000E 00000001 0A 0000000161 00000000"},
		{"buffer_clear a", "0000000A 00000001 0B 0000000161"},
		{"server_update \"libera\" registered user=\"lumo\" modes=\"iw\"",
		 "0000001E 00000001 0C 000000066C6962657261 04 000000046C756D6F 000000026977"},
		{"server_update s registered user=me", "00000015 00000001 0C 0000000173 04 000000026D65 00000000"},
		{"server_update s disconnected", "0000000B 00000001 0C 0000000173 01"},
		{"server_update s connecting", "0000000B 00000001 0C 0000000173 02"},
		{"server_update s connected", "0000000B 00000001 0C 0000000173 03"},
		{"server_update s disconnecting", "0000000B 00000001 0C 0000000173 05"},
		{"server_rename s t", "0000000F 00000001 0D 0000000173 0000000174"},
		{"server_remove s", "0000000A 00000001 0E 0000000173"},
		{"error 3 \"bad\"", "00000010 00000001 01 00000003 00000003626164"},
		{"error last \"\"", "0000000D 00000001 01 00000005 00000000"},
		{"error last-2 x", "0000000E 00000001 01 00000003 0000000178"},
		{"response 5 ping event_seq=9", "0000000A 00000009 02 00000005 06"},
		{"response 1 hello", "0000000E 00000001 02 00000001 01 00000000"},
		{"response 1 hello blob=hex:0102", "00000010 00000001 02 00000001 01 00000002 0102"},
		{"response 2 active", "0000000A 00000001 02 00000002 02"},
		{"response 3 buffer_activate", "0000000A 00000001 02 00000003 03"},
		{"response 3 buffer_input", "0000000A 00000001 02 00000003 04"},
		{"response 3 buffer_toggle_unimportant", "0000000A 00000001 02 00000003 05"},
		{"response 3 ping_response", "0000000A 00000001 02 00000003 07"},
		{"response 3 buffer_complete start=0 completions=[\"abc\"]",
		 "00000019 00000001 02 00000003 08 00000000 00000001 00000003616263"},
		{"response 4", "00000012 00000001 02 00000004 08 00000000 00000000"},  // the kind of #4
		{"response last log=\"a\\nb\"", "00000011 00000001 02 00000005 09 00000003 610A62"},  // #5 is a log
		{"response last buffer_log", "0000000E 00000001 02 00000005 09 00000000"},
		// Announced lengths that differ from the true one; the bytes stay the same.
		{"ping length=0", "00000000 00000001 03"},
		{"ping length=+2", "00000007 00000001 03"},
		{"ping length=-1", "00000004 00000001 03"},
		{"ping length=4294967295", "FFFFFFFF 00000001 03"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		// hex() drops the grouping of the table, so the spaces there can follow the fields and
		// have no effect on the comparison.
		EXPECT_EQ(frame_of(c.step), hex(c.frame));
		// Steps with length= are left out, because their prefix is meant to disagree with the
		// content and the decoder could not take them.
		if (std::string(c.step).find("length=") == std::string::npos) {
			EXPECT_EQ(lumo_reads(from_hex(c.frame)), "ok");
		}
	}
}

// The refusals come from different stages: unknown words and wrong kinds of value, numbers outside
// the range of their field, and references to commands that the context does not know. The limits
// follow the wire types, as in -32768 to 32767 for a 16-bit colour.
TEST(EventSteps, RefuseWhatCannotBeSent) {
	struct Case {
		const char *step;
		const char *error;
	} cases[] = {
		{"line", "line needs a buffer name"},
		{"line b fg", "fg needs a colour"},
		{"line b fg 40000", "from -32768 to 32767"},
		{"line b sparkle", "unknown item sparkle"},
		{"line b [bold]", "not lists"},
		{"line b items=bold", "must be a list"},
		{"line b rendition=fancy", "rendition must be a number"},
		{"line b rendition=200", "from -128 to 127"},
		{"line b when=2024-13-01", "no such date"},
		{"line b \"\\xC0\\xAF\"", "not valid UTF-8"},
		{"line \"\\xFF\"", "not valid UTF-8"},
		{"buffer_update x weird", "must be global, server, channel or private"},
		{"buffer_update x", "needs a kind"},
		{"buffer_update x global server=s", "a global buffer has no server"},
		{"buffer_update x server topic=[]", "does not take topic=[...]"},
		{"buffer_update x channel topic=\"t\"", "topic must be a list"},
		{"server_update s connected user=x", "does not take user=x"},
		{"server_update s sleeping", "the state must be"},
		{"buffer_stats b new=-1", "from 0 to 4294967295"},
		{"buffer_rename a", "needs the new name"},
		{"response 99", "no command #99 was received; name the kind"},
		{"response 1 ping start=0", "does not take start=0"},
		{"response 1 buffer_complete completions=\"a\"", "completions must be a list"},
		{"error 1", "needs the error text"},
		{"error first \"x\"", "must be a number"},
		{"error last-x \"x\"", "must be a number"},
		{"ping extra", "ping does not take extra"},
		{"ping length=-x", "must be a number"},
		{"ping length=5000000000", "from 0 to 4294967295"},
		{"ping event_seq=-1", "from 0"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		// frame_of is used rather than build_event alone, so a refusal counts whether it comes
		// while building, encoding or framing.
		std::string error = step_error([&] { frame_of(c.step); });
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
	}

	// A default context has no last command, so "last" has no number to stand for and must be
	// refused instead of being sent as some default.
	BuildContext nothing_received;
	std::string error = step_error([&] { build_event(parse_step("error last \"x\""), nothing_received); });
	EXPECT_NE(error.find("no command has been received"), std::string::npos) << error;

	// A length below the true one can still not go below 0.
	error = step_error([&] { frame_of("ping length=-6"); });
	// A ping is 5 bytes long, 4 for the event number and 1 for the tag, so length=-6 gives 5 - 6 =
	// -1.
	EXPECT_NE(error.find("frame length would be -1"), std::string::npos) << error;

	// Text that UTF-8 cannot carry is refused by the encoder, not sent half.
	Relay::EventData_BufferRemove lone;
	// The event is made by hand because the step language already refuses a lone surrogate, so no
	// step could bring one as far as the encoder.
	lone.buffer_name = std::wstring(1, static_cast<wchar_t>(0xD800));
	error = step_error([&] { encode_event(lone); });
	EXPECT_NE(error.find("cannot be encoded"), std::string::npos) << error;
}

// raw sends just the bytes given, while frame puts their length in front. A plain length= replaces
// that number and a signed one is added to it: with 3 bytes, length=10 announces 10 and length=-3
// announces 0, but 1 byte with length=-2 would be -1 and is refused.
TEST(RawSteps, SendTheirBytesAsWritten) {
	struct Case {
		const char *step;
		const char *bytes;  // null: refused
	} cases[] = {
		{"raw 00 00 00 05 00 00 00 01 03", "00 00 00 05 00 00 00 01 03"},
		{"raw 0000000500000001 03", "00 00 00 05 00 00 00 01 03"},
		{"raw hex:ff \"ab\" 00", "FF 61 62 00"},
		{"frame 00000001 03", "00000005 00000001 03"},
		{"frame \"\"", "00000000"},
		{"frame 01 02 03 length=10", "0000000A 010203"},
		{"frame 01 02 03 length=-3", "00000000 010203"},
		{"raw", nullptr},
		{"raw 0", nullptr},
		{"raw xyz", nullptr},
		{"raw [00]", nullptr},
		{"frame 01 length=-2", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		Step step = parse_step(c.step);
		// Building is put off until the call inside the EXPECT macros, so that a refusal is caught
		// there. parse_step has run before, outside them, so even the refused cases must be
		// well-formed steps: "raw [00]" parses and fails only when built.
		auto build = [&] { return step.name == "raw" ? build_raw(step) : build_frame(step); };
		if (c.bytes)
			EXPECT_EQ(to_hex(build()), hex(c.bytes));
		else
			EXPECT_THROW(build(), StepError);
	}
}

// The bad tags lie one past the highest valid value: 0F after event tag 0E, 0B after item tag 0A,
// 06 after server state 05. A new event, item or state would make such a value valid, and the
// malformed kind would then have to move on.
TEST(MalformedFrames, HaveTheseBytesAndLumoRefusesEveryOne) {
	struct Case {
		const char *kind;
		const char *frame;  // event number 5
		// "fails" needs all announced bytes to be present. zero_length announces none, so it is
		// complete at once and fails for lack of an event number. huge_length announces 0x7FFFFFFF
		// with 16 bytes behind the prefix, so a reader just keeps waiting.
		const char *lumo;   // how a strict decoder takes the first frame
	} cases[] = {
		{"zero_length", "00000000", "fails"},
		{"zero_event_tag", "00000005 00000005 00", "fails"},
		{"bad_event_tag", "00000005 00000005 0F", "fails"},
		{"negative_event_tag", "00000005 00000005 FF", "fails"},
		{"zero_rendition", "0000001A 00000005 04 0000000162 000000 00 0000000000000000 00000000", "fails"},
		{"zero_item_tag", "0000001B 00000005 04 0000000162 000000 01 0000000000000000 00000001 00", "fails"},
		{"bad_item_tag", "0000001B 00000005 04 0000000162 000000 01 0000000000000000 00000001 0B", "fails"},
		{"zero_context_tag", "0000000C 00000005 05 0000000162 00 00", "fails"},
		{"bad_context_tag", "0000000C 00000005 05 0000000162 00 05", "fails"},
		{"zero_server_state", "0000000B 00000005 0C 0000000173 00", "fails"},
		{"bad_server_state", "0000000B 00000005 0C 0000000173 06", "fails"},
		{"zero_response_tag", "0000000A 00000005 02 00000001 00", "fails"},
		{"bad_response_tag", "0000000A 00000005 02 00000001 0A", "fails"},
		{"truncated_int", "0000000C 00000005 06 0000000162 0000", "fails"},
		{"truncated_string", "0000000C 00000005 08 0000000A 616263", "fails"},
		{"truncated_list", "00000020 00000005 04 0000000162 000000 01 0000000000000000 00000003 01 0000000178",
		 "fails"},
		{"invalid_utf8", "0000000B 00000005 08 00000002 C328", "fails"},
		{"utf8_surrogate", "0000000C 00000005 08 00000003 EDA080", "fails"},
		{"utf8_overlong", "0000000B 00000005 08 00000002 C0AF", "fails"},
		{"utf8_too_large", "0000000D 00000005 08 00000004 F4908080", "fails"},
		{"utf8_truncated", "0000000B 00000005 08 00000002 E282", "fails"},
		{"trailing_bytes", "00000006 00000005 03 00", "fails"},
		{"huge_count", "0000001A 00000005 04 0000000162 000000 01 0000000000000000 FFFFFFFF", "fails"},
		{"huge_string", "00000009 00000005 08 FFFFFFFF", "fails"},
		// The BufferRemove's last byte lies outside its frame; only reading past the frame would make it whole.
		{"short_length", "0000000C 00000005 08 000000046368616E 00000005 00000006 03", "fails"},
		{"huge_length", "7FFFFFFF 00000005 03 0000000000000000000000", "incomplete"},
	};
	// Gathered in table order and compared as a vector, so the table has to list the kinds in the
	// same order as malformed_kinds() and without repeats.
	std::vector<std::string> covered;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		// The 5 shows up as the second word of the frame, except in zero_length, which is nothing
		// but its prefix. In short_length a whole ping numbered 6 follows the damaged frame.
		std::vector<uint8_t> frame = malformed_frame(c.kind, 5);
		EXPECT_EQ(to_hex(frame), hex(c.frame));
		EXPECT_EQ(lumo_reads(frame), c.lumo);
		covered.push_back(c.kind);
	}
	// Every kind the relay offers has its bytes pinned down above.
	EXPECT_EQ(covered, malformed_kinds());
	// An unknown kind is a step error, not an empty frame.
	EXPECT_THROW(malformed_frame("sparkly", 1), StepError);
}

// Strings are quoted and numbers bare. A byte in the blob that is not ASCII is escaped, while
// valid UTF-8 in a text stays readable, so FF prints as \xFF but C3 A9 prints as it is. Line
// breaks and tabs are escaped in both, which keeps a command on one line.
TEST(ReceivedCommands, AreReportedAsOneLineEach) {
	struct Case {
		const char *message;  // the frame's bytes behind the length prefix
		// An undecodable message is shown from its first byte, number included, so nothing is
		// lost. With fewer than 4 bytes there is no whole number to read and the line says #?
		// instead.
		const char *line;
	} cases[] = {
		{"00000001 01 00000003 00000000 00000000", "#1 hello version=3 blob=\"\" value=0"},
		{"00000001 01 00000003 00000003 00FF41 00000007", "#1 hello version=3 blob=\"\\x00\\xFFA\" value=7"},
		{"00000002 02", "#2 active"},
		{"00000003 03 000000022363", "#3 buffer_activate buffer_name=\"#c\""},
		{"00000004 04 0000000161 0000000D 7361792022686922 0A C3A9 09 5C",
		 "#4 buffer_input buffer_name=\"a\" text=\"say \\\"hi\\\"\\n\xC3\xA9\\t\\\\\""},
		{"00000004 04 0000000161 00000000", "#4 buffer_input buffer_name=\"a\" text=\"\""},
		{"00000005 05 0000000161", "#5 buffer_toggle_unimportant buffer_name=\"a\""},
		{"00000006 06", "#6 ping"},
		{"00000007 07 00000007", "#7 ping_response event_seq=7"},
		{"00000008 08 0000000161 000000026162 00000002",
		 "#8 buffer_complete buffer_name=\"a\" text=\"ab\" position=2"},
		{"00000009 09 0000000161", "#9 buffer_log buffer_name=\"a\""},
		{"FFFFFFFF 02", "#4294967295 active"},
		{"00000000 02", "#0 active"},
		// Frames that do not decode exactly keep their bytes.
		{"00000002 02 00", "#2 undecodable 00 00 00 02 02 00"},
		{"00000002 00", "#2 undecodable 00 00 00 02 00"},
		{"00000002 0A", "#2 undecodable 00 00 00 02 0A"},
		{"00000003 03 00000005 61", "#3 undecodable 00 00 00 03 03 00 00 00 05 61"},
		{"00000003 03 00000001 FF", "#3 undecodable 00 00 00 03 03 00 00 00 01 FF"},
		{"00000002", "#2 undecodable 00 00 00 02"},
		{"000000", "#? undecodable 00 00 00"},
		{"", "#? undecodable"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.message);
		std::vector<uint8_t> message = from_hex(c.message);
		// In the last case the vector is empty and data() may be null, so decode_command has to go
		// by the size alone.
		EXPECT_EQ(decode_command(message.data(), message.size()).line(), c.line);
	}
}

// Fields left out of the expectation are not checked, and seq= is compared with the command's
// number. Values are compared by meaning, not spelling: version=03 matches 3, and the bare word hi
// matches the string "hi".
TEST(ReceivedCommands, ExpectChecksKindNumberAndFields) {
	std::vector<uint8_t> input = from_hex("00000004 04 000000022363 000000026869");        // #4 buffer_input "#c" "hi"
	std::vector<uint8_t> hello = from_hex("00000001 01 00000003 00000001 FF 00000000");  // #1 hello, blob FF
	std::vector<uint8_t> broken = from_hex("00000002 02 00");
	struct Case {
		const std::vector<uint8_t> *command;
		// The word behind expect is the command kind, so it is the first thing match_command takes
		// from the arguments. undecodable is accepted there as well, which lets a test wait for a
		// broken frame.
		const char *expect;
		const char *error;  // empty: matches
	} cases[] = {
		{&input, "expect buffer_input", ""},
		{&input, "expect buffer_input buffer_name=\"#c\" text=\"hi\"", ""},
		{&input, "expect buffer_input text=hi seq=4", ""},
		{&input, "expect buffer_input text=\"ho\"", "expected text=\"ho\", got #4 buffer_input"},
		{&input, "expect buffer_input text=\"hi \"", "expected text=\"hi \""},
		{&input, "expect buffer_input seq=5", "expected seq=5, got #4"},
		{&input, "expect active", "expected active, got #4 buffer_input buffer_name=\"#c\" text=\"hi\""},
		{&input, "expect buffer_input colour=1", "does not take colour=1"},
		{&input, "expect sparkle", "unknown command kind sparkle"},
		{&input, "expect", "needs a command kind"},
		{&hello, "expect hello version=3 blob=\"\\xFF\" value=0", ""},
		{&hello, "expect hello blob=hex:ff", "expected blob="},  // bytes are compared as bytes, written as a string
		{&hello, "expect hello version=03", ""},
		{&hello, "expect hello version=2", "expected version=2, got #1 hello version=3"},
		{&broken, "expect undecodable seq=2", ""},
		{&broken, "expect active", "expected active, got #2 undecodable 00 00 00 02 02 00"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.expect);
		// Decoded anew for each case, so no case depends on what an earlier match did.
		ReceivedCommand command = decode_command(c.command->data(), c.command->size());
		Step step = parse_step(c.expect);
		Args args(step);
		std::string error = step_error([&] { match_command(command, args); });
		// The empty error needs its own branch: searching for an empty string succeeds in any
		// text, so a failed match would otherwise pass unnoticed.
		if (!*c.error)
			EXPECT_EQ(error, "(no error)");
		else
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
	}
}

TEST(ReceivedCommands, NamesOfCommandsGoBothWays) {
	// The values 1 to 9 are the command tags as they stand on the wire. The upper bound is written
	// out, so a new command is covered only once it is raised.
	for (int n = 1; n <= 9; n++) {
		auto command = static_cast<Relay::Command>(n);
		Relay::Command back{};
		// Stops at the first name that does not parse, since back would then hold no result worth
		// comparing.
		ASSERT_TRUE(parse_command_name(command_name(command), back)) << n;
		EXPECT_EQ(back, command);
		// The response must carry the tag of the command it answers, because that tag tells the
		// receiver how to read the rest.
		EXPECT_EQ(empty_response(command)->command, command);
	}
	Relay::Command none{};
	// "undecodable" is what a broken frame is reported as, not a command, so it must not turn into
	// a tag that could be sent.
	EXPECT_FALSE(parse_command_name("undecodable", none));
	EXPECT_FALSE(parse_command_name("", none));
}
