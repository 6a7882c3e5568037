// The input field: submitting, history, relay-computed completion and the field's keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "relay/relay.h"

// A snapshot of the input field that tells a stale completion answer from a current one.
struct InputStamp {
	uint32_t start = 0;
	uint32_t end = 0;
	std::wstring text;

	bool operator==(const InputStamp &other) const {
		return start == other.start && end == other.end && text == other.text;
	}
	bool operator!=(const InputStamp &other) const { return !(*this == other); }
};

void input_set_contents(const std::wstring &text);
bool input_submit();
InputStamp input_stamp();
bool input_complete();
void input_complete(const InputStamp &stamp, const std::wstring &error, const Relay::ResponseData_BufferComplete *response);
// The candidates among an answer's completions: all of them, but for a first one that is only the part
// the others have in common.
std::vector<std::wstring> input_completion_candidates(const std::vector<std::wstring> &completions);
// The completion round in progress: its candidates (empty when there is none), and which of them is in
// the field (npos while it holds the part they have in common). A round starts with an answer of
// several candidates; Tab, with the field as the round left it, puts in the next one; any other key,
// a click, the focus leaving or new text ends it.
const std::vector<std::wstring> &input_completion_round();
size_t input_completion_shown();
// A command key (an accelerator, which the field never sees) ends the round too.
void input_end_completion();
bool input_up();
bool input_down();
// Whether the field keeps a key from dialog navigation: Enter, Tab (Shift+Tab moves the focus on),
// Alt+n and Alt+p.
bool input_wants(const MSG *message);
// The field's subclass procedure.
LRESULT CALLBACK input_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
