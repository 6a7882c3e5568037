// The test relay's automatic answers: completions from a word list, logs from the lines sent so far,
// and the events a live relay would send back for an input line or a toggle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/relay.h"

namespace TestRelay {

struct Completion {
	bool ok = false;
	std::string error;  // when not ok: the text of the Error event
	uint32_t start = 0;  // UTF-8 bytes
	std::vector<std::wstring> completions;
};

// Completes the word in front of `position` (UTF-8 bytes into `text`) from `words` (UTF-8), ignoring
// ASCII case: one match alone, several after their common prefix, none as an empty list.
Completion complete_word(const std::wstring &text, uint32_t position, const std::vector<std::string> &words);

struct LoggedLine {
	uint64_t when = 0;  // ms since 1970
	std::string text;   // UTF-8
};

// "YYYY-MM-DD HH:MM:SS text\n" per line (UTC), or a few made-up lines when there are none.
std::string make_log(const std::string &buffer, const std::vector<LoggedLine> &lines, uint64_t now_ms);
std::string format_utc(uint64_t ms);

// What a relay shows for input typed into a buffer: the line as said by `nick`, "/me" as an action,
// "/buffer close NAME" as the removal of that buffer.
std::unique_ptr<Relay::EventData> echo_input(const std::wstring &buffer, const std::wstring &text,
                                             const std::wstring &nick, uint64_t now_ms);

// A BufferUpdate (given as its encoded event) with `hide_unimportant` flipped; null if it is not one.
std::unique_ptr<Relay::EventData> toggled_update(const std::vector<uint8_t> &encoded_update);

}  // namespace TestRelay
