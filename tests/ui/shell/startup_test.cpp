// What start-up and the main window owe Windows where Wine cannot show the difference, seen through the
// calls replaced: COM entered for the one thread before anything calls the shell, and the shell's
// registered messages let through for an elevated program; and what Wine does show: new system colours
// passed on to the children.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixture/app_fixture.h"
#include "ui/alerts/taskbar_badge.h"
#include "ui/shell/com_apartment.h"
#include "ui/shell/message_filter.h"

namespace {

// COM: one CoInitializeEx in the form Microsoft asks for before ShellExecuteW, balanced by one
// CoUninitialize whenever it succeeded (S_FALSE too), none when it failed.
struct ComCalls {
	HRESULT answer = S_OK;
	std::vector<std::wstring> calls;
} com;

HRESULT WINAPI recorded_initialize(LPVOID reserved, DWORD model) {
	EXPECT_EQ(reserved, nullptr);
	com.calls.push_back(L"initialize " + std::to_wstring(model));
	return com.answer;
}
void WINAPI recorded_uninitialize() { com.calls.push_back(L"uninitialize"); }

TEST(ComApartment, IsEnteredOnceApartmentThreadedWithoutOle1DdeAndLeftWhenEntered) {
	const std::wstring initialize =
		L"initialize " + std::to_wstring(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
	const struct {
		const char *name;
		HRESULT answer;
		std::vector<std::wstring> calls;
	} cases[] = {
		{"entered", S_OK, {initialize, L"uninitialize"}},
		{"known already in that model", S_FALSE, {initialize, L"uninitialize"}},
		{"known already in another model", RPC_E_CHANGED_MODE, {initialize}},
	};
	auto saved_initialize = com_initialize;
	auto saved_uninitialize = com_uninitialize;
	com_initialize = recorded_initialize;
	com_uninitialize = recorded_uninitialize;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		com = ComCalls{c.answer, {}};
		{
			ComApartment apartment;
			EXPECT_EQ(com.calls.size(), 1u) << "entered as it is made";
		}
		EXPECT_EQ(com.calls, c.calls);
	}
	com_initialize = saved_initialize;
	com_uninitialize = saved_uninitialize;
}

// The badge's taskbar interface uses the apartment that start-up entered and enters none of its own: on
// a thread that COM does not know, the thread stays unknown to it.
TEST(ComApartment, TheTaskbarBadgeLeavesItToStartUp) {
	HRESULT afterwards = E_FAIL;
	std::thread thread([&] {
		taskbar_set_overlay_icon(nullptr, nullptr, nullptr);
		afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
		if (SUCCEEDED(afterwards)) CoUninitialize();
	});
	thread.join();
	EXPECT_EQ(afterwards, S_OK) << "the badge entered COM on the thread (S_FALSE)";
}

// The shell's messages through UIPI: ChangeWindowMessageFilterEx for the main window (Windows 7 on),
// else ChangeWindowMessageFilter for the process (Vista), else nothing.
struct FilterCall {
	HWND window;
	UINT message;
	DWORD action;
	bool status;  // a CHANGEFILTERSTRUCT given
	bool operator==(const FilterCall &other) const {
		return window == other.window && message == other.message && action == other.action &&
			status == other.status;
	}
};
std::vector<FilterCall> filter_calls;

BOOL WINAPI recorded_for_window(HWND window, UINT message, DWORD action, void *status) {
	filter_calls.push_back({window, message, action, status != nullptr});
	return TRUE;
}
BOOL WINAPI recorded_for_process(UINT message, DWORD flag) {
	filter_calls.push_back({nullptr, message, flag, false});
	return TRUE;
}

enum class Filters { window_and_process, process_only, none };

class MessageFilter : public AppFixture, public ::testing::WithParamInterface<Filters> {
protected:
	void SetUp() override {
		saved_ = message_filter_functions;
		filter_calls.clear();
		const Filters filters = GetParam();
		message_filter_functions.for_window = filters == Filters::window_and_process ? recorded_for_window : nullptr;
		message_filter_functions.for_process = filters == Filters::none ? nullptr : recorded_for_process;
		AppFixture::SetUp();
	}
	void TearDown() override {
		AppFixture::TearDown();
		message_filter_functions = saved_;
	}

private:
	MessageFilterFunctions saved_ = {};
};

TEST_P(MessageFilter, LetsTheShellsMessagesThroughToTheMainWindow) {
	const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
	const UINT button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");
	ASSERT_NE(g.main_window, nullptr);
	std::vector<FilterCall> expected;
	switch (GetParam()) {
	case Filters::window_and_process:
		// MSGFLT_ALLOW, no CHANGEFILTERSTRUCT asked for.
		expected = {{g.main_window, taskbar_created, 1, false}, {g.main_window, button_created, 1, false}};
		break;
	case Filters::process_only:
		// MSGFLT_ADD.
		expected = {{nullptr, taskbar_created, 1, false}, {nullptr, button_created, 1, false}};
		break;
	case Filters::none: break;
	}
	EXPECT_EQ(filter_calls, expected);
}

const char *const FILTERS_NAMES[] = {"Seven", "Vista", "Neither"};
void PrintTo(Filters filters, std::ostream *out) { *out << FILTERS_NAMES[int(filters)]; }
std::string filters_name(const ::testing::TestParamInfo<Filters> &info) { return FILTERS_NAMES[int(info.param)]; }

INSTANTIATE_TEST_SUITE_P(Windows, MessageFilter,
	::testing::Values(Filters::window_and_process, Filters::process_only, Filters::none), filters_name);

// New system colours: Microsoft asks a top-level window to pass WM_SYSCOLORCHANGE on to its common
// controls, which hear of it no other way.
std::map<HWND, int> colour_changes;

LRESULT CALLBACK count_colour_changes(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
	if (msg == WM_SYSCOLORCHANGE) colour_changes[hwnd]++;
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}

using SystemColours = AppFixture;

TEST_F(SystemColours, AChangeIsPassedOnToEveryChild) {
	std::vector<HWND> children;
	for (HWND child = GetWindow(g.main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
		children.push_back(child);
		ASSERT_TRUE(SetWindowSubclass(child, count_colour_changes, 1, 0));
	}
	ASSERT_GE(children.size(), 10u) << "the seven, the find bar's two and the history bar";
	colour_changes.clear();
	SendMessageW(g.main_window, WM_SYSCOLORCHANGE, 0, 0);
	for (HWND child : children) {
		wchar_t name[64] = {};
		GetClassNameW(child, name, 64);
		EXPECT_EQ(colour_changes[child], 1) << "child of class " << testing::PrintToString(std::wstring(name));
		RemoveWindowSubclass(child, count_colour_changes, 1);
	}
}

}  // namespace
