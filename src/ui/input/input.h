// The input field: submitting, history, relay-computed completion and the field's keys.
#pragma once

#include <cstdint>
#include <string>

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
bool input_up();
bool input_down();
// Whether the field keeps a key from dialog navigation: Enter, Tab (Shift+Tab moves the focus on),
// Alt+n and Alt+p.
bool input_wants(const MSG *message);
// The field's subclass procedure.
LRESULT CALLBACK input_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
