// The step language of the test relay: one step per line, words, quoted strings and bracketed
// lists, optionally as `name=value`. Described for users in README.md.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "literal.h"

namespace TestRelay {

// Any mistake in a step; its text is what the user sees after "error ".
struct StepError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

struct Value {
	enum Kind { WORD, STRING, LIST } kind = WORD;
	std::string text;          // the word, or the string's bytes with escapes resolved
	std::vector<Value> list;   // the elements of a LIST
};

struct Arg {
	std::string key;  // empty for a positional argument
	Value value;
	size_t offset = 0;  // where the argument begins in the line
};

struct Step {
	std::string name;  // empty for a blank line or a comment
	std::vector<Arg> args;
};

// One line into a step; throws StepError on a syntax error.
Step parse_step(const std::string &line);

// Cuts a line at every `;` outside strings and lists (the steps of a repeat).
std::vector<std::string> split_steps(const std::string &line);

// Replaces every "{n}" in a step's text with `n`.
std::string substitute_counter(const std::string &line, uint64_t n);

// Value readers; each throws StepError naming `what` when the value does not fit.
std::string as_text(const Value &value, const char *what);         // a string's bytes or a word
std::wstring as_wide(const Value &value, const char *what);        // the same as UTF-16, strictly decoded
int64_t as_integer(const Value &value, int64_t min, int64_t max, const char *what);
bool as_bool(const Value &value, const char *what);                // 0/1, on/off, yes/no, true/false
int64_t as_duration_ms(const Value &value, const char *what);      // 500ms, 2s, 1.5m, 3 (seconds)
std::vector<uint8_t> as_bytes(const Value &value, const char *what);  // a string, or hex:0A0B...
void append_hex(std::vector<uint8_t> &out, const std::string &hex, const char *what);  // "00 0a", "000a"
uint64_t as_time_ms(const Value &value, uint64_t now_ms, const char *what);  // now, now-60s, ms, ISO date

// The arguments of one step, handed out by position or by key; finish() reports what was not used.
class Args {
public:
	explicit Args(const Step &step);
	const std::string &name() const { return name_; }

	bool more() const;  // an unused positional argument is left
	const Value &next(const char *what);  // the next positional argument; throws if none is left
	const Value *peek() const;            // the next positional argument, or null
	// A keyed argument under any of these names (each used at most once), or null.
	const Value *take(std::initializer_list<const char *> keys);
	// A positional bare word equal to `word`, anywhere among the unused ones.
	bool take_word(const char *word);
	void finish() const;

private:
	std::string name_;
	std::vector<Arg> args_;
	std::vector<bool> used_;
	size_t position_ = 0;
};

}  // namespace TestRelay
