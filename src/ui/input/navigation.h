// Keyboard commands and the buffer list's mouse actions.
#pragma once

#include <cstddef>
#include <vector>

#include <windows.h>

void process_accelerator(unsigned short command);
void goto_activity(std::vector<size_t> order, bool reverse);
void process_bufferlist_notification(unsigned short code);
LRESULT CALLBACK bufferlist_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
