// What start-up owes Windows where Wine cannot show the difference, seen through the calls replaced: COM
// entered for the one thread before anything calls the shell.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ui/alerts/taskbar_badge.h"
#include "ui/shell/com_apartment.h"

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

}  // namespace
