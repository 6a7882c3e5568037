// What the layout tests of the main window share, at any DPI: where a child is in the main window's
// client area, and a table of where each child must be for a client size and font height.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "ui/shell/globals.h"
#include "ui/shell/window.h"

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
	unsigned width, height;
	int font_height;
	std::vector<Placement> expected;
};

// Lays the children out for each case's client size and font height and checks every placement.
inline void expect_layout(const std::vector<LayoutCase> &cases) {
	for (const LayoutCase &c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", h " << c.font_height);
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
}
