// The topic, prompt, status line and buffer list, each rebuilt from the mirror.
#pragma once

#include <string>
#include <vector>

#include "client/state.h"

void refresh_topic(const BufferLineItems &runs);
void refresh_prompt();
void refresh_status();
void refresh_buffer_list();
// While a burst of events is processed the list neither paints nor updates its scroll bar for each
// buffer added or line counted; released, it is redrawn once.
void buffer_list_hold();
void buffer_list_release();
std::wstring server_state_to_string(Relay::ServerState state);
void process_bufferlist_drawitem(const DRAWITEMSTRUCT *item);
