// What the alert tests share: the buffers an alert can come from, a window of another program that can
// stand in front of the main one, and the sound and the taskbar's flash recorded instead of made.
#pragma once

#include <windows.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/ui/view/view_support.h"

// What the program asked for since the fixture was set up.
struct AlertRequests {
	int sounds = 0;
	std::vector<FLASHWINFO> flashes;
};
extern AlertRequests alert_requests;

// Which window is in front. The main window minimized is still the foreground window, as with nothing
// else to take the activation.
enum class Front { main_window, other_window, main_window_minimized };
void PrintTo(Front front, std::ostream *out);

// The channels "chan" (long, shown at its end) and "other", the private conversation "query", and the
// other program's window, with the sound and the flash recorded in alert_requests.
class AlertFixture : public ViewFixture {
protected:
	void SetUp() override;
	void TearDown() override;

	// Brings `front` to the front, the main window restored first if it is minimized.
	void put(Front front);

	HWND other = nullptr;
	uint64_t when = 0;  // the time of the shown lines

private:
	BOOL(WINAPI *saved_play_)(LPCWSTR, HMODULE, DWORD) = nullptr;
	BOOL(WINAPI *saved_flash_)(PFLASHWINFO) = nullptr;
};
