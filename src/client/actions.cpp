// Buffer actions: the user asks the relay for a change and waits for its events.
#include "client/actions.h"

#include <memory>
#include <utility>

#include "client/state.h"
#include "connection/dispatch.h"

void buffer_activate(const std::wstring &name) {
	ActivateRequest request;
	request.asked = true;
	if (const Buffer *buffer = buffer_by_name(name))
		request.buffer = buffer->id;
	if (const Buffer *from = buffer_by_name(buffer_navigation_start().current))
		request.asked_from = from->id;

	auto activate = std::make_unique<Relay::CommandData_BufferActivate>();
	activate->buffer_name = name;
	relay_send(std::move(activate));
	request.seq = relay_link.command_seq;
	mirror.activate_requested = request;
}

NavigationStart buffer_navigation_start() {
	// The answer removes the command's entry, whether it is a success, a refusal or "No response";
	// so does a connection that drops what was queued before it completed. A request for a buffer
	// removed meanwhile leads nowhere the user can see, so it counts no more either; one renamed
	// meanwhile goes on under its new name.
	const ActivateRequest &request = mirror.activate_requested;
	if (request.asked && relay_link.command_callbacks.count(request.seq)) {
		if (const Buffer *asked = buffer_by_id(request.buffer)) {
			const Buffer *from = buffer_by_id(request.asked_from);
			return {asked->name, from ? from->name : std::wstring()};
		}
	}
	return {mirror.buffer_current, mirror.buffer_last};
}

void buffer_toggle_unimportant(const std::wstring &name) {
	auto toggle = std::make_unique<Relay::CommandData_BufferToggleUnimportant>();
	toggle->buffer_name = name;
	relay_send(std::move(toggle));
}
