// lumo-probe: drives Lumo from a script. Each argument is one step, run in order; every step prints
// one line, and the first failing step ends the probe with exit code 1.
//
//   start EXE [ARGUMENTS]   start a program (EXE is a Windows path) and follow it
//   window [TITLE]          wait for its main window "Lumo" (or of that title); it becomes the target
//   dialog TITLE            wait for its dialog of that title; it becomes the target
//   text [ID]               print the target's text, or that of its child control ID
//   set ID TEXT             put TEXT into the target's child control ID
//   press ID                press the target's button ID (1 OK, 2 Cancel)
//   box                     wait for a message box, print its text; it becomes the target
//   dismiss                 press OK on the target message box
//   close                   close the target window
//   exit                    wait for the program to end and print its exit code
//   minimize / restore      minimize or restore the target window as its frame buttons do
//   key KEYS                bring the target to the front and press KEYS there as a user would (real
//                           input): modifiers first, joined by "+", as in "alt+h", "alt+shift+h", "ctrl+end"
//   sleep MS                wait
//   watch MS                for MS milliseconds, send the target WM_NULL every 10 ms and print the longest
//                           it took to answer one, in milliseconds: how long the window left its user waiting
// Waits last up to LUMO_PROBE_TIMEOUT milliseconds (default 15000).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/probe/probe.h"

namespace {

std::wstring word(std::wstring &rest) {
	size_t space = rest.find(L' ');
	std::wstring first = rest.substr(0, space);
	rest = space == std::wstring::npos ? std::wstring() : rest.substr(space + 1);
	return first;
}

void say(const std::string &line) {
	std::fputs((line + "\n").c_str(), stdout);
	std::fflush(stdout);
}

bool fail(const std::wstring &step, const char *why) {
	say("failed: " + probe::utf8(step) + ": " + why);
	return false;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
	DWORD timeout = 15000;
	if (const char *value = std::getenv("LUMO_PROBE_TIMEOUT"))
		timeout = DWORD(std::strtoul(value, nullptr, 10));

	probe::Process process;
	HWND target = nullptr;
	for (int i = 1; i < argc; i++) {
		const std::wstring step = argv[i];
		std::wstring rest = step;
		const std::wstring verb = word(rest);
		bool ok = true;
		if (verb == L"start") {
			std::wstring exe = word(rest);
			ok = process.start(exe, rest) || fail(step, "cannot start");
			if (ok)
				say("started " + std::to_string(process.id()));
		} else if (verb == L"window") {
			target = probe::find_window(process.id(), L"Lumo", rest.empty() ? L"Lumo" : rest.c_str(), timeout);
			ok = target || fail(step, "no such window");
			if (ok)
				say("window " + probe::utf8(probe::text_of(target)));
		} else if (verb == L"dialog") {
			target = probe::find_window(process.id(), L"#32770", rest.c_str(), timeout);
			ok = target || fail(step, "no such dialog");
			if (ok)
				say("dialog " + probe::utf8(rest));
		} else if (verb == L"text") {
			HWND hwnd = rest.empty() ? target : probe::child(target, _wtoi(rest.c_str()));
			ok = hwnd || fail(step, "no such control");
			if (ok)
				say("text " + probe::utf8(probe::text_of(hwnd)));
		} else if (verb == L"set") {
			HWND hwnd = probe::child(target, _wtoi(word(rest).c_str()));
			ok = (hwnd && probe::set_text(hwnd, rest)) || fail(step, "cannot set the text");
			if (ok)
				say("set");
		} else if (verb == L"press") {
			ok = probe::press(target, _wtoi(rest.c_str())) || fail(step, "no such button");
			if (ok)
				say("pressed");
		} else if (verb == L"box") {
			target = probe::find_message_box(process.id(), timeout);
			ok = target || fail(step, "no message box");
			if (ok)
				say("box " + probe::utf8(probe::message_box_text(target)));
		} else if (verb == L"dismiss") {
			ok = probe::press(target, IDOK) || fail(step, "no OK button");
			if (ok)
				say("dismissed");
		} else if (verb == L"close") {
			ok = probe::close(target) || fail(step, "no window");
			if (ok)
				say("closed");
		} else if (verb == L"exit") {
			DWORD code = 0;
			ok = process.wait_exit(timeout, code) || fail(step, "still running");
			if (ok)
				say("exit " + std::to_string(code));
		} else if (verb == L"minimize" || verb == L"restore") {
			ok = probe::system_command(target, verb == L"minimize" ? SC_MINIMIZE : SC_RESTORE) ||
				fail(step, "no window");
			if (ok)
				say(verb == L"minimize" ? "minimized" : "restored");
		} else if (verb == L"key") {
			ok = (target && probe::bring_to_front(target)) || fail(step, "the window does not come to the front");
			ok = ok && (probe::press_named_keys(rest) || fail(step, "no such key"));
			if (ok)
				say("pressed " + probe::utf8(rest));
		} else if (verb == L"watch") {
			ok = target || fail(step, "no window");
			const DWORD lasting = DWORD(_wtoi(rest.c_str()));
			LARGE_INTEGER frequency, from, to;
			QueryPerformanceFrequency(&frequency);
			double longest = 0;
			for (const DWORD started = GetTickCount(); ok && GetTickCount() - started < lasting;) {
				DWORD_PTR result = 0;
				QueryPerformanceCounter(&from);
				// A hung window still counts: the wait ends at 10 s, and that is what is printed.
				SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
				QueryPerformanceCounter(&to);
				const double waited = double(to.QuadPart - from.QuadPart) * 1000 / double(frequency.QuadPart);
				if (waited > longest) longest = waited;
				Sleep(10);
			}
			if (ok)
				say("longest unanswered " + std::to_string(int(longest + 0.5)) + " ms");
		} else if (verb == L"sleep") {
			Sleep(DWORD(_wtoi(rest.c_str())));
			say("slept");
		} else {
			ok = fail(step, "unknown step");
		}
		if (!ok)
			return 1;
	}
	return 0;
}
