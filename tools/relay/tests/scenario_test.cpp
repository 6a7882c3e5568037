// The step language: tokenizing, escapes, the value readers and the quoting both ends use.
#include <gtest/gtest.h>

#include <cstring>

#include "relay_control.h"
#include "scenario.h"

using namespace TestRelay;

namespace {

// Keeps the kinds apart in the output: a word appears bare and a string in quotes, so 12 and "12"
// differ in an expected column. Lists are rendered by recursion, so a nested one such as [a [b c]
// "d"] shows up whole.
std::string describe(const Value &v) {
	switch (v.kind) {
	case Value::WORD: return v.text;
	case Value::STRING: return quote_bytes(v.text, true);
	case Value::LIST: {
		std::string out = "[";
		// out starts as "[" with size 1, so the separating space is added only from the second
		// element on, and an empty list comes out as [].
		for (const Value &e : v.list)
			out += (out.size() > 1 ? " " : "") + describe(e);
		return out + "]";
	}
	}
	return "?";
}

// "name | arg | key=arg ..." so that one string shows the whole parse.
std::string describe(const Step &step) {
	std::string out = step.name;
	for (const Arg &a : step.args)
		out += " | " + (a.key.empty() ? "" : a.key + "=") + describe(a.value);
	return out;
}

// "(parsed)" takes the place of the message when the line is accepted, so the caller's search for
// an error fragment fails with a readable reason.
std::string parse_error(const std::string &line) {
	try {
		parse_step(line);
	} catch (const StepError &e) {
		return e.what();
	}
	return "(parsed)";
}

}  // namespace

TEST(StepLanguage, ParsesWordsStringsListsAndKeys) {
	struct Case {
		const char *line;
		const char *parsed;
	} cases[] = {
		{"ping", "ping"},
		{"  ping  \t", "ping"},
		{"", ""},
		{"   # a comment", ""},
		{"#chan is not a step name but a comment", ""},
		{"line #chan \"hi\"", "line | #chan | \"hi\""},
		{"line \"#chan\" rendition=join when=now-60s highlight",
		 "line | \"#chan\" | rendition=join | when=now-60s | highlight"},
		{"buffer_update \"#c\" channel topic=[fg 12 \"Welcome\" reset \" to \" bold \"#c\"] modes=\"nt\"",
		 "buffer_update | \"#c\" | channel | topic=[fg 12 \"Welcome\" reset \" to \" bold \"#c\"] | modes=\"nt\""},
		{"response last buffer_complete completions=[\"a\" \"b\"] start=0",
		 "response | last | buffer_complete | completions=[\"a\" \"b\"] | start=0"},
		{"x [a [b c] \"d\"]", "x | [a [b c] \"d\"]"},
		{"x []", "x | []"},
		{"x a=b=c", "x | a=b=c"},  // only the first '=' separates the key
		{"x -1 +3 hex:00ff", "x | -1 | +3 | hex:00ff"},
		{"x \"a\"\"b\"", "x | \"a\" | \"b\""},
		{"x 12\"a\"", "x | 12 | \"a\""},
		{"x length=+3", "x | length=+3"},
		{"x \"\\\\ \\\" \\n \\r \\t \\0 \\x41 \\xff \\u{e9} \\u{1F600}\"",
		 "x | \"\\\\ \\\" \\n \\r \\t \\x00 A \\xFF \\xC3\\xA9 \\xF0\\x9F\\x98\\x80\""},
		{"x \"raw \xc3\xa9 stays\"", "x | \"raw \\xC3\\xA9 stays\""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(describe(parse_step(c.line)), c.parsed);
	}
}

// A value must follow its '=' directly: "x= 1" is refused rather than read as x=1.
TEST(StepLanguage, RejectsMalformedLines) {
	struct Case {
		const char *line;
		const char *error;
	} cases[] = {
		{"line \"open", "missing its closing quote"},
		{"line \"ends in \\", "lone backslash"},
		{"line [a b", "missing its ']'"},
		{"line a]", "']' without '['"},
		{"\"quoted\" first", "begins with its name"},
		{"key=value first", "begins with its name"},
		{"line \"\\q\"", "unknown escape \\q"},
		{"line \"\\x4\"", "two hex digits"},
		{"line \"\\u{D800}\"", "is not a character"},
		{"line \"\\u{110000}\"", "is not a character"},
		{"line \"\\u{}\"", "\\u{HHHH}"},
		{"line \"\\u00e9\"", "\\u{HHHH}"},
		{"line a; line b", "only allowed between the steps of a repeat"},
		{"line [a ; b]", "';' inside a list"},
		{"line x=", "no value after x="},
		{"line x= 1", "no value after x="},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		// Only a fragment is compared, so the wording around it can change without breaking the
		// table.
		EXPECT_NE(parse_error(c.line).find(c.error), std::string::npos) << parse_error(c.line);
	}
}

TEST(StepLanguage, SplitsRepeatedStepsOnlyOutsideStringsAndLists) {
	// The escaped quote does not end the string, so the ';' behind it is no split point either.
	// The pieces keep the blanks around them, which parse_step skips later.
	std::vector<std::string> steps = split_steps("line a \"x;y\\\";z\" items=[\";\"] ; ping;raw 00");
	ASSERT_EQ(steps.size(), 3u);
	EXPECT_EQ(steps[0], "line a \"x;y\\\";z\" items=[\";\"] ");
	EXPECT_EQ(steps[1], " ping");
	EXPECT_EQ(steps[2], "raw 00");
	// The counter is put in by plain text replacement, inside quotes too: with 42, {n}{n} becomes
	// 4242. Other names in braces stay as they are.
	EXPECT_EQ(substitute_counter("line a \"n={n}\" {n}{n} {m}", 42), "line a \"n=42\" 4242 {m}");
}

TEST(StepLanguage, ReadsDurationsTimesNumbersAndBytes) {
	// Leaves kind at its default, which has to be WORD: the number readers below take these values
	// but refuse the same digits as a STRING.
	auto word = [](const std::string &text) {
		Value v;
		v.text = text;
		return v;
	};
	struct Duration {
		const char *text;
		int64_t ms;  // -1: refused
	} durations[] = {
		{"500ms", 500}, {"2s", 2000}, {"1.5s", 1500}, {"3", 3000}, {"0", 0}, {"2m", 120000},
		{"1h", 3600000}, {"1d", 86400000}, {"0.25", 250}, {"abc", -1}, {"5x", -1}, {"", -1}, {"s", -1},
	};
	// A number without a unit counts as seconds, so "3" is 3000 ms and "0.25" is 250 ms.
	for (const Duration &d : durations) {
		SCOPED_TRACE(d.text);
		if (d.ms < 0)
			EXPECT_THROW(as_duration_ms(word(d.text), "t"), StepError);
		else
			EXPECT_EQ(as_duration_ms(word(d.text), "t"), d.ms);
	}

	// The current time is passed in, so relative times have fixed results: now-1.5h is now minus
	// 5400000 ms.
	const uint64_t now = 1000000000000ull;
	struct Time {
		const char *text;
		uint64_t ms;  // 0: refused
	} times[] = {
		{"now", now},
		{"now-60s", now - 60000},
		{"now+2m", now + 120000},
		{"now-1.5h", now - 5400000},
		{"1000", 1000},
		{"1970-01-01T00:00:01Z", 1000},
		{"2024-05-01T12:30:00Z", 1714566600000ull},
		{"2024-05-01T12:30:00", 1714566600000ull},
		{"2024-05-01T12:30", 1714566600000ull},
		{"2024-05-01", 1714521600000ull},
		{"2000-02-29T23:59:59Z", 951868799000ull},
		{"2024-13-01", 0},
		{"2024-05-01T25:00", 0},
		{"2024-05-01T12", 0},
		{"2024-05-01T12:30:00+01", 0},
		{"yesterday", 0},
		{"now*3", 0},
		{"-5", 0},
	};
	// Unlike in a duration, a bare number here is milliseconds: "1000" stays 1000. Dates are read
	// as UTC with or without the Z, and a missing time means midnight, 45000000 ms before 12:30.
	for (const Time &t : times) {
		SCOPED_TRACE(t.text);
		if (t.ms == 0)
			EXPECT_THROW(as_time_ms(word(t.text), now, "when"), StepError);
		else
			EXPECT_EQ(as_time_ms(word(t.text), now, "when"), t.ms);
	}

	// Both bounds are inclusive: -1 is accepted at a minimum of -1, while 256 is refused above a
	// maximum of 255.
	EXPECT_EQ(as_integer(word("-1"), -1, 255, "c"), -1);
	EXPECT_EQ(as_integer(word("0x10"), 0, 255, "c"), 16);
	EXPECT_EQ(as_integer(word("010"), 0, 255, "c"), 10);  // decimal, not octal
	EXPECT_THROW(as_integer(word("256"), -1, 255, "c"), StepError);
	EXPECT_THROW(as_integer(word("12a"), 0, 255, "c"), StepError);
	// Too large for 64 bits, so the conversion itself has to notice the overflow; a range check on
	// a wrapped or clamped result could let it through.
	EXPECT_THROW(as_integer(word("99999999999999999999"), 0, INT64_MAX, "c"), StepError);
	Value string;
	string.kind = Value::STRING;
	string.text = "12";
	EXPECT_THROW(as_integer(string, 0, 255, "c"), StepError);

	EXPECT_EQ(as_bytes(word("hex:00 ff,10"), "b"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
	// A quoted string gives its characters, here 0x31 0x32, and not the byte 0x12. Hex has to be
	// marked with hex: when it is read this way.
	EXPECT_EQ(as_bytes(string, "b"), (std::vector<uint8_t>{'1', '2'}));
	EXPECT_THROW(as_bytes(word("hex:0"), "b"), StepError);
	EXPECT_THROW(as_bytes(word("hex:zz"), "b"), StepError);
	EXPECT_THROW(as_bytes(word("00"), "b"), StepError);

	EXPECT_TRUE(as_bool(word("1"), "f"));
	EXPECT_FALSE(as_bool(word("off"), "f"));
	EXPECT_THROW(as_bool(word("2"), "f"), StepError);

	Value bad_utf8;
	bad_utf8.kind = Value::STRING;
	bad_utf8.text = "\xC0\xAF";
	EXPECT_THROW(as_wide(bad_utf8, "s"), StepError);
	Value with_nul;
	with_nul.kind = Value::STRING;
	// The length is given because construction from a plain literal would stop at the NUL and
	// leave just "a".
	with_nul.text = std::string("a\0b", 3);
	EXPECT_EQ(as_wide(with_nul, "s"), std::wstring(L"a\0b", 3));
}

// The order of calls matters, because each successful one uses up an argument. finish only checks:
// after it has thrown, "t" is still there for the following next.
TEST(StepLanguage, ArgsHandOutEachArgumentOnceAndReportTheRest) {
	Step step = parse_step("line \"b\" highlight x=1 \"t\"");
	Args args(step);
	EXPECT_EQ(args.next("a buffer").text, "b");
	EXPECT_TRUE(args.take_word("highlight"));
	EXPECT_FALSE(args.take_word("highlight"));
	ASSERT_NE(args.take({"y", "x"}), nullptr);
	EXPECT_EQ(args.take({"x"}), nullptr);
	EXPECT_THROW(args.finish(), StepError);  // "t" is left
	EXPECT_EQ(args.next("text").text, "t");
	EXPECT_NO_THROW(args.finish());
	EXPECT_THROW(args.next("more"), StepError);

	Step twice = parse_step("x hide=1 hide_unimportant=0");
	Args twice_args(twice);
	// Both names mean the same argument, so giving the two together is an error rather than one
	// silently winning.
	EXPECT_THROW(twice_args.take({"hide", "hide_unimportant"}), StepError);
}

// What a test quotes with RelayControl::quote, or the relay with quote_bytes, must parse back unchanged.
TEST(StepLanguage, QuotedStringsParseBackToTheSameBytes) {
	const std::string samples[] = {
		"",
		"plain",
		"with \"quotes\" and \\ backslashes",
		"line\nbreak\ttab\rreturn",
		std::string("nul\0inside", 10),
		"\x01\x1f\x7f",
		"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
		"\xC0\xAF broken UTF-8 stays as bytes",
		"# not a comment; [not a list]",
	};
	for (const std::string &s : samples) {
		SCOPED_TRACE(quote_bytes(s, true));
		// The three forms may look different, for instance in whether bytes above 0x7F are
		// escaped, but the parser must bring each back to the same bytes.
		for (const std::string &quoted : {RelayControl::quote(s), quote_bytes(s, false), quote_bytes(s, true)}) {
			Step step = parse_step("x " + quoted);
			// Stops here on a wrong count, since args[0] is read next.
			ASSERT_EQ(step.args.size(), 1u) << quoted;
			EXPECT_EQ(step.args[0].value.kind, Value::STRING);
			EXPECT_EQ(step.args[0].value.text, s) << quoted;
			EXPECT_EQ(quoted.find('\n'), std::string::npos);
			EXPECT_EQ(quoted.find('\t'), std::string::npos);  // tabs separate the lines of `commands`
		}
	}
}

TEST(StepLanguage, QuotedUtf16ParsesBackAsUtf8) {
	struct Case {
		// One UTF-16 unit per element, also where wchar_t is 32 bits wide. 0xD83D 0xDE00 is a
		// surrogate pair for U+1F600.
		std::vector<uint32_t> units;
		const char *utf8;  // null: the relay must refuse it
	} cases[] = {
		{{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
		{{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
		{{'"', '\\', '\n'}, "\"\\\n"},
		{{0x20AC, 0}, "\xE2\x82\xAC\0"},
		{{'a', 0xD800}, nullptr},
		{{0xDE00, 'a'}, nullptr},
	};
	for (const Case &c : cases) {
		std::wstring text;
		for (uint32_t u : c.units)
			text.push_back(static_cast<wchar_t>(u));
		std::string quoted = RelayControl::quote(text);
		SCOPED_TRACE(quoted);
		// Quoting a lone surrogate does not fail by itself; the refusal comes when the step is
		// parsed.
		if (!c.utf8) {
			EXPECT_THROW(parse_step("x " + quoted), StepError);
			continue;
		}
		// strlen stops at the NUL that the {0x20AC, 0} case ends with, so one byte is added there:
		// 3 + 1 = 4 bytes.
		std::string expected(c.utf8, c.units.back() == 0 ? std::strlen(c.utf8) + 1 : std::strlen(c.utf8));
		Step step = parse_step("x " + quoted);
		ASSERT_EQ(step.args.size(), 1u);
		EXPECT_EQ(step.args[0].value.text, expected);
	}
}
