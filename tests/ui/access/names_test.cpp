// The controls as a screen reader finds them: asked through MSAA (AccessibleObjectFromWindow, then the
// object's name, role and children), as a client does, against the real main window.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/view/view_support.h"
#include "ui/access/accessible.h"
#include "ui/shell/globals.h"
#include "ui/view/status_line.h"

namespace {

// mingw-w64's IID_IAccessible is not the interface's identifier.
constexpr IID ID_ACCESSIBLE = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct Object {
	IAccessible *object = nullptr;
	explicit Object(HWND control) {
		AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), ID_ACCESSIBLE, reinterpret_cast<void **>(&object));
	}
	~Object() {
		if (object) object->Release();
	}
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;

	static VARIANT child(long id) {
		VARIANT v;
		VariantInit(&v);
		v.vt = VT_I4;
		v.lVal = id;
		return v;
	}
	std::wstring name(long id = CHILDID_SELF) const {
		BSTR text = nullptr;
		if (!object || FAILED(object->get_accName(child(id), &text)) || !text) return L"(none)";
		std::wstring result(text, SysStringLen(text));
		SysFreeString(text);
		return result;
	}
	long role(long id = CHILDID_SELF) const {
		VARIANT role;
		VariantInit(&role);
		if (!object || FAILED(object->get_accRole(child(id), &role)) || role.vt != VT_I4) return -1;
		return role.lVal;
	}
	long state(long id) const {
		VARIANT state;
		VariantInit(&state);
		if (!object || FAILED(object->get_accState(child(id), &state)) || state.vt != VT_I4) return -1;
		return state.lVal;
	}
	long children() const {
		long count = -1;
		if (object) object->get_accChildCount(&count);
		return count;
	}
	// What get_accFocus answers, and the child id it gives (0 for none).
	HRESULT focus(long &id) const {
		VARIANT focused;
		VariantInit(&focused);
		const HRESULT result = object ? object->get_accFocus(&focused) : E_FAIL;
		id = focused.vt == VT_I4 ? focused.lVal : 0;
		return result;
	}
	long selection() const {
		VARIANT selected;
		VariantInit(&selected);
		if (!object || FAILED(object->get_accSelection(&selected)) || selected.vt != VT_I4) return -1;
		return selected.lVal;
	}
};

class AccessNames : public ViewFixture {
protected:
	void SetUp() override {
		ViewFixture::SetUp();
		CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
	}
	void TearDown() override {
		ViewFixture::TearDown();
		CoUninitialize();
	}

	void receive(const std::wstring &buffer, const std::wstring &text, bool highlight = false) {
		auto event = make_event(buffer, text, 1000);
		event->is_highlight = highlight;
		feed(std::move(event));
	}

	// What the list's items say, in order, as a screen reader reads them.
	std::vector<std::wstring> items() {
		Object list(g.buffer_list);
		std::vector<std::wstring> names;
		for (long id = 1; id <= list.children(); id++) names.push_back(list.name(id));
		return names;
	}
};

struct Control {
	const char *what;
	HWND Globals::*field;
	const wchar_t *name;
	long role;
};

const Control CONTROLS[] = {
	{"topic", &Globals::topic_view, L"Topic", ROLE_SYSTEM_TEXT},
	{"buffer list", &Globals::buffer_list, L"Buffers", ROLE_SYSTEM_LIST},
	{"buffer view", &Globals::buffer_view, L"Messages in #beta", ROLE_SYSTEM_TEXT},
	{"history bar", &Globals::history_bar, L"History of #beta", ROLE_SYSTEM_SCROLLBAR},
	{"log", &Globals::log_view, L"Log of #beta", ROLE_SYSTEM_TEXT},
	{"input field", &Globals::input_field, L"Message to #beta", ROLE_SYSTEM_TEXT},
	{"find field", &Globals::find_field, L"Find", ROLE_SYSTEM_TEXT},
	{"find count", &Globals::find_count, L"Matches", ROLE_SYSTEM_STATICTEXT},
};

TEST_F(AccessNames, EveryControlHasTheNameAndRoleAPersonWouldSay) {
	feed(make::update(L"#alpha"));
	feed(make::update(L"#beta"));
	feed(make::activate(L"#beta"));
	for (const Control &control : CONTROLS) {
		SCOPED_TRACE(control.what);
		Object object(g.*control.field);
		ASSERT_NE(object.object, nullptr);
		EXPECT_EQ(object.name(), control.name);
		EXPECT_EQ(object.role(), control.role);
	}

	// The view is made anew for each rebuild, and the names follow the current buffer.
	feed(make::activate(L"#alpha"));
	EXPECT_EQ(Object(g.buffer_view).name(), L"Messages in #alpha");
	EXPECT_EQ(Object(g.input_field).name(), L"Message to #alpha");

	// Every child the user can see has a name, the labels included: theirs is their text. (The prompt of
	// a buffer without a server shows nothing, and says nothing.)
	refresh_status();
	for (HWND child = GetWindow(g.main_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
		wchar_t window_class[64] = {};
		GetClassNameW(child, window_class, 64);
		if (!IsWindowVisible(child) || (std::wstring(window_class) == L"Static" && !GetWindowTextLengthW(child)))
			continue;
		SCOPED_TRACE(testing::Message() << "a child of class " << testing::PrintToString(std::wstring(window_class)));
		EXPECT_NE(Object(child).name(), L"(none)");
		EXPECT_NE(Object(child).name(), L"");
	}
}

TEST_F(AccessNames, BufferListItemsSayNameCountsHighlightAndCurrent) {
	for (const wchar_t *name : {L"#alpha", L"#beta", L"alice"}) feed(make::update(name));
	feed(make::activate(L"#beta"));
	// (Asking a system proxy that knows no items about them is not safe under Wine.)
	ASSERT_EQ(Object(g.buffer_list).children(), 3);
	EXPECT_EQ(items(), (std::vector<std::wstring>{L"#alpha", L"#beta, current", L"alice"}));

	// Lines arrive elsewhere: counted, and a highlight marked; the current buffer's are read.
	receive(L"#alpha", L"one");
	receive(L"#alpha", L"two");
	receive(L"alice", L"<alice> hi lumo", true);
	receive(L"#beta", L"here");
	EXPECT_EQ(items(), (std::vector<std::wstring>{L"#alpha, 2 unread", L"#beta, current", L"alice, 1 unread, highlighted"}));

	feed(make::rename(L"#alpha", L"#gamma"));
	EXPECT_EQ(items()[0], L"#gamma, 2 unread");

	// A switch: the list's selection and "current" move, and the new buffer's count is read.
	feed(make::activate(L"alice"));
	Object list(g.buffer_list);
	// Its end in sight, its highlight is seen.
	EXPECT_EQ(items(), (std::vector<std::wstring>{L"#gamma, 2 unread", L"#beta", L"alice, current"}));
	EXPECT_EQ(list.selection(), 3);
	for (long id = 1; id <= 3; id++) {
		SCOPED_TRACE(id);
		EXPECT_EQ(list.role(id), ROLE_SYSTEM_LISTITEM);
		EXPECT_EQ((list.state(id) & STATE_SYSTEM_SELECTED) != 0, id == 3);
	}
	EXPECT_EQ(list.name(4), L"(none)") << "no item beyond the last";

	// The focus is in the input field after a switch; in the list, it is on the selected item.
	long focused = -1;
	EXPECT_EQ(list.focus(focused), S_FALSE);
	EXPECT_EQ(focused, 0);
	SetFocus(g.buffer_list);
	EXPECT_EQ(list.focus(focused), S_OK);
	EXPECT_EQ(focused, 3);
	EXPECT_NE(list.state(3) & STATE_SYSTEM_FOCUSED, 0);
}

// Dynamic Annotation, which Wine does not implement (SetHwndPropStr answers E_NOTIMPL): the names given,
// heard through a recorder in place of the call.
std::map<HWND, std::wstring> annotated;
HRESULT recorded_annotation(HWND control, const wchar_t *name) {
	annotated[control] = name;
	return S_OK;
}

class AccessAnnotation : public AccessNames {
protected:
	void SetUp() override {
		annotated.clear();
		saved_ = access_annotate_name;
		access_annotate_name = recorded_annotation;
		AccessNames::SetUp();
	}
	void TearDown() override {
		AccessNames::TearDown();
		access_annotate_name = saved_;
	}

private:
	HRESULT (*saved_)(HWND, const wchar_t *) = nullptr;
};

TEST_F(AccessAnnotation, TheRichTextViewsAreAnnotatedWithTheirNamesAsTheyChange) {
	EXPECT_EQ(annotated[g.topic_view], L"Topic");
	feed(make::update(L"#alpha"));
	feed(make::update(L"#beta"));
	feed(make::activate(L"#beta"));
	EXPECT_EQ(annotated[g.buffer_view], L"Messages in #beta");
	// Another buffer shown is another view, made for it.
	const HWND before = g.buffer_view;
	feed(make::activate(L"#alpha"));
	ASSERT_NE(g.buffer_view, before);
	EXPECT_EQ(annotated[g.buffer_view], L"Messages in #alpha");
	feed(make::rename(L"#alpha", L"#gamma"));
	EXPECT_EQ(annotated[g.buffer_view], L"Messages in #gamma");
	EXPECT_EQ(annotated.size(), 4u) << "the topic and the three views, each named as it was made";
}

}  // namespace
