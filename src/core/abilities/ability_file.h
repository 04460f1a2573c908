// ability.mdb: the ability table kept in an Access database in the program
// folder, table "TABLE" with "Number", "Name", "Description", "RED", "GREEN"
// and "BLUE".
#pragma once

#include <filesystem>
#include <string>

#include "core/abilities/ability_table.h"

namespace qst::core {

class Prompter;

inline constexpr const char* kAbilityFileName = "ability.mdb";

// Reads the table as it is stored (a file made by Access too), rows in
// stored order.
bool LoadAbilityFile(const std::filesystem::path& path, AbilityTable& table, std::string& error);
// Writes the whole table as a new file beside the old one and moves it over
// it, so a crash leaves the old table or the new one.
bool SaveAbilityFile(const std::filesystem::path& path, const AbilityTable& table, std::string& error);

// At start-up: the table of the program folder; a missing file is written
// with the default table first. When the file cannot be read or written the
// operator is told and the program goes on with an empty table.
void OpenAbilityTable(const std::filesystem::path& programFolder, AbilityTable& table, Prompter& prompter);

}  // namespace qst::core
