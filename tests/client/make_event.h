// Decoded events built in memory, as the decoder would hand them to event processing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/relay.h"

namespace make {

using Event = std::unique_ptr<Relay::EventData>;
using Context = std::unique_ptr<Relay::BufferContext>;
using Items = std::vector<std::unique_ptr<Relay::ItemData>>;

// The members are filled in through the concrete type; the return then converts the pointer to the
// base type that the item lists hold.
inline std::unique_ptr<Relay::ItemData> text(const std::wstring &value) {
	auto item = std::make_unique<Relay::ItemData_Text>();
	item->text = value;
	return item;
}

// The index is stored unchecked, so tests can pass -1 for the default colour or values above the
// palette.
inline std::unique_ptr<Relay::ItemData> fg(short color) {
	auto item = std::make_unique<Relay::ItemData_FgColor>();
	item->color = color;
	return item;
}

inline std::unique_ptr<Relay::ItemData> bg(short color) {
	auto item = std::make_unique<Relay::ItemData_BgColor>();
	item->color = color;
	return item;
}

// The formatting items without a value of their own.
template <typename Flip> std::unique_ptr<Relay::ItemData> flip() { return std::make_unique<Flip>(); }
// An item of this kind toggles its effect and does not set it: bold() twice before a text leaves
// that text plain.
inline std::unique_ptr<Relay::ItemData> bold() { return flip<Relay::ItemData_FlipBold>(); }
inline std::unique_ptr<Relay::ItemData> italic() { return flip<Relay::ItemData_FlipItalic>(); }
inline std::unique_ptr<Relay::ItemData> underline() { return flip<Relay::ItemData_FlipUnderline>(); }
inline std::unique_ptr<Relay::ItemData> crossed() { return flip<Relay::ItemData_FlipCrossedOut>(); }
inline std::unique_ptr<Relay::ItemData> inverse() { return flip<Relay::ItemData_FlipInverse>(); }
inline std::unique_ptr<Relay::ItemData> mono() { return flip<Relay::ItemData_FlipMonospace>(); }
// Built like the flips because it has no value either, but it clears the whole format instead of
// toggling one part.
inline std::unique_ptr<Relay::ItemData> reset() { return flip<Relay::ItemData_Reset>(); }

// Takes the items by value and moves them in, since unique_ptr cannot be copied and a braced
// vector initialiser would have to copy. The fold over the comma runs left to right, so the list
// keeps the order of the arguments. With no arguments it returns an empty list.
template <typename... Item>
Items items(Item... list) {
	Items result;
	(result.push_back(std::move(list)), ...);
	return result;
}

inline Context global() { return std::make_unique<Relay::BufferContext_Global>(); }

inline Context server(const std::wstring &server_name) {
	auto context = std::make_unique<Relay::BufferContext_Server>();
	context->server_name = server_name;
	return context;
}

// Takes over the topic's items; {} gives a channel without a topic.
inline Context channel(const std::wstring &server_name, Items topic, const std::wstring &modes) {
	auto context = std::make_unique<Relay::BufferContext_Channel>();
	context->server_name = server_name;
	context->topic = std::move(topic);
	context->modes = modes;
	return context;
}

inline Context query(const std::wstring &server_name) {
	auto context = std::make_unique<Relay::BufferContext_PrivateMessage>();
	context->server_name = server_name;
	return context;
}

// The default argument is evaluated anew at each call, so an event that leaves the context out
// still owns one of its own.
inline Event update(const std::wstring &name, Context context = global(), bool hide_unimportant = false) {
	auto event = std::make_unique<Relay::EventData_BufferUpdate>();
	event->buffer_name = name;
	event->hide_unimportant = hide_unimportant;
	event->context = std::move(context);
	return event;
}

// The numbers go in as given, with no check of one against the other.
inline Event stats(const std::wstring &name, uint32_t new_messages, uint32_t new_unimportant, bool highlighted) {
	auto event = std::make_unique<Relay::EventData_BufferStats>();
	event->buffer_name = name;
	event->new_messages = new_messages;
	event->new_unimportant_messages = new_unimportant;
	event->highlighted = highlighted;
	return event;
}

// The first name is the one the buffer has before the event.
inline Event rename(const std::wstring &name, const std::wstring &new_name) {
	auto event = std::make_unique<Relay::EventData_BufferRename>();
	event->buffer_name = name;
	event->new_name = new_name;
	return event;
}

inline Event remove(const std::wstring &name) {
	auto event = std::make_unique<Relay::EventData_BufferRemove>();
	event->buffer_name = name;
	return event;
}

inline Event activate(const std::wstring &name) {
	auto event = std::make_unique<Relay::EventData_BufferActivate>();
	event->buffer_name = name;
	return event;
}

// Inside this function text is the string parameter and hides the item builder of that name.
inline Event input(const std::wstring &name, const std::wstring &text) {
	auto event = std::make_unique<Relay::EventData_BufferInput>();
	event->buffer_name = name;
	event->text = text;
	return event;
}

inline Event clear(const std::wstring &name) {
	auto event = std::make_unique<Relay::EventData_BufferClear>();
	event->buffer_name = name;
	return event;
}

// The parameter is named value because text would hide the builder called below. The highlight and
// leak flags are not set here; a test that needs them casts the event back to its concrete type
// before processing it.
inline Event line(const std::wstring &name, const std::wstring &value) {
	auto event = std::make_unique<Relay::EventData_BufferLine>();
	event->buffer_name = name;
	event->rendition = Relay::Rendition::BARE;
	// A fixed time, so that results do not depend on the clock.
	event->when = 1000;
	event->items = items(text(value));
	return event;
}

// Gives the data part alone, to be handed to server_update, which wraps it in an event and takes
// ownership.
inline std::unique_ptr<Relay::ServerData> registered(const std::wstring &user, const std::wstring &user_modes) {
	auto data = std::make_unique<Relay::ServerData_Registered>();
	data->user = user;
	data->user_modes = user_modes;
	return data;
}

inline Event server_update(const std::wstring &name, std::unique_ptr<Relay::ServerData> data) {
	auto event = std::make_unique<Relay::EventData_ServerUpdate>();
	event->server_name = name;
	event->data = std::move(data);
	return event;
}

inline Event server_rename(const std::wstring &name, const std::wstring &new_name) {
	auto event = std::make_unique<Relay::EventData_ServerRename>();
	event->server_name = name;
	event->new_name = new_name;
	return event;
}

inline Event server_remove(const std::wstring &name) {
	auto event = std::make_unique<Relay::EventData_ServerRemove>();
	event->server_name = name;
	return event;
}

inline Event ping() { return std::make_unique<Relay::EventData_Ping>(); }

// The sequence number ties the answer to a command: to be matched it must be that of one already
// sent, as read from relay_link.command_seq after the sending.
inline Event error(uint32_t command_seq, const std::wstring &text) {
	auto event = std::make_unique<Relay::EventData_Error>();
	event->command_seq = command_seq;
	event->error = text;
	return event;
}

// Matched to its command by number like an error, but carries result data, whose ownership passes
// to the event.
inline Event response(uint32_t command_seq, std::unique_ptr<Relay::ResponseData> data) {
	auto event = std::make_unique<Relay::EventData_Response>();
	event->command_seq = command_seq;
	event->data = std::move(data);
	return event;
}

}  // namespace make
