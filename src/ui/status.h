// The topic, prompt, status line and buffer list, each rebuilt from the mirror.
#pragma once

#include <string>
#include <vector>

#include "client/state.h"

void refresh_topic(const BufferLineItems &runs);
void refresh_prompt();
void refresh_status();
void refresh_buffer_list();
std::wstring server_state_to_string(Relay::ServerState state);
void process_bufferlist_drawitem(const DRAWITEMSTRUCT *item);
