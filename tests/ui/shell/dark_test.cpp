// The dark theme as the user's real registry value chooses it: this program runs in a Wine prefix of its
// own whose AppsUseLightTheme is 0 (cmake/wine-run.sh sets it up so), and what the view shows is taken
// from the screen. Wine draws neither dark captions nor dark scroll bars, so only the client areas are
// looked at; what the caption is told is checked in tests/ui/view/theme_test.cpp.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/fixture/stored_lines.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/theme.h"

namespace {

const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool set_apps_use_light_theme(DWORD value) {
	HKEY key = nullptr;
	if (RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
	    ERROR_SUCCESS)
		return false;
	const bool set = RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
		                 sizeof value) == ERROR_SUCCESS;
	RegCloseKey(key);
	return set;
}

// How the view's pixels fall: the share that is dark, and the number that is light.
struct Brightness {
	double dark_share = 0;
	size_t light = 0;
};

Brightness brightness_of(HWND window) {
	RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
	RECT client = {};
	GetClientRect(window, &client);
	const e2e::Picture picture = e2e::capture(window, client);
	Brightness result;
	size_t dark = 0;
	for (const uint32_t p : picture.pixels) {
		// The grey level, roughly as the eye weighs the components.
		const unsigned level = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
		if (level < 64) dark++;
		if (level > 160) result.light++;
	}
	result.dark_share = picture.pixels.empty() ? 0 : double(dark) / double(picture.pixels.size());
	return result;
}

class DarkRegistryTest : public ViewFixture {
protected:
	void TearDown() override {
		set_apps_use_light_theme(0);
		ViewFixture::TearDown();
	}

	void fill_view() {
		mirror.buffers.emplace_back();
		Buffer &buffer = mirror.buffers.back();
		buffer.name = L"chan";
		mirror.buffer_current = buffer.name;
		const uint64_t now = uint64_t(_time64(nullptr)) * 1000;
		for (int i = 0; i < 60; i++)
			buffer.lines.push_back(make_line(Relay::Rendition::BARE, now,
				{make_run(L"<alice> line " + std::to_wstring(i) + L" of plain text in the default colour")}));
		refresh_buffer(buffer);
		pump(200);
	}
};

TEST_F(DarkRegistryTest, TheViewIsDarkWithLightTextAndFollowsTheValueLive) {
	ASSERT_TRUE(theme_dark()) << "AppsUseLightTheme 0 in this program's prefix";
	fill_view();
	const Brightness dark = brightness_of(g.buffer_view);
	EXPECT_GT(dark.dark_share, 0.8);
	EXPECT_GT(dark.light, 200u) << "the text";

	ASSERT_TRUE(set_apps_use_light_theme(1));
	SendMessageW(g.main_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
	pump(200);
	EXPECT_FALSE(theme_dark());
	const Brightness light = brightness_of(g.buffer_view);
	EXPECT_LT(light.dark_share, 0.2);

	ASSERT_TRUE(set_apps_use_light_theme(0));
	SendMessageW(g.main_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
	pump(200);
	EXPECT_TRUE(theme_dark());
	EXPECT_GT(brightness_of(g.buffer_view).dark_share, 0.8);
}

}  // namespace
