// The error box, held back while a batch of events is processed.
#include "ui/shell/globals.h"
#include "ui/shell/error_box.h"

#include <string>
#include <utility>
#include <vector>

#include "ui/shell/reports.h"

namespace {
std::vector<std::wstring> waiting_errors;
}

void show_error_message(const wchar_t *text) {
	if (reports_in_batch()) {
		waiting_errors.push_back(text);
		return;
	}
	// No caption of our own: the system's default one.
	MessageBoxW(g.main_window, text, nullptr, MB_ICONERROR);
}

void show_waiting_errors() {
	std::vector<std::wstring> errors;
	errors.swap(waiting_errors);
	for (std::wstring &error : relay_take_failed_answers())
		errors.push_back(std::move(error));
	for (const std::wstring &error : errors)
		show_error_message(error.c_str());
}
