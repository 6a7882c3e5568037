// The buffer commands (activate, input, toggle unimportant, complete, log) and their answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relay/unions.h"

namespace Relay {

// Like its siblings it inherits its base virtually, so a CommandData pointer cannot be turned into
// this type with static_cast; the language allows only dynamic_cast there.
struct CommandData_BufferActivate : virtual CommandData {
	std::wstring buffer_name;

	// The constructor sets the tag and deserialize never touches it, so an object from
	// readCommandData and one built by hand serialize alike. Assigning command afterwards would
	// send these fields under another member's tag.
	CommandData_BufferActivate() { command = Command::BUFFER_ACTIVATE; }
	~CommandData_BufferActivate() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct CommandData_BufferInput : virtual CommandData {
	std::wstring buffer_name;
	std::wstring text;  // exactly as typed, commands starting with "/" included

	CommandData_BufferInput() { command = Command::BUFFER_INPUT; }
	~CommandData_BufferInput() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Names the buffer but no wanted state, so a sender cannot ask for one particular setting.
struct CommandData_BufferToggleUnimportant : virtual CommandData {
	std::wstring buffer_name;

	CommandData_BufferToggleUnimportant() { command = Command::BUFFER_TOGGLE_UNIMPORTANT; }
	~CommandData_BufferToggleUnimportant() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct CommandData_BufferComplete : virtual CommandData {
	std::wstring buffer_name;
	std::wstring text;  // the whole input field
	// Must be converted from the cursor's index in the wide string. For the text "hé wo" with the
	// cursor at the end the index is 5, but position is 6, because é takes two bytes.
	uint32_t position = 0;  // UTF-8 bytes of `text` in front of the cursor

	CommandData_BufferComplete() { command = Command::BUFFER_COMPLETE; }
	~CommandData_BufferComplete() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct CommandData_BufferLog : virtual CommandData {
	std::wstring buffer_name;

	CommandData_BufferLog() { command = Command::BUFFER_LOG; }
	~CommandData_BufferLog() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// An answer without fields still needs a type of its own: readResponseData has to return an object
// for the tag, since null stands for a failed read.
struct ResponseData_BufferActivate : virtual ResponseData {
	ResponseData_BufferActivate() { command = Command::BUFFER_ACTIVATE; }
	~ResponseData_BufferActivate() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_BufferInput : virtual ResponseData {
	ResponseData_BufferInput() { command = Command::BUFFER_INPUT; }
	~ResponseData_BufferInput() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_BufferToggleUnimportant : virtual ResponseData {
	ResponseData_BufferToggleUnimportant() { command = Command::BUFFER_TOGGLE_UNIMPORTANT; }
	~ResponseData_BufferToggleUnimportant() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_BufferComplete : virtual ResponseData {
	// For the request text "hé wo" with the cursor at the end, the word "wo" gives 4: one byte for
	// h, two for é, one for the space. In the wide string that is index 3, so convert before
	// cutting.
	uint32_t start = 0;  // UTF-8 bytes of the request's text before the word
	// Can be empty, so check before taking the first entry.
	std::vector<std::wstring> completions;  // the first replaces start..cursor; one alone is unique

	ResponseData_BufferComplete() { command = Command::BUFFER_COMPLETE; }
	~ResponseData_BufferComplete() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// When received, its size is bounded by relay_frame_limit, since the log and the rest of its
// message have to fit in one frame.
struct ResponseData_BufferLog : virtual ResponseData {
	std::vector<uint8_t> log;  // UTF-8 with LF line ends, kept as received

	ResponseData_BufferLog() { command = Command::BUFFER_LOG; }
	~ResponseData_BufferLog() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};
}  // namespace Relay
