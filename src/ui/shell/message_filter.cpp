// Letting the shell's registered messages through to the main window, with the filter of the window
// where Windows has it and of the process on Vista.
#include "ui/shell/message_filter.h"

#include <initializer_list>

#include "ui/shell/system_library.h"

namespace {

// ChangeWindowMessageFilterEx's MSGFLT_ALLOW and ChangeWindowMessageFilter's MSGFLT_ADD.
constexpr DWORD FILTER_ALLOW = 1;
constexpr DWORD FILTER_ADD = 1;

}  // namespace

MessageFilterFunctions message_filter_functions = {
	system_function<BOOL(WINAPI *)(HWND, UINT, DWORD, void *)>(L"user32.dll", "ChangeWindowMessageFilterEx"),
	system_function<BOOL(WINAPI *)(UINT, DWORD)>(L"user32.dll", "ChangeWindowMessageFilter"),
};

void message_filter_allow_shell(HWND window) {
	for (const wchar_t *name : {L"TaskbarCreated", L"TaskbarButtonCreated"}) {
		const UINT message = RegisterWindowMessageW(name);
		if (!message) continue;
		if (message_filter_functions.for_window)
			message_filter_functions.for_window(window, message, FILTER_ALLOW, nullptr);
		else if (message_filter_functions.for_process)
			message_filter_functions.for_process(message, FILTER_ADD);
	}
}
