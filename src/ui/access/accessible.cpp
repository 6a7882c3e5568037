// Accessible objects for the children. Each control answers WM_GETOBJECT for its client area with an
// object that takes everything from the one the control itself, or else the system, would give (so the
// views' text stays readable as the rich-text control offers it) and answers only what Lumo knows
// better: the name, the role, and the buffer list's items, which an owner-drawn list without item data
// cannot tell. oleacc is found at run time (its functions when a screen reader first asks, its
// annotation service through COM); without it the controls answer as before.
#include "ui/access/accessible.h"

#include <oleacc.h>
#include <commctrl.h>

#include <initializer_list>
#include <new>

#include "ui/shell/globals.h"
#include "ui/shell/system_library.h"
#include "ui/shell/window_text.h"

namespace {

// Spelt out: mingw-w64's libraries link some of these to something else (IID_IAccessible to a thunk).
constexpr IID ID_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID ID_DISPATCH = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID ID_ACCESSIBLE = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr IID ID_OLE_WINDOW = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr CLSID ID_ACC_PROP_SERVICES_CLASS = {0xB5F8350B, 0x0548, 0x48B1, {0xA6, 0xEE, 0x88, 0xBD, 0x00, 0xB4, 0xA5, 0xE7}};
constexpr IID ID_ACC_PROP_SERVICES = {0x6E26E776, 0x04F0, 0x495D, {0x80, 0xE4, 0x33, 0x30, 0x35, 0x2E, 0x31, 0x69}};
constexpr MSAAPROPID ID_PROPERTY_NAME = {0x608D3DF8, 0x8128, 0x4AA7, {0xA4, 0x28, 0xF5, 0x5E, 0x49, 0x26, 0x72, 0x91}};

constexpr UINT_PTR SUBCLASS_ID = 0x41434301;  // beside the controls' own subclasses, which use 0

struct Oleacc {
	HRESULT(WINAPI *create_std_accessible_object)(HWND, LONG, REFIID, void **) = nullptr;
	LRESULT(WINAPI *lresult_from_object)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
	HRESULT(WINAPI *object_from_lresult)(LRESULT, REFIID, WPARAM, void **) = nullptr;
};

template <typename Function> void look_up(Function &function, HMODULE module, const char *name) {
	// The detour through void (*)() says that the cast from GetProcAddress's type is intended.
	function = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
	                  : nullptr;
}

const Oleacc &oleacc() {
	static const Oleacc loaded = [] {
		Oleacc functions;
		HMODULE module = load_system_library(L"oleacc.dll");
		look_up(functions.create_std_accessible_object, module, "CreateStdAccessibleObject");
		look_up(functions.lresult_from_object, module, "LresultFromObject");
		look_up(functions.object_from_lresult, module, "ObjectFromLresult");
		return functions;
	}();
	return loaded;
}

// Handing an object over marshals it, and annotation is a COM object: COM must be ready on this thread.
void com_ready() {
	static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
	(void)com;
}

// Dynamic Annotation's name for the control's client area, through oleacc's IAccPropServices.
HRESULT annotate_with_services(HWND control, const wchar_t *name) {
	static IAccPropServices *services = [] {
		com_ready();
		IAccPropServices *made = nullptr;
		CoCreateInstance(ID_ACC_PROP_SERVICES_CLASS, nullptr, CLSCTX_INPROC_SERVER, ID_ACC_PROP_SERVICES,
			reinterpret_cast<void **>(&made));
		return made;
	}();
	if (!services) return E_NOINTERFACE;
	return services->SetHwndPropStr(control, DWORD(OBJID_CLIENT), CHILDID_SELF, ID_PROPERTY_NAME, name);
}

// The rich-text views may answer a client with an object, or a UI Automation provider, of their own
// that the object below does not stand in front of; the annotation names them there too.
void annotate(HWND control) {
	if (!control || (control != g.topic_view && control != g.buffer_view)) return;
	access_annotate_name(control, access_name(control).c_str());
}

bool is_self(const VARIANT &child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

size_t list_count() {
	const LRESULT count = SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0);
	return count > 0 ? size_t(count) : 0;
}

// The list item a child id stands for (1 is the first), or false.
bool list_item(const VARIANT &child, size_t &index) {
	if (child.vt != VT_I4 || child.lVal <= 0 || size_t(child.lVal) > list_count()) return false;
	index = size_t(child.lVal) - 1;
	return true;
}

LONG list_selection() { return LONG(SendMessageW(g.buffer_list, LB_GETCURSEL, 0, 0)); }

HRESULT give_text(const std::wstring &text, BSTR *out) {
	*out = SysAllocStringLen(text.data(), UINT(text.size()));
	return *out ? S_OK : E_OUTOFMEMORY;
}

void give_child(LONG id, VARIANT *out) {
	out->vt = VT_I4;
	out->lVal = id;
}

// The role a control has on Windows; given here too, since not every system's proxies know these
// classes (Wine's take every rich-text control and list for a plain client area).
long role_of(HWND control) {
	if (control == g.buffer_list) return ROLE_SYSTEM_LIST;
	if (control == g.history_bar) return ROLE_SYSTEM_SCROLLBAR;
	if (control == g.find_count) return ROLE_SYSTEM_STATICTEXT;
	if (control == g.topic_view || control == g.buffer_view || control == g.log_view || control == g.input_field ||
		control == g.find_field)
		return ROLE_SYSTEM_TEXT;
	return 0;
}

// The control's accessible object as the control or the system makes it, with Lumo's answers in front.
class ControlAccessible final : public IAccessible {
public:
	ControlAccessible(HWND control, IAccessible *inner) : control_(control), inner_(inner) {}
	ControlAccessible(const ControlAccessible &) = delete;
	ControlAccessible &operator=(const ControlAccessible &) = delete;

	HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
		if (!out) return E_POINTER;
		*out = nullptr;
		if (IsEqualIID(iid, ID_UNKNOWN) || IsEqualIID(iid, ID_DISPATCH) || IsEqualIID(iid, ID_ACCESSIBLE)) {
			*out = static_cast<IAccessible *>(this);
			AddRef();
			return S_OK;
		}
		// The window the object stands for is the inner object's too. Nothing else is handed on: what
		// the inner object enumerates or serves would answer without Lumo's names.
		if (IsEqualIID(iid, ID_OLE_WINDOW)) return inner_->QueryInterface(iid, out);
		return E_NOINTERFACE;
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
	ULONG STDMETHODCALLTYPE Release() override {
		const LONG left = InterlockedDecrement(&references_);
		if (left == 0) delete this;
		return ULONG(left);
	}

	// Clients reach an IAccessible through its own methods; there is no type library to describe it.
	HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
		if (!count) return E_POINTER;
		*count = 0;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
	HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
	HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
		return E_NOTIMPL;
	}

	HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override { return inner_->get_accParent(parent); }

	HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override {
		if (!is_list()) return inner_->get_accChildCount(count);
		if (!count) return E_POINTER;
		*count = long(list_count());
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **out) override {
		if (!is_list()) return inner_->get_accChild(child, out);
		if (!out) return E_POINTER;
		*out = nullptr;
		size_t index = 0;
		// The items are simple elements, answered by the list's object with their child ids.
		return list_item(child, index) ? S_FALSE : E_INVALIDARG;
	}

	HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override {
		if (!name) return E_POINTER;
		size_t index = 0;
		if (is_self(child)) {
			const std::wstring own = access_name(control_);
			if (!own.empty()) return give_text(own, name);
		} else if (is_list() && list_item(child, index)) {
			return give_text(access_list_item_name(index), name);
		}
		return inner_->get_accName(child, name);
	}

	HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override {
		if (!role) return E_POINTER;
		size_t index = 0;
		const long own = is_self(child) ? role_of(control_) : 0;
		if (own || (is_list() && list_item(child, index))) {
			role->vt = VT_I4;
			role->lVal = own ? own : ROLE_SYSTEM_LISTITEM;
			return S_OK;
		}
		return inner_->get_accRole(child, role);
	}

	HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override {
		size_t index = 0;
		if (!is_list() || !list_item(child, index)) return inner_->get_accState(child, state);
		if (!state) return E_POINTER;
		long flags = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
		if (LONG(index) == list_selection()) {
			flags |= STATE_SYSTEM_SELECTED;
			if (GetFocus() == control_) flags |= STATE_SYSTEM_FOCUSED;
		}
		state->vt = VT_I4;
		state->lVal = flags;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override {
		if (!is_list()) return inner_->get_accFocus(focus);
		if (!focus) return E_POINTER;
		VariantInit(focus);
		// Neither the list nor an item of it has the focus: nothing, as S_FALSE says.
		if (GetFocus() != control_) return S_FALSE;
		give_child(list_selection() >= 0 ? list_selection() + 1 : CHILDID_SELF, focus);
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override {
		if (!is_list()) return inner_->get_accSelection(selection);
		if (!selection) return E_POINTER;
		VariantInit(selection);
		if (list_selection() < 0) return S_FALSE;
		give_child(list_selection() + 1, selection);
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height, VARIANT child) override {
		size_t index = 0;
		if (!is_list() || !list_item(child, index)) return inner_->accLocation(left, top, width, height, child);
		if (!left || !top || !width || !height) return E_POINTER;
		RECT item = {};
		if (SendMessageW(control_, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
			return E_FAIL;
		MapWindowPoints(control_, nullptr, reinterpret_cast<POINT *>(&item), 2);
		*left = item.left;
		*top = item.top;
		*width = item.right - item.left;
		*height = item.bottom - item.top;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT *at) override {
		if (!is_list()) return inner_->accHitTest(x, y, at);
		if (!at) return E_POINTER;
		VariantInit(at);
		POINT point = {x, y};
		RECT client = {};
		ScreenToClient(control_, &point);
		GetClientRect(control_, &client);
		if (!PtInRect(&client, point)) return S_FALSE;
		const LRESULT item = SendMessageW(control_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
		// The high word says the point is below the last item.
		give_child(HIWORD(item) ? CHILDID_SELF : LONG(LOWORD(item)) + 1, at);
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override {
		return inner_->get_accValue(child, value);
	}
	HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *text) override {
		return inner_->get_accDescription(child, text);
	}
	HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override { return inner_->get_accHelp(child, help); }
	HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override {
		return inner_->get_accHelpTopic(file, child, topic);
	}
	HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *keys) override {
		return inner_->get_accKeyboardShortcut(child, keys);
	}
	HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override {
		return inner_->get_accDefaultAction(child, action);
	}
	HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return inner_->accSelect(flags, child); }
	HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override {
		return inner_->accNavigate(direction, start, end);
	}
	HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return inner_->accDoDefaultAction(child); }
	HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return inner_->put_accName(child, name); }
	HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
		return inner_->put_accValue(child, value);
	}

private:
	~ControlAccessible() { inner_->Release(); }
	bool is_list() const { return control_ == g.buffer_list; }

	HWND control_;
	IAccessible *inner_;  // owned
	LONG references_ = 1;
};

// WM_GETOBJECT for the client area: the control's own answer, or the system's object, behind Lumo's.
LRESULT process_getobject(HWND control, WPARAM wparam, LPARAM lparam) {
	const Oleacc &functions = oleacc();
	if (!functions.create_std_accessible_object || !functions.lresult_from_object || !functions.object_from_lresult)
		return DefSubclassProc(control, WM_GETOBJECT, wparam, lparam);
	com_ready();
	IAccessible *inner = nullptr;
	const LRESULT own = DefSubclassProc(control, WM_GETOBJECT, wparam, lparam);
	if (own > 0) functions.object_from_lresult(own, ID_ACCESSIBLE, wparam, reinterpret_cast<void **>(&inner));
	if (!inner &&
		FAILED(functions.create_std_accessible_object(control, OBJID_CLIENT, ID_ACCESSIBLE,
			reinterpret_cast<void **>(&inner))))
		return 0;
	auto *object = new (std::nothrow) ControlAccessible(control, inner);
	if (!object) {
		inner->Release();
		return 0;
	}
	const LRESULT result = functions.lresult_from_object(ID_ACCESSIBLE, wparam, static_cast<IAccessible *>(object));
	object->Release();
	return result;
}

LRESULT CALLBACK access_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
	switch (msg) {
	case WM_GETOBJECT:
		// The object id travels in the low 32 bits, sign-extended or not.
		if (LONG(DWORD(lparam)) == OBJID_CLIENT) return process_getobject(hwnd, wparam, lparam);
		break;
	case WM_NCDESTROY:
		RemoveWindowSubclass(hwnd, access_proc, id);
		break;
	default: break;
	}
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}

// "Messages in #beta", or the plain word while there is no current buffer.
std::wstring of_current(const wchar_t *what, const wchar_t *joint) {
	const Buffer *buffer = current_buffer();
	return buffer ? what + std::wstring(joint) + buffer->name : what;
}

}  // namespace

HRESULT (*access_annotate_name)(HWND control, const wchar_t *name) = annotate_with_services;

void access_serve(HWND control) {
	if (!control) return;
	SetWindowSubclass(control, access_proc, SUBCLASS_ID, 0);
	annotate(control);
}

void access_serve_children() {
	for (HWND control : {g.topic_view, g.buffer_list, g.buffer_view, g.log_view, g.input_field, g.find_field,
	                     g.find_count, g.history_bar})
		access_serve(control);
}

std::wstring access_name(HWND control) {
	if (!control) return {};
	if (control == g.topic_view) return L"Topic";
	if (control == g.buffer_list) return L"Buffers";
	if (control == g.buffer_view) return of_current(L"Messages", L" in ");
	if (control == g.log_view) return of_current(L"Log", L" of ");
	if (control == g.history_bar) return of_current(L"History", L" of ");
	if (control == g.input_field) return of_current(L"Message", L" to ");
	if (control == g.find_field) return L"Find";
	if (control == g.find_count) {
		const std::wstring count = window_get_text(g.find_count);
		return count.empty() ? L"Matches" : L"Matches, " + count;
	}
	return {};
}

std::wstring access_list_item_name(size_t index) {
	if (index >= mirror.buffers.size()) return {};
	const Buffer &buffer = mirror.buffers[index];
	std::wstring name = buffer.name;
	// What the list draws: the current buffer shows no count, since it is being read.
	const bool current = &buffer == current_buffer();
	if (!current && buffer.new_messages)
		name += L", " + std::to_wstring(buffer.new_messages) + L" unread";
	if (buffer.highlighted) name += L", highlighted";
	if (current) name += L", current";
	return name;
}

void access_names_changed() {
	annotate(g.buffer_view);
	for (HWND control : {g.buffer_view, g.log_view, g.history_bar, g.input_field})
		if (control) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}
