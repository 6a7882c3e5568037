// Incoming lines: storing, counting unread lines, leaking, and alerting on highlights.
#pragma once

#include "client/state.h"

// Events processed together, such as the frames of one read, form a batch: the lines that arrive
// for the view are appended to it at the end of the batch as one document, rebuilds of the whole
// view are made once, and the sound, the icon and the buffer list are done once. What the user
// sees then is what handling the events one at a time gives. Batches nest; the outermost one's end
// does the work. An event handled outside any batch is a batch of its own.
class EventBatch {
public:
	EventBatch();
	~EventBatch();
	EventBatch(const EventBatch &) = delete;
	EventBatch &operator=(const EventBatch &) = delete;
};

// Items are about to be added to or removed from the buffer list: within a batch the list draws
// nothing until the batch ends, and is drawn once then.
void batch_buffer_list_changing();

void relay_process_buffer_line(Buffer &buffer, const Relay::EventData_BufferLine &line);
// Clears the current buffer's highlight once the user can see its end.
void recheck_highlighted();
// The window icon follows whether any buffer carries a highlight.
void refresh_icon();
void beep();
// Flashes the taskbar button until the user brings the main window to the front; nothing while it is
// in front already and not minimized.
void flash_taskbar();

// What `beep` calls: PlaySoundW and Beep. Tests replace them to hear nothing and see the calls.
extern BOOL(WINAPI *beep_play_sound)(LPCWSTR sound, HMODULE module, DWORD flags);
extern BOOL(WINAPI *beep_tone)(DWORD frequency, DWORD duration);
// What `flash_taskbar` calls: FlashWindowEx. Tests replace it to see the request.
extern BOOL(WINAPI *flash_window_ex)(PFLASHWINFO info);
