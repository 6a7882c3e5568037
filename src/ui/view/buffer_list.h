// The buffer list beside the view: one owner-drawn item for each buffer of the mirror, with its count
// of unread lines and its highlight.
#pragma once

#include <windows.h>

void refresh_buffer_list();
// While a burst of events is processed the list neither paints nor updates its scroll bar for each
// buffer added or line counted; released, it is redrawn once.
void buffer_list_hold();
void buffer_list_release();
void process_bufferlist_drawitem(const DRAWITEMSTRUCT *item);
