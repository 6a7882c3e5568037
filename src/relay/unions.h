// The union scheme shared by every message of the relay protocol: an enumeration of tags, an
// abstract base per union that holds only the tag, and one member class per tag deriving from the
// base as a virtual base. Union values live behind std::unique_ptr to the base; consumers reach
// a member's fields with dynamic_cast.
#pragma once

#include <cstdint>
#include <memory>

#include "relay/small_blocks.h"
#include "relay/xdr.h"

// <wingdi.h> defines ERROR as a macro, which would swallow the enumerators of that name below and
// wherever they are used. Nothing of ours uses the GDI region result it stands for.
#ifdef ERROR
#undef ERROR
#endif

namespace Relay {

// No enumeration has a value 0: on the wire 0 is always invalid.

// Commands, and the tag of a response: the value of the command answered.
enum class Command : int8_t {
	HELLO = 1,
	ACTIVE = 2,
	BUFFER_ACTIVATE = 3,
	BUFFER_INPUT = 4,
	BUFFER_TOGGLE_UNIMPORTANT = 5,
	PING = 6,
	PING_RESPONSE = 7,
	BUFFER_COMPLETE = 8,
	BUFFER_LOG = 9,
};

enum class Event : int8_t {
	ERROR = 1,
	RESPONSE = 2,
	PING = 3,
	BUFFER_LINE = 4,
	BUFFER_UPDATE = 5,
	BUFFER_STATS = 6,
	BUFFER_RENAME = 7,
	BUFFER_REMOVE = 8,
	BUFFER_ACTIVATE = 9,
	BUFFER_INPUT = 10,
	BUFFER_CLEAR = 11,
	SERVER_UPDATE = 12,
	SERVER_RENAME = 13,
	SERVER_REMOVE = 14,
};

// The pieces of formatted text.
enum class Item : int8_t {
	TEXT = 1,
	RESET = 2,
	FG_COLOR = 3,
	BG_COLOR = 4,
	FLIP_BOLD = 5,
	FLIP_ITALIC = 6,
	FLIP_UNDERLINE = 7,
	FLIP_INVERSE = 8,
	FLIP_CROSSED_OUT = 9,
	FLIP_MONOSPACE = 10,
};

enum class BufferKind : int8_t {
	GLOBAL = 1,
	SERVER = 2,
	CHANNEL = 3,
	PRIVATE_MESSAGE = 4,
};

enum class ServerState : int8_t {
	DISCONNECTED = 1,
	CONNECTING = 2,
	CONNECTED = 3,
	REGISTERED = 4,
	DISCONNECTING = 5,
};

// How a line is introduced. Not a union tag: any non-zero value decodes and is kept as it came,
// values beyond ACTION included.
enum class Rendition : int8_t {
	BARE = 1,
	INDENT = 2,
	STATUS = 3,
	ERROR = 4,
	JOIN = 5,
	PART = 6,
	ACTION = 7,
};

// Each base: `serialize` appends the member's tag and then its fields; `deserialize` reads the
// fields only, since the factory has consumed the tag to choose the member. Both stop with false
// at the first failure.

struct CommandData {
	Command command = {};
	virtual ~CommandData() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

struct ResponseData {
	Command command = {};
	virtual ~ResponseData() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

// Events and items are made and freed for every frame, so they take their storage from the small blocks.
struct EventData : SmallBlockStorage {
	Event event = {};
	virtual ~EventData() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

struct ItemData : SmallBlockStorage {
	Item item = {};
	virtual ~ItemData() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

struct BufferContext {
	BufferKind kind = {};
	virtual ~BufferContext() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

struct ServerData {
	ServerState state = {};
	virtual ~ServerData() = default;
	virtual bool serialize(CorvidXDR::Writer &writer) const = 0;
	virtual bool deserialize(CorvidXDR::Reader &reader) = 0;
};

// Factories, two per union. The tag form returns a new empty member, or null when the value names
// no member. The Reader form reads the tag, then the member, and returns null on any failure
// (a tag of 0 or one naming no member included: unknown members are never skipped).
std::unique_ptr<CommandData> readCommandData(Command command);
std::unique_ptr<CommandData> readCommandData(CorvidXDR::Reader &reader);
std::unique_ptr<ResponseData> readResponseData(Command command);
std::unique_ptr<ResponseData> readResponseData(CorvidXDR::Reader &reader);
std::unique_ptr<EventData> readEventData(Event event);
std::unique_ptr<EventData> readEventData(CorvidXDR::Reader &reader);
std::unique_ptr<ItemData> readItemData(Item item);
std::unique_ptr<ItemData> readItemData(CorvidXDR::Reader &reader);
std::unique_ptr<BufferContext> readBufferContext(BufferKind kind);
std::unique_ptr<BufferContext> readBufferContext(CorvidXDR::Reader &reader);
std::unique_ptr<ServerData> readServerData(ServerState state);
std::unique_ptr<ServerData> readServerData(CorvidXDR::Reader &reader);

}  // namespace Relay
