// What a screen reader is told about the controls: a name a person would say for each ("Topic",
// "Buffers", "Messages in #beta", ...), and for the buffer list, which draws its items itself and holds
// no text for them, the items with what the list shows of each buffer and which one is selected.
#pragma once

#include <windows.h>

#include <string>

// Gives `control` its accessible object: the one the control or the system would give, with Lumo's
// name (and for the buffer list, its items); the rich-text views are named by Dynamic Annotation too.
// The buffer view calls it for each view it makes, once that is g.buffer_view.
void access_serve(HWND control);
// The same for every child that is not a label (the labels' own texts name them); once they exist.
void access_serve_children();

// The name of one of the main window's children, or empty when Lumo leaves it to the system.
std::wstring access_name(HWND control);
// What item `index` of the buffer list says: the buffer's name, its unread lines, its highlight, and
// whether it is the current one.
std::wstring access_list_item_name(size_t index);

// Tells screen readers that what the buffer view and the input field are named after (the current
// buffer) has another name now.
void access_names_changed();

// IAccPropServices::SetHwndPropStr with PROPID_ACC_NAME for the control's client area, through oleacc's
// annotation service; replaced by tests to see the names given.
extern HRESULT (*access_annotate_name)(HWND control, const wchar_t *name);
