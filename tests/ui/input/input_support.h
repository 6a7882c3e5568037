// What the input and navigation tests share: the main window made as start-up makes it, buffers
// set up directly in the mirror, the commands queued for the relay in a readable form, the beeps,
// and the error boxes the code under test shows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "tests/fixture/app_fixture.h"

// A command as one line of text, e.g. "activate #x", "input #x: hello", "complete #x: ab @2".
std::wstring describe(const Relay::CommandData &command);

class InputFixture : public AppFixture {
protected:
	void SetUp() override;
	void TearDown() override;

	// Back to no buffers, nothing queued or waiting, an empty field and the buffer view shown: the
	// state before each case of a table.
	void reset_mirror();

	// Appends a buffer to the mirror and an item to the buffer list, as the relay's first update does.
	Buffer &add_buffer(const std::wstring &name);
	// Several buffers, in order, with the one named `current` made current (none for an empty name).
	void add_buffers(const std::vector<std::wstring> &names, const std::wstring &current);
	Buffer &buffer(const std::wstring &name);

	// The queued commands, described, and the queue emptied.
	std::vector<std::wstring> sent();
	// The one queued command, which must be of type T; its sequence number goes to `seq`.
	template <class T> T take_one(uint32_t &seq) {
		std::vector<SentCommand> commands = sent_commands();
		T copy;
		if (commands.size() != 1) {
			ADD_FAILURE() << "expected one queued command, found " << commands.size();
			return copy;
		}
		const T *command = commands.front().as<T>();
		if (!command) {
			ADD_FAILURE() << "the queued command is of another kind";
			return copy;
		}
		seq = commands.front().seq;
		copy = *command;
		return copy;
	}

	// Answers each command with success, in order, as the relay would, so that none of them is
	// completed later with "No response". For commands sent without a callback of their own.
	void acknowledge(const std::vector<SentCommand> &commands);

	static int beeps;

private:
	BOOL(WINAPI *saved_play_sound)(LPCWSTR, HMODULE, DWORD) = nullptr;
};

// A key going down or up as the keyboard sends it (Page Up and Page Down as the extended keys they are).
INPUT keyboard_key(WORD vk, bool up);

// Real keys through the main loop: the main window in front, and ways to press keys and type text.
class KeyboardFixture : public InputFixture {
protected:
	void SetUp() override;

	void focus(HWND child);
	// Presses `vk` with the modifiers held, as the keyboard would, and lets the main loop see it.
	void press(std::vector<WORD> modifiers, WORD vk);
	void type(const std::wstring &text);
};
