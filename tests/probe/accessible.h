// What a screen reader finds in another program's window: its accessible object (MSAA) asked for its
// name, role and children, as a client in its own process asks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace probe {

struct Accessible {
	bool found = false;  // AccessibleObjectFromWindow gave an object
	std::wstring name;
	long role = -1;
	std::vector<std::wstring> children;  // the names of its simple children, in order
	long selected = 0;                   // the child id of the selection, 0 for none
};

// The client area's object of `control`. COM must be initialised on this thread.
Accessible accessible_of(HWND control);

}  // namespace probe
