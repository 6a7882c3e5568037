// What the layout tests of the main window share, at any DPI: where a child is in the main window's
// client area, and one table of where each child must be for a DPI, a client size and a font height.
// Each test program checks the rows of the DPI its Wine prefix gives the window.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "ui/shell/globals.h"
#include "ui/shell/window.h"
#include "ui/view/history_bar.h"

inline RECT child_rect(HWND child) {
	RECT rect = {};
	GetWindowRect(child, &rect);
	MapWindowPoints(HWND_DESKTOP, g.main_window, reinterpret_cast<POINT *>(&rect), 2);
	return rect;
}

// A rectangle by its left, top, width and height.
inline RECT at(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

struct Placement {
	const char *name;
	HWND hwnd;
	RECT rect;  // left, top, right, bottom
};

struct LayoutCase {
	UINT dpi;
	unsigned width, height;
	int font_height;
	std::vector<Placement> expected;
};

// `bar` is the history bar's width, the system's scroll bar's at the window's DPI, which the view gives
// up at its right. At 144 DPI every measure is one and a half times the one at 96: 8 pixels between the
// rows and around the topic and labels (5 at 96), 5 at the edges of the list, the view and the input
// field (3), an input field 15 taller than the font (10), a list 225 wide (150).
inline std::vector<LayoutCase> layout_cases(int bar) {
	return {
		{96, 600, 400, 16,
			{{"topic", g.topic_view, at(5, 5, 590, 16)}, {"input", g.input_field, at(3, 371, 594, 26)},
				{"prompt", g.prompt_label, at(5, 350, 295, 16)}, {"status", g.status_label, at(300, 350, 295, 16)},
				{"list", g.buffer_list, at(3, 26, 150, 319)}, {"view", g.buffer_view, at(156, 26, 441 - bar, 319)},
				{"history bar", g.history_bar, at(156 + 441 - bar, 26, bar, 319)},
				{"log", g.log_view, at(156, 26, 441, 319)}}},
		// An odd width: the halves are split by unsigned division.
		{96, 601, 300, 13,
			{{"topic", g.topic_view, at(5, 5, 591, 13)}, {"input", g.input_field, at(3, 274, 595, 23)},
				{"prompt", g.prompt_label, at(5, 256, 295, 13)}, {"status", g.status_label, at(300, 256, 295, 13)},
				{"list", g.buffer_list, at(3, 23, 150, 228)}, {"view", g.buffer_view, at(156, 23, 442 - bar, 228)},
				{"history bar", g.history_bar, at(156 + 442 - bar, 23, bar, 228)},
				{"log", g.log_view, at(156, 23, 442, 228)}}},
		{144, 900, 600, 24,
			{{"topic", g.topic_view, at(8, 8, 884, 24)}, {"input", g.input_field, at(5, 556, 890, 39)},
				{"prompt", g.prompt_label, at(8, 524, 442, 24)}, {"status", g.status_label, at(450, 524, 442, 24)},
				{"list", g.buffer_list, at(5, 40, 225, 476)}, {"view", g.buffer_view, at(235, 40, 660 - bar, 476)},
				{"history bar", g.history_bar, at(235 + 660 - bar, 40, bar, 476)},
				{"log", g.log_view, at(235, 40, 660, 476)}}},
		// An odd width at 144 too.
		{144, 901, 450, 20,
			{{"topic", g.topic_view, at(8, 8, 885, 20)}, {"input", g.input_field, at(5, 410, 891, 35)},
				{"prompt", g.prompt_label, at(8, 382, 442, 20)}, {"status", g.status_label, at(450, 382, 442, 20)},
				{"list", g.buffer_list, at(5, 36, 225, 338)}, {"view", g.buffer_view, at(235, 36, 661 - bar, 338)},
				{"history bar", g.history_bar, at(235 + 661 - bar, 36, bar, 338)},
				{"log", g.log_view, at(235, 36, 661, 338)}}},
	};
}

// Lays the children out for each row of `dpi`, the window's, and checks every placement.
inline void expect_layout(UINT dpi) {
	ASSERT_EQ(g.dpi, dpi) << "the rows of a DPI hold only for a window of that DPI";
	const int bar = history_bar_width();
	ASSERT_GT(bar, 0);
	bool checked = false;
	for (const LayoutCase &c : layout_cases(bar)) {
		if (c.dpi != dpi) continue;
		checked = true;
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", h " << c.font_height << " at " << c.dpi);
		g.font_height = c.font_height;
		process_resize(c.width, c.height);
		for (const Placement &p : c.expected) {
			SCOPED_TRACE(p.name);
			RECT rect = child_rect(p.hwnd);
			EXPECT_EQ(rect.left, p.rect.left);
			EXPECT_EQ(rect.top, p.rect.top);
			EXPECT_EQ(rect.right - rect.left, p.rect.right - p.rect.left);
			EXPECT_EQ(rect.bottom - rect.top, p.rect.bottom - p.rect.top);
		}
	}
	EXPECT_TRUE(checked) << "the table has no rows for " << dpi << " DPI";
}
