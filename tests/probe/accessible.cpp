/*
 * Queries a window's client-area object through MSAA, copies its name, role, children and
 * selection into a plain struct, and releases the object before returning. A query that fails
 * leaves that field at its default, so `found` is what tells a missing object from one with
 * nothing to report.
 */
#include "tests/probe/accessible.h"

#include <oleacc.h>

namespace probe {

namespace {

// mingw-w64's IID_IAccessible is not the interface's identifier.
constexpr IID ID_ACCESSIBLE = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

VARIANT child_id(long id) {
	VARIANT v;
	VariantInit(&v);
	v.vt = VT_I4;
	v.lVal = id;
	return v;
}

// A successful call hands over the BSTR, so it is copied and freed here; failure reads as an empty
// name.
std::wstring name_of(IAccessible *object, long id) {
	BSTR text = nullptr;
	if (FAILED(object->get_accName(child_id(id), &text)) || !text) return {};
	std::wstring name(text, SysStringLen(text));
	SysFreeString(text);
	return name;
}

}  // namespace

Accessible accessible_of(HWND control) {
	Accessible found;
	IAccessible *object = nullptr;
	if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), ID_ACCESSIBLE,
			reinterpret_cast<void **>(&object))) ||
		!object)
		return found;
	found.found = true;
	found.name = name_of(object, CHILDID_SELF);
	VARIANT role;
	VariantInit(&role);
	if (SUCCEEDED(object->get_accRole(child_id(CHILDID_SELF), &role)) && role.vt == VT_I4) found.role = role.lVal;
	long count = 0;
	object->get_accChildCount(&count);
	// Child ids start at 1 because 0 is CHILDID_SELF: id 1 lands in children[0].
	for (long id = 1; id <= count; id++) found.children.push_back(name_of(object, id));
	VARIANT selected;
	VariantInit(&selected);
	if (count && SUCCEEDED(object->get_accSelection(&selected)) && selected.vt == VT_I4) found.selected = selected.lVal;
	object->Release();
	return found;
}

}  // namespace probe
