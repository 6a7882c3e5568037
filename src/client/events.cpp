// Every event from the relay changes the mirror here, and each handler reports what changed to the
// listener, which decides what to show.
#include "client/events.h"

#include <memory>
#include <string>

#include "client/convert.h"
#include "client/lines.h"
#include "client/listener.h"
#include "client/state.h"
#include "connection/dispatch.h"

namespace {

void process_ping(uint32_t event_seq) {
	auto answer = std::make_unique<Relay::CommandData_PingResponse>();
	answer->event_seq = event_seq;
	relay_send(std::move(answer));
}

void process_buffer_line(const Relay::EventData_BufferLine &event) {
	if (Buffer *buffer = buffer_by_name(event.buffer_name))
		relay_process_buffer_line(*buffer, event);
}

void process_buffer_update(const Relay::EventData_BufferUpdate &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer) {
		// Creation order, not name order: list item i always shows buffers[i].
		mirror.buffers.emplace_back();
		buffer = &mirror.buffers.back();
		buffer->name = event.buffer_name;
		mirror_listener().buffer_added(mirror.buffers.size() - 1);
	}

	bool hiding_changed = buffer->hide_unimportant != event.hide_unimportant;
	buffer->hide_unimportant = event.hide_unimportant;

	buffer->server_name.clear();
	if (const Relay::BufferContext *context = event.context.get()) {
		buffer->kind = context->kind;
		if (auto server = dynamic_cast<const Relay::BufferContext_Server *>(context)) {
			buffer->server_name = server->server_name;
		} else if (auto channel = dynamic_cast<const Relay::BufferContext_Channel *>(context)) {
			buffer->server_name = channel->server_name;
			buffer->modes = channel->modes;
			buffer->topic = convert_items(channel->topic);
		} else if (auto query = dynamic_cast<const Relay::BufferContext_PrivateMessage *>(context)) {
			buffer->server_name = query->server_name;
		}
	}

	mirror_listener().buffer_updated(*buffer, hiding_changed);
}

void process_buffer_stats(const Relay::EventData_BufferStats &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer)
		return;
	// The relay's counts replace ours.
	buffer->new_messages = event.new_messages;
	buffer->new_unimportant_messages = event.new_unimportant_messages;
	buffer->highlighted = event.highlighted;
	mirror_listener().highlights_changed();
}

void process_buffer_rename(const Relay::EventData_BufferRename &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer)
		return;
	buffer->name = event.new_name;
	if (event.buffer_name == mirror.buffer_current)
		mirror.buffer_current = event.new_name;
	if (event.buffer_name == mirror.buffer_last)
		mirror.buffer_last = event.new_name;
	mirror_listener().buffer_renamed(*buffer);
}

void process_buffer_remove(const Relay::EventData_BufferRemove &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer)
		return;
	const auto index = size_t(buffer - mirror.buffers.data());
	const BufferId id = buffer->id;
	mirror.buffers.erase(mirror.buffers.begin() + std::ptrdiff_t(index));
	// The current and last names may now name nothing; readers treat that as no buffer.
	mirror_listener().buffer_removed(index, id);
	mirror_listener().highlights_changed();
}

void process_buffer_activate(const Relay::EventData_BufferActivate &event) {
	Buffer *old_buffer = buffer_by_name(mirror.buffer_current);
	mirror.buffer_last = mirror.buffer_current;
	mirror.buffer_current = event.buffer_name;
	mirror.activated = true;

	Buffer *buffer = buffer_by_name(mirror.buffer_current);
	if (!buffer)
		return;

	if (old_buffer) {
		// Leaving: the visit is over, so its unread tail and mark go, and the field is kept.
		old_buffer->new_messages = 0;
		old_buffer->new_unimportant_messages = 0;
		old_buffer->highlighted = false;
		mirror_listener().take_input(old_buffer->input, old_buffer->input_start, old_buffer->input_end);
		old_buffer->history_at = old_buffer->history.size();
	}

	// A minimized window hides the buffer, so its highlight stays unseen.
	if (!mirror_listener().window_minimized())
		buffer->highlighted = false;

	mirror_listener().buffer_activated(*buffer, old_buffer ? old_buffer->id : 0);
}

void process_buffer_input(const Relay::EventData_BufferInput &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer)
		return;
	// Someone typing new text stays at the end; someone browsing keeps the entry shown.
	if (buffer->history_at == buffer->history.size())
		buffer->history_at++;
	buffer->history.push_back(event.text);
}

void process_buffer_clear(const Relay::EventData_BufferClear &event) {
	Buffer *buffer = buffer_by_name(event.buffer_name);
	if (!buffer)
		return;
	// The counters stay: the list keeps showing the relay's unread count.
	buffer->lines.clear();
	mirror_listener().buffer_cleared(*buffer);
}

void process_server_update(const Relay::EventData_ServerUpdate &event) {
	Server &server = mirror.servers[event.server_name];
	server.state = event.data ? event.data->state : Relay::ServerState{};
	server.user.clear();
	server.user_modes.clear();
	if (auto registered = dynamic_cast<const Relay::ServerData_Registered *>(event.data.get())) {
		server.user = registered->user;
		server.user_modes = registered->user_modes;
	}
	mirror_listener().prompt_changed();
}

void process_server_rename(const Relay::EventData_ServerRename &event) {
	auto it = mirror.servers.find(event.server_name);
	if (it == mirror.servers.end())
		return;
	// Renaming to the same name must not end in erasing the only entry.
	if (event.new_name != event.server_name) {
		Server server = it->second;
		mirror.servers.erase(it);
		mirror.servers[event.new_name] = std::move(server);
	}
	for (auto &buffer : mirror.buffers)
		if (buffer.server_name == event.server_name)
			buffer.server_name = event.new_name;
}

void process_server_remove(const Relay::EventData_ServerRemove &event) {
	// Buffers keep their server_name; the prompt notices at its next refresh.
	mirror.servers.erase(event.server_name);
}

template <typename Member>
const Member *as(const Relay::EventData &data) {
	return dynamic_cast<const Member *>(&data);
}

}  // namespace

void relay_process_message(const Relay::EventMessage &message) {
	if (!message.data)
		return;
	const Relay::EventData &data = *message.data;
	// Whatever an event changes is drawn once, when the batch it belongs to ends.
	EventBatch batch;
	switch (data.event) {
	case Relay::Event::ERROR:
		if (auto e = as<Relay::EventData_Error>(data))
			// The relay's text is only ever shown, in a box.
			relay_process_callbacks(e->command_seq, convert_text_for_control(e->error), nullptr);
		break;
	case Relay::Event::RESPONSE:
		if (auto e = as<Relay::EventData_Response>(data))
			relay_process_callbacks(e->command_seq, std::wstring(), e->data.get());
		break;
	case Relay::Event::PING:
		process_ping(message.event_seq);
		break;
	case Relay::Event::BUFFER_LINE:
		if (auto e = as<Relay::EventData_BufferLine>(data))
			process_buffer_line(*e);
		break;
	case Relay::Event::BUFFER_UPDATE:
		if (auto e = as<Relay::EventData_BufferUpdate>(data))
			process_buffer_update(*e);
		break;
	case Relay::Event::BUFFER_STATS:
		if (auto e = as<Relay::EventData_BufferStats>(data)) {
			mirror_listener().changing(MirrorChange::stats, buffer_by_name(e->buffer_name));
			process_buffer_stats(*e);
		}
		break;
	case Relay::Event::BUFFER_RENAME:
		if (auto e = as<Relay::EventData_BufferRename>(data)) {
			mirror_listener().changing(MirrorChange::rename, buffer_by_name(e->buffer_name));
			process_buffer_rename(*e);
		}
		break;
	case Relay::Event::BUFFER_REMOVE:
		if (auto e = as<Relay::EventData_BufferRemove>(data)) {
			mirror_listener().changing(MirrorChange::remove, buffer_by_name(e->buffer_name));
			process_buffer_remove(*e);
		}
		break;
	case Relay::Event::BUFFER_ACTIVATE:
		if (auto e = as<Relay::EventData_BufferActivate>(data)) {
			mirror_listener().changing(MirrorChange::activate, buffer_by_name(e->buffer_name));
			process_buffer_activate(*e);
		}
		break;
	case Relay::Event::BUFFER_INPUT:
		if (auto e = as<Relay::EventData_BufferInput>(data))
			process_buffer_input(*e);
		break;
	case Relay::Event::BUFFER_CLEAR:
		if (auto e = as<Relay::EventData_BufferClear>(data)) {
			mirror_listener().changing(MirrorChange::clear, buffer_by_name(e->buffer_name));
			process_buffer_clear(*e);
		}
		break;
	case Relay::Event::SERVER_UPDATE:
		if (auto e = as<Relay::EventData_ServerUpdate>(data))
			process_server_update(*e);
		break;
	case Relay::Event::SERVER_RENAME:
		if (auto e = as<Relay::EventData_ServerRename>(data))
			process_server_rename(*e);
		break;
	case Relay::Event::SERVER_REMOVE:
		if (auto e = as<Relay::EventData_ServerRemove>(data))
			process_server_remove(*e);
		break;
	default:
		break;
	}
}
