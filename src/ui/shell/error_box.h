// The error box, and the boxes that wait while a batch of events is processed.
#pragma once

// A modal error box owned by the main window (or by nobody before it exists). Asked for while events
// are processed, it is shown once their batch is over: its modal loop would run timers and paint
// in the middle of it.
void show_error_message(const wchar_t *text);
// Shows the boxes that waited for the batch to end, and the connection's error answers.
void show_waiting_errors();
