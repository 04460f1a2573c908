// Turning record numbers into names for display: each lookup is one keyed
// read through the shared game file (moving its position and replacing its
// shared record) and keeps no cache.
#pragma once

#include <cstdint>
#include <string>

namespace qst::core {

class GameFileSet;
class Prompter;

// "none" for 0 (nothing read); the not-found text when there is no such row;
// empty text after showing the error for any other failure; otherwise the
// field with all its stored characters.
std::string GetMonsterName(GameFileSet& files, Prompter& prompter, std::int32_t number);
std::string GetItemName(GameFileSet& files, Prompter& prompter, std::int32_t number);
std::string GetShopName(GameFileSet& files, Prompter& prompter, std::int32_t number);
std::string GetSpellName(GameFileSet& files, Prompter& prompter, std::int16_t number);
std::string GetShortSpellName(GameFileSet& files, Prompter& prompter, std::int32_t number);
// Line 1, 2 or 3 of a message; any other line gives empty text.
std::string GetMessageName(GameFileSet& files, Prompter& prompter, std::int32_t number, std::int16_t line);
// The start of the text of the last block of a LinkTo chain. Reads part 0 of
// each block. A chain that comes back to a block already read ends there.
// A number above 32767 cannot be keyed and throws the overflow failure.
std::string GetTextblock(GameFileSet& files, Prompter& prompter, std::int32_t number);
// What GetRoomName answers for a room it cannot read.
inline constexpr const char* kRoomDoesNotExist = "ROOM DOESN'T EXIST";
// The room's name, or kRoomDoesNotExist for any failure (no message).
std::string GetRoomName(GameFileSet& files, std::int32_t map, std::int32_t room);

}  // namespace qst::core
