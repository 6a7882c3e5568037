/*
 * Turns the text of a step into typed arguments. Parser walks a line once and yields a Step: a
 * name, then arguments that are words, quoted strings or nested lists, optionally with a key. Args
 * hands these out by position or by key and marks what was taken, so that finish() can refuse
 * leftovers. The as_* readers convert one Value and throw StepError, worded with the caller's name
 * for the value, when it does not fit. split_steps() and substitute_counter() work on the raw text
 * before it is parsed.
 */
#include "scenario.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "relay/xdr.h"

namespace TestRelay {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A word also ends at a quote, a bracket or `;`, so `a"b"` is read as two values although no blank
// stands between them.
bool ends_word(char c) { return is_blank(c) || c == '"' || c == '[' || c == ']' || c == ';'; }
bool is_key_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int hex_digit(char c) {
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

class Parser {
public:
	explicit Parser(const std::string &line) : s_(line) {}

	Step step() {
		Step step;
		skip_blanks();
		// `#` begins a comment only as the first non-blank character of the line; further on it is
		// ordinary text.
		if (at_end() || s_[i_] == '#')
			return step;
		while (!at_end()) {
			skip_blanks();
			if (at_end())
				break;
			if (s_[i_] == ';')
				throw StepError("';' is only allowed between the steps of a repeat");
			Arg arg;
			// Taken before the key is read, so that a caller can cut the raw line where this
			// argument begins, as start_repeat() and start_stream() do.
			arg.offset = i_;
			size_t key_end = i_;
			while (key_end < s_.size() && is_key_char(s_[key_end]))
				key_end++;
			// A key is one or more key characters directly followed by `=`. In `timeout=2s` the
			// scan stops 7 characters in, so the key is `timeout` and the value starts at the 8th
			// offset; in `hex:0A` it stops at `:` and the whole is a plain word.
			if (key_end > i_ && key_end < s_.size() && s_[key_end] == '=') {
				arg.key = s_.substr(i_, key_end - i_);
				i_ = key_end + 1;
				if (at_end() || is_blank(s_[i_]))
					throw StepError("no value after " + arg.key + "=");
			}
			arg.value = value();
			if (step.name.empty()) {
				if (!arg.key.empty() || arg.value.kind != Value::WORD)
					throw StepError("a step begins with its name");
				step.name = arg.value.text;
				continue;
			}
			step.args.push_back(std::move(arg));
		}
		return step;
	}

private:
	bool at_end() const { return i_ >= s_.size(); }
	void skip_blanks() {
		while (!at_end() && is_blank(s_[i_]))
			i_++;
	}

	Value value() {
		Value v;
		char c = s_[i_];
		if (c == '"') {
			v.kind = Value::STRING;
			v.text = string();
		} else if (c == '[') {
			v.kind = Value::LIST;
			i_++;
			for (;;) {
				skip_blanks();
				if (at_end())
					throw StepError("a list is missing its ']'");
				if (s_[i_] == ']') {
					i_++;
					break;
				}
				if (s_[i_] == ';')
					throw StepError("';' inside a list");
				// Elements have no keys: `a=1` inside a list is one word. Lists may nest, since
				// value() calls itself here.
				v.list.push_back(value());
			}
		} else if (c == ']') {
			throw StepError("']' without '['");
		} else {
			size_t start = i_;
			while (!at_end() && !ends_word(s_[i_]))
				i_++;
			v.text = s_.substr(start, i_ - start);
		}
		return v;
	}

	std::string string() {
		std::string out;
		i_++;  // the opening quote
		for (;;) {
			if (at_end())
				throw StepError("a string is missing its closing quote");
			char c = s_[i_++];
			if (c == '"')
				return out;
			if (c != '\\') {
				out += c;
				continue;
			}
			if (at_end())
				throw StepError("a string ends in a lone backslash");
			char e = s_[i_++];
			switch (e) {
			case '\\': out += '\\'; break;
			case '"': out += '"'; break;
			case 'n': out += '\n'; break;
			case 'r': out += '\r'; break;
			case 't': out += '\t'; break;
			case '0': out += '\0'; break;
			case 'x': {
				// The bounds are tested digit by digit, so an escape cut off by the end of the
				// line gives -1 and the error below.
				int high = i_ < s_.size() ? hex_digit(s_[i_]) : -1;
				int low = i_ + 1 < s_.size() ? hex_digit(s_[i_ + 1]) : -1;
				if (high < 0 || low < 0)
					throw StepError("\\x needs two hex digits");
				out += static_cast<char>(high * 16 + low);
				i_ += 2;
				break;
			}
			case 'u': {
				if (at_end() || s_[i_] != '{')
					throw StepError("\\u needs the form \\u{HHHH}");
				size_t close = s_.find('}', i_);
				if (close == std::string::npos || close == i_ + 1 || close - i_ - 1 > 6)
					throw StepError("\\u needs the form \\u{HHHH}");
				uint32_t code = 0;
				for (size_t k = i_ + 1; k < close; k++) {
					int d = hex_digit(s_[k]);
					if (d < 0)
						throw StepError("\\u needs the form \\u{HHHH}");
					code = code * 16 + static_cast<uint32_t>(d);
				}
				// Surrogates and values above 0x10FFFF are not Unicode scalar values and have no
				// valid UTF-8 form.
				if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
					throw StepError("\\u{" + s_.substr(i_ + 1, close - i_ - 1) + "} is not a character");
				append_utf8(out, code);
				i_ = close + 1;
				break;
			}
			default: throw StepError(std::string("unknown escape \\") + e);
			}
		}
	}

	const std::string &s_;
	size_t i_ = 0;
};

// Days from 1970-01-01 to a civil date (proleptic Gregorian), so that no time-zone setting is involved.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
	// January and February count as the end of the previous year, which puts the leap day last.
	// 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
	// 135080 - 719468 is 0.
	y -= m <= 2;
	const int64_t era = (y >= 0 ? y : y - 399) / 400;
	const unsigned yoe = static_cast<unsigned>(y - era * 400);
	const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

Step parse_step(const std::string &line) {
	Parser parser(line);
	return parser.step();
}

std::vector<std::string> split_steps(const std::string &line) {
	std::vector<std::string> steps;
	size_t start = 0;
	int depth = 0;
	bool quoted = false;
	for (size_t i = 0; i < line.size(); i++) {
		char c = line[i];
		if (quoted) {
			// Skips the escaped character, so that `\"` does not end the string.
			if (c == '\\')
				i++;
			else if (c == '"')
				quoted = false;
		} else if (c == '"') {
			quoted = true;
		} else if (c == '[') {
			depth++;
		} else if (c == ']') {
			depth--;
		} else if (c == ';' && depth <= 0) {
			// A stray `]` makes the depth negative and the line is still cut here; the parser then
			// reports the bracket.
			steps.push_back(line.substr(start, i - start));
			start = i + 1;
		}
	}
	// The last piece is added even when it is empty, so the result has at least one element and
	// callers may read index 0.
	steps.push_back(line.substr(start));
	return steps;
}

std::string substitute_counter(const std::string &line, uint64_t n) {
	std::string out;
	std::string number = std::to_string(n);
	size_t start = 0;
	for (;;) {
		size_t at = line.find("{n}", start);
		if (at == std::string::npos)
			return out + line.substr(start);
		out += line.substr(start, at - start) + number;
		start = at + 3;
	}
}

std::string as_text(const Value &value, const char *what) {
	if (value.kind == Value::LIST)
		throw StepError(std::string(what) + " must be a string, not a list");
	return value.text;
}

std::wstring as_wide(const Value &value, const char *what) {
	std::string bytes = as_text(value, what);
	std::wstring wide;
	if (!CorvidXDR::utf8_to_wstring(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), wide))
		throw StepError(std::string(what) + " is not valid UTF-8 (use raw or malformed for broken text)");
	return wide;
}

int64_t as_integer(const Value &value, int64_t min, int64_t max, const char *what) {
	if (value.kind != Value::WORD || value.text.empty())
		throw StepError(std::string(what) + " must be a number");
	const char *begin = value.text.c_str();
	char *end = nullptr;
	errno = 0;
	const char *digits = begin + (*begin == '-' || *begin == '+');
	// Only a 0x prefix, after an optional sign, selects base 16: `0x1F` is 31, while `010` is 10
	// and not octal 8.
	int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
	long long n = std::strtoll(begin, &end, base);
	// `*end` catches trailing text as in `12ab` and a word without digits, where strtoll stops at
	// the start. ERANGE tells an overflow from a real limit value.
	if (*end != '\0' || errno == ERANGE)
		throw StepError(std::string(what) + " must be a number, not " + value.text);
	if (n < min || n > max)
		throw StepError(std::string(what) + " must be from " + std::to_string(min) + " to " + std::to_string(max) +
		                ", not " + value.text);
	return n;
}

bool as_bool(const Value &value, const char *what) {
	// A quoted string or a list turns into empty text here, which matches none of the spellings,
	// so `"on"` in quotes is refused.
	std::string t = value.kind == Value::WORD ? value.text : std::string();
	if (t == "1" || t == "on" || t == "yes" || t == "true")
		return true;
	if (t == "0" || t == "off" || t == "no" || t == "false")
		return false;
	throw StepError(std::string(what) + " must be 0 or 1");
}

int64_t as_duration_ms(const Value &value, const char *what) {
	if (value.kind != Value::WORD || value.text.empty())
		throw StepError(std::string(what) + " must be a duration such as 500ms or 2s");
	const char *begin = value.text.c_str();
	char *end = nullptr;
	// Fractions are allowed: `1.5m` is 1.5 * 60000 = 90000 ms, and a bare `3` is 3000 ms.
	double n = std::strtod(begin, &end);
	std::string unit = end;
	double scale;
	if (unit.empty() || unit == "s")
		scale = 1000;
	else if (unit == "ms")
		scale = 1;
	else if (unit == "m")
		scale = 60000;
	else if (unit == "h")
		scale = 3600000;
	else if (unit == "d")
		scale = 86400000;
	else
		throw StepError(std::string(what) + " must be a duration such as 500ms or 2s, not " + value.text);
	// strtod also reads `inf` and `nan`, hence the isfinite test. The bound of 9e15 keeps the
	// rounded result well inside int64_t.
	if (end == begin || !std::isfinite(n) || n * scale > 9e15 || n * scale < -9e15)
		throw StepError(std::string(what) + " must be a duration such as 500ms or 2s, not " + value.text);
	return static_cast<int64_t>(std::llround(n * scale));
}

void append_hex(std::vector<uint8_t> &out, const std::string &hex, const char *what) {
	int high = -1;
	for (char c : hex) {
		if (is_blank(c) || c == ',')
			continue;
		int d = hex_digit(c);
		if (d < 0)
			throw StepError(std::string(what) + ": '" + c + "' is not a hex digit");
		// Digits pair up across blanks and commas, so `00 0a`, `000a` and `0 0 0 a` all give the
		// two bytes 00 0A.
		if (high < 0) {
			high = d;
		} else {
			out.push_back(static_cast<uint8_t>(high * 16 + d));
			high = -1;
		}
	}
	if (high >= 0)
		throw StepError(std::string(what) + ": an odd number of hex digits");
}

std::vector<uint8_t> as_bytes(const Value &value, const char *what) {
	// A quoted string is taken byte for byte: `"hex:00"` gives six bytes of text, the bare word
	// `hex:00` one zero byte.
	if (value.kind == Value::STRING)
		return std::vector<uint8_t>(value.text.begin(), value.text.end());
	if (value.kind == Value::WORD && value.text.compare(0, 4, "hex:") == 0) {
		std::vector<uint8_t> out;
		append_hex(out, value.text.substr(4), what);
		return out;
	}
	throw StepError(std::string(what) + " must be a string or hex:...");
}

uint64_t as_time_ms(const Value &value, uint64_t now_ms, const char *what) {
	const std::string t = as_text(value, what);
	if (t.compare(0, 3, "now") == 0) {
		if (t.size() == 3)
			return now_ms;
		if (t[3] != '+' && t[3] != '-')
			throw StepError(std::string(what) + " must look like now-60s");
		Value offset;
		// The kind stays at its default WORD, which as_duration_ms() insists on. For `now-60s` it
		// gets `60s`.
		offset.text = t.substr(4);
		int64_t ms = as_duration_ms(offset, what);
		return t[3] == '+' ? now_ms + static_cast<uint64_t>(ms) : now_ms - static_cast<uint64_t>(ms);
	}
	unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
	int used = 0;
	// %n gives the number of characters matched, and 10 demands the full width. `2024-5-1` also
	// scans but uses 8, so it goes on to as_integer(), which refuses it.
	if (std::sscanf(t.c_str(), "%4u-%2u-%2u%n", &y, &mo, &d, &used) == 3 && used == 10) {
		std::string rest = t.substr(10);
		if (!rest.empty() && rest.back() == 'Z')
			rest.pop_back();
		int more = 0;
		if (!rest.empty()) {
			if (std::sscanf(rest.c_str(), "T%2u:%2u%n", &h, &mi, &more) != 2 || more != 6)
				throw StepError(std::string(what) + " must look like 2024-05-01T12:30:00Z");
			if (rest.size() > 6 && (std::sscanf(rest.c_str() + 6, ":%2u%n", &s, &more) != 1 ||
			                        static_cast<size_t>(more) != rest.size() - 6))
				throw StepError(std::string(what) + " must look like 2024-05-01T12:30:00Z");
		}
		if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970)
			throw StepError(std::string(what) + ": no such date or time: " + t);
		int64_t days = days_from_civil(y, mo, d);
		// The fields are read as UTC with or without the `Z`. A bare `1970-01-02` is one day after
		// the epoch, hence 86400000.
		return static_cast<uint64_t>(((days * 24 + h) * 60 + mi) * 60 + s) * 1000;
	}
	return static_cast<uint64_t>(as_integer(value, 0, INT64_MAX, what));
}

Args::Args(const Step &step) : name_(step.name), args_(step.args), used_(step.args.size(), false) {}

bool Args::more() const { return peek() != nullptr; }

const Value *Args::peek() const {
	for (size_t i = 0; i < args_.size(); i++)
		if (!used_[i] && args_[i].key.empty())
			return &args_[i].value;
	return nullptr;
}

const Value &Args::next(const char *what) {
	for (size_t i = 0; i < args_.size(); i++) {
		if (!used_[i] && args_[i].key.empty()) {
			used_[i] = true;
			return args_[i].value;
		}
	}
	throw StepError(name_ + " needs " + what);
}

// The names in `keys` are aliases of one argument, so two different ones together count as given
// twice; the scan runs on after a match to notice that. The returned pointer leads into args_ and
// is valid only while this Args lives.
const Value *Args::take(std::initializer_list<const char *> keys) {
	const Value *found = nullptr;
	for (size_t i = 0; i < args_.size(); i++) {
		if (used_[i] || args_[i].key.empty())
			continue;
		for (const char *key : keys) {
			if (args_[i].key == key) {
				if (found)
					throw StepError(args_[i].key + "= is given twice");
				used_[i] = true;
				found = &args_[i].value;
			}
		}
	}
	return found;
}

bool Args::take_word(const char *word) {
	for (size_t i = 0; i < args_.size(); i++) {
		// A quoted string with the same text does not match, so it can still be passed as data.
		if (!used_[i] && args_[i].key.empty() && args_[i].value.kind == Value::WORD && args_[i].value.text == word) {
			used_[i] = true;
			return true;
		}
	}
	return false;
}

// To be called once the step has taken what it knows: the first argument left over becomes the
// error. Strings are quoted again, so the message shows them as they could be written in a step.
void Args::finish() const {
	for (size_t i = 0; i < args_.size(); i++) {
		if (used_[i])
			continue;
		const Arg &a = args_[i];
		std::string shown = a.value.kind == Value::STRING ? quote_bytes(a.value.text, false)
		                    : a.value.kind == Value::LIST ? std::string("[...]")
		                                                  : a.value.text;
		throw StepError(name_ + " does not take " + (a.key.empty() ? shown : a.key + "=" + shown));
	}
}

}  // namespace TestRelay
