/*
 * Works out what a relay answers to a client: completions for a word, the text of a log, the event
 * that a typed line leads to, and a buffer update with one flag turned over. The functions keep
 * nothing between calls and take the current time as an argument, so equal input gives equal
 * output. Completion works on UTF-8 bytes and turns its results into wide strings at the end.
 */
#include "answers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "wire.h"

namespace TestRelay {

using namespace Relay;

namespace {

// Compares byte by byte without regard to case. An empty prefix fits every word. The casts matter
// because tolower is undefined for negative values, which bytes above 127 can be as plain char.
bool starts_with_folded(const std::string &word, const std::string &prefix) {
	if (word.size() < prefix.size())
		return false;
	for (size_t i = 0; i < prefix.size(); i++)
		if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
			return false;
	return true;
}

std::wstring wide(const std::string &utf8_text) {
	std::wstring out;
	CorvidXDR::utf8_to_wstring(reinterpret_cast<const uint8_t *>(utf8_text.data()), utf8_text.size(), out);
	return out;
}

// Cuts `text` back to a whole number of UTF-8 characters.
std::string whole_characters(std::string text) {
	size_t end = text.size();
	size_t lead = end;
	// Steps back over continuation bytes (10xxxxxx) to stop just behind the last lead byte. For
	// "a" E2 82 it stops at 2; E2 needs three bytes but only two are there, so the text is cut to
	// "a".
	while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
		lead--;
	if (lead > 0) {
		unsigned char c = static_cast<unsigned char>(text[lead - 1]);
		size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
		if (end - (lead - 1) < need)
			text.resize(lead - 1);
	}
	return text;
}

}  // namespace

Completion complete_word(const std::wstring &text, uint32_t position, const std::vector<std::string> &words) {
	Completion result;
	std::string bytes = utf8(text);
	// The position counts UTF-8 bytes, not wide characters. The end of the text itself is allowed.
	if (position > bytes.size()) {
		result.error = "Invalid cursor position.";
		return result;
	}
	size_t start = 0;
	// Looks back from the cursor for a space; without one the word starts at 0. For "/msg al" at
	// position 7 the start is 5 and the prefix "al".
	for (size_t i = position; i > 0; i--) {
		if (bytes[i - 1] == ' ') {
			start = i;
			break;
		}
	}
	std::string prefix = bytes.substr(start, position - start);
	std::vector<std::string> matches;
	for (const std::string &word : words)
		if (!word.empty() && starts_with_folded(word, prefix) &&
		    std::find(matches.begin(), matches.end(), word) == matches.end())
			matches.push_back(word);
	// Sorting by bytes puts capitals before small letters, which also decides whose spelling the
	// common prefix takes.
	std::sort(matches.begin(), matches.end());
	// Finding no match is still a success, with an empty list.
	result.ok = true;
	result.start = static_cast<uint32_t>(start);
	// With several matches the shared prefix goes first: "alina" and "Alice" give "Ali", "Alice",
	// "alina". A single match stands alone, without a prefix entry.
	if (matches.size() > 1) {
		std::string common = matches[0];
		for (const std::string &m : matches) {
			size_t n = 0;
			while (n < common.size() && n < m.size() &&
			       std::tolower(static_cast<unsigned char>(common[n])) == std::tolower(static_cast<unsigned char>(m[n])))
				n++;
			common.resize(n);
		}
		// The common prefix keeps the spelling of the first match and never ends inside a character.
		result.completions.push_back(wide(whole_characters(common)));
	}
	for (const std::string &m : matches)
		result.completions.push_back(wide(m));
	return result;
}

std::string format_utc(uint64_t ms) {
	int64_t seconds = static_cast<int64_t>(ms / 1000);
	int64_t days = seconds / 86400;
	int64_t rest = seconds % 86400;
	// Civil date from days since 1970-01-01 (proleptic Gregorian).
	int64_t z = days + 719468;
	int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	int64_t doe = z - era * 146097;
	int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	int64_t y = yoe + era * 400;
	int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	int64_t mp = (5 * doy + 2) / 153;
	int64_t d = doy - (153 * mp + 2) / 5 + 1;
	int64_t m = mp < 10 ? mp + 3 : mp - 9;
	// January and February belong to the year that began the March before, so they move on by one:
	// 1969 becomes 1970 in the example above.
	y += m <= 2;
	char out[128];
	std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
	              static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
	              static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
	return out;
}

std::string make_log(const std::string &buffer, const std::vector<LoggedLine> &lines, uint64_t now_ms) {
	std::string log;
	if (lines.empty()) {
		// An empty log gets three lines dated three, two and one minutes before now, oldest first,
		// with the buffer's name on the first.
		const char *made_up[] = {"Log of ", "Nothing was said here yet.", "The log ends here."};
		for (int i = 0; i < 3; i++)
			log += format_utc(now_ms - static_cast<uint64_t>(3 - i) * 60000) + " " + made_up[i] +
			       (i == 0 ? buffer : std::string()) + "\n";
		return log;
	}
	for (const LoggedLine &line : lines)
		log += format_utc(line.when) + " " + line.text + "\n";
	return log;
}

std::unique_ptr<EventData> echo_input(const std::wstring &buffer, const std::wstring &text, const std::wstring &nick,
                                      uint64_t now_ms) {
	const std::wstring close = L"/buffer close ";
	// The command needs a name after it; with nothing behind the last space the text is echoed
	// like any other line.
	if (text.compare(0, close.size(), close) == 0 && text.size() > close.size()) {
		auto remove = std::make_unique<EventData_BufferRemove>();
		remove->buffer_name = text.substr(close.size());
		return remove;
	}
	auto line = std::make_unique<EventData_BufferLine>();
	line->buffer_name = buffer;
	line->when = now_ms;
	line->rendition = Rendition::BARE;
	auto add_text = [&](const std::wstring &t) {
		auto item = std::make_unique<ItemData_Text>();
		item->text = t;
		line->items.push_back(std::move(item));
	};
	const std::wstring me = L"/me ";
	// The space is part of the match, so a bare "/me" is shown as ordinary text. "/me waves" from
	// ann becomes a flip, "ann", a flip and " waves".
	if (text.compare(0, me.size(), me) == 0) {
		line->rendition = Rendition::ACTION;
		line->items.push_back(std::make_unique<ItemData_FlipBold>());
		add_text(nick);
		line->items.push_back(std::make_unique<ItemData_FlipBold>());
		add_text(L" " + text.substr(me.size()));
		return line;
	}
	// The flips come in a pair around the nick, which leaves the brackets and the message outside
	// the bold part.
	add_text(L"<");
	line->items.push_back(std::make_unique<ItemData_FlipBold>());
	add_text(nick);
	line->items.push_back(std::make_unique<ItemData_FlipBold>());
	add_text(L"> " + text);
	return line;
}

std::unique_ptr<EventData> toggled_update(const std::vector<uint8_t> &encoded_update) {
	std::unique_ptr<EventData> event = decode_event(encoded_update);
	// The cast also gives null for a null event, so one test covers both a failed decode and an
	// event of another kind.
	auto *update = dynamic_cast<EventData_BufferUpdate *>(event.get());
	if (!update)
		return nullptr;
	// update points into the object that event owns, so the change is in what gets returned. The
	// other members stay as decoded.
	update->hide_unimportant = !update->hide_unimportant;
	return event;
}

}  // namespace TestRelay
