// Placeholder so that the program links while this unit is being built.
#include "ui/status.h"

void refresh_topic(const std::vector<BufferLineItem> &) {}
void refresh_prompt() {}
void refresh_status() {}
void refresh_buffer_list() {}
std::wstring server_state_to_string(Relay::ServerState) { return {}; }
void process_bufferlist_drawitem(const DRAWITEMSTRUCT *) {}
