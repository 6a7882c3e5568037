#include "ui/shell/com_apartment.h"

HRESULT(WINAPI *com_initialize)(LPVOID reserved, DWORD model) = CoInitializeEx;
void(WINAPI *com_uninitialize)() = CoUninitialize;

// S_FALSE (COM known already in this model) counts too and must be balanced as well.
ComApartment::ComApartment()
	: entered_(SUCCEEDED(com_initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}

ComApartment::~ComApartment() {
	if (entered_) com_uninitialize();
}
