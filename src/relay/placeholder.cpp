// Placeholder bodies until the codec lands.
#include "relay/relay.h"

namespace CorvidXDR {
// Fails for every input, zero bytes included, and empties `wide` first, so text the caller had
// there is lost.
bool utf8_to_wstring(const uint8_t *, uint64_t, std::wstring &wide) { wide.clear(); return false; }
// The other direction behaves alike: `utf8` is emptied and false returned, even for an empty
// string.
bool wstring_to_utf8(const std::wstring &, std::string &utf8) { utf8.clear(); return false; }
// The three read overloads here fail without touching their argument or the reader, so the
// caller's variable keeps its earlier value and must not be taken as decoded.
bool Reader::read(bool &) { return false; }
// read_string_list therefore fails at its first string, while a list with a count of 0 never gets
// here and still succeeds.
bool Reader::read(std::wstring &) { return false; }
bool Reader::read(std::vector<uint8_t> &) { return false; }
// append_tag casts to int8_t and so lands on this overload. Its false ends an && chain that starts
// with the tag before a field is written.
bool Writer::append(int8_t) { return false; }
bool Writer::append(uint8_t) { return false; }
// A bool argument matches this overload exactly, so flags such as `is_highlight` come here and not
// to the integer overloads.
bool Writer::append(bool) { return false; }
// append_string_list has already written its count when this fails: one string leaves a count of 1
// with nothing after it, while an empty list still returns true.
bool Writer::append(const std::wstring &) { return false; }
}
namespace Relay {
// A non-inline member function may have only one definition in a program. handshake.cpp defines
// this one as well, so a binary can link this body or that one, not both. The same goes for the
// other members that handshake.cpp or items.cpp also defines.
bool CommandMessage::serialize(CorvidXDR::Writer &) const { return false; }
// `command_seq` and `data` stay as they were, so a message that is reused still holds its previous
// command after false.
bool CommandMessage::deserialize(CorvidXDR::Reader &) { return false; }
bool EventMessage::serialize(CorvidXDR::Writer &) const { return false; }
bool EventMessage::deserialize(CorvidXDR::Reader &) { return false; }
// Each union has two overloads, one taking the tag value and one taking the reader. Both return
// null here, so callers must test the pointer before using it.
std::unique_ptr<CommandData> readCommandData(Command) { return nullptr; }
// Null is how failure is reported; CommandMessage::deserialize in handshake.cpp turns it into
// false. The reader isn't advanced.
std::unique_ptr<CommandData> readCommandData(CorvidXDR::Reader &) { return nullptr; }
std::unique_ptr<ResponseData> readResponseData(Command) { return nullptr; }
// For EventData_Response::deserialize in handshake.cpp this null arrives after `command_seq` has
// been read, so the event is left with a new number and no data.
std::unique_ptr<ResponseData> readResponseData(CorvidXDR::Reader &) { return nullptr; }
std::unique_ptr<EventData> readEventData(Event) { return nullptr; }
std::unique_ptr<EventData> readEventData(CorvidXDR::Reader &) { return nullptr; }
std::unique_ptr<ItemData> readItemData(Item) { return nullptr; }
// read_item_list stops at its first item because of this null. A count of 0 skips the loop, so an
// empty list still decodes.
std::unique_ptr<ItemData> readItemData(CorvidXDR::Reader &) { return nullptr; }
// This union is selected by a BufferKind and the next by a ServerState, where the commands and
// responses above share Command.
std::unique_ptr<BufferContext> readBufferContext(BufferKind) { return nullptr; }
std::unique_ptr<BufferContext> readBufferContext(CorvidXDR::Reader &) { return nullptr; }
std::unique_ptr<ServerData> readServerData(ServerState) { return nullptr; }
std::unique_ptr<ServerData> readServerData(CorvidXDR::Reader &) { return nullptr; }
// False comes before even the tag is written, so the writer is unchanged, unlike a failure halfway
// through a chain of appends.
bool CommandData_Hello::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_Hello::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_Active::serialize(CorvidXDR::Writer &) const { return false; }
// A type without fields fails here too, so false from this body says nothing about the bytes in
// the reader.
bool CommandData_Active::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_Ping::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_Ping::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_PingResponse::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_PingResponse::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_Error::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_Error::deserialize(CorvidXDR::Reader &) { return false; }
// A null `data` and a valid one give the same result, since no field is looked at.
bool EventData_Response::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_Response::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_Ping::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_Ping::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_Hello::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_Hello::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_Active::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_Active::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_Ping::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_Ping::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_PingResponse::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_PingResponse::deserialize(CorvidXDR::Reader &) { return false; }
// The buffer commands follow the same contract: false, with the writer, the reader and the
// object's own fields untouched.
bool CommandData_BufferActivate::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_BufferActivate::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_BufferInput::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_BufferInput::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_BufferToggleUnimportant::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_BufferToggleUnimportant::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_BufferComplete::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_BufferComplete::deserialize(CorvidXDR::Reader &) { return false; }
bool CommandData_BufferLog::serialize(CorvidXDR::Writer &) const { return false; }
bool CommandData_BufferLog::deserialize(CorvidXDR::Reader &) { return false; }
// Responses are types separate from the commands they answer, so each needs its own pair of bodies
// even where the names match.
bool ResponseData_BufferActivate::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_BufferActivate::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_BufferInput::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_BufferInput::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_BufferToggleUnimportant::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_BufferToggleUnimportant::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_BufferComplete::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_BufferComplete::deserialize(CorvidXDR::Reader &) { return false; }
bool ResponseData_BufferLog::serialize(CorvidXDR::Writer &) const { return false; }
bool ResponseData_BufferLog::deserialize(CorvidXDR::Reader &) { return false; }
// The rendition is not examined, so 0 and other values fail alike.
bool EventData_BufferLine::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferLine::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_Text::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_Text::deserialize(CorvidXDR::Reader &) { return false; }
// Because an item's serialize returns false, append_item_list gives up at its first item, with the
// count already written; an empty list still succeeds.
bool ItemData_Reset::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_Reset::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FgColor::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FgColor::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_BgColor::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_BgColor::deserialize(CorvidXDR::Reader &) { return false; }
// The toggles are separate types with separate overrides, so each one needs both bodies defined or
// its virtual functions won't link.
bool ItemData_FlipBold::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipBold::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FlipItalic::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipItalic::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FlipUnderline::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipUnderline::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FlipInverse::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipInverse::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FlipCrossedOut::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipCrossedOut::deserialize(CorvidXDR::Reader &) { return false; }
bool ItemData_FlipMonospace::serialize(CorvidXDR::Writer &) const { return false; }
bool ItemData_FlipMonospace::deserialize(CorvidXDR::Reader &) { return false; }
// The contexts override the same two functions, and a caller holding a base pointer gets false
// whichever kind it points to.
bool BufferContext_Global::serialize(CorvidXDR::Writer &) const { return false; }
bool BufferContext_Global::deserialize(CorvidXDR::Reader &) { return false; }
bool BufferContext_Server::serialize(CorvidXDR::Writer &) const { return false; }
bool BufferContext_Server::deserialize(CorvidXDR::Reader &) { return false; }
bool BufferContext_Channel::serialize(CorvidXDR::Writer &) const { return false; }
bool BufferContext_Channel::deserialize(CorvidXDR::Reader &) { return false; }
bool BufferContext_PrivateMessage::serialize(CorvidXDR::Writer &) const { return false; }
bool BufferContext_PrivateMessage::deserialize(CorvidXDR::Reader &) { return false; }
// One pair per server state; the result doesn't depend on the state.
bool ServerData_Disconnected::serialize(CorvidXDR::Writer &) const { return false; }
bool ServerData_Disconnected::deserialize(CorvidXDR::Reader &) { return false; }
bool ServerData_Connecting::serialize(CorvidXDR::Writer &) const { return false; }
bool ServerData_Connecting::deserialize(CorvidXDR::Reader &) { return false; }
bool ServerData_Connected::serialize(CorvidXDR::Writer &) const { return false; }
bool ServerData_Connected::deserialize(CorvidXDR::Reader &) { return false; }
bool ServerData_Registered::serialize(CorvidXDR::Writer &) const { return false; }
bool ServerData_Registered::deserialize(CorvidXDR::Reader &) { return false; }
bool ServerData_Disconnecting::serialize(CorvidXDR::Writer &) const { return false; }
bool ServerData_Disconnecting::deserialize(CorvidXDR::Reader &) { return false; }
// A caller that checks the result sees a failed event; one that ignores it goes on with the values
// the object had before the call.
bool EventData_BufferUpdate::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferUpdate::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferStats::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferStats::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferRename::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferRename::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferRemove::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferRemove::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferActivate::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferActivate::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferInput::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferInput::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_BufferClear::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_BufferClear::deserialize(CorvidXDR::Reader &) { return false; }
// The server events end the list under the same rule: no bytes consumed or produced, and false
// returned.
bool EventData_ServerUpdate::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_ServerUpdate::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_ServerRename::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_ServerRename::deserialize(CorvidXDR::Reader &) { return false; }
bool EventData_ServerRemove::serialize(CorvidXDR::Writer &) const { return false; }
bool EventData_ServerRemove::deserialize(CorvidXDR::Reader &) { return false; }
}
