// The operator's words for record-manager statuses.
#pragma once

#include <string>

namespace qst::core {

// The message text of a status; statuses 4, 5, 9, 11 and 12 add a second
// paragraph (CRLF CRLF, then a hint). A status without a text gives its number.
std::string StatusText(int status);
// The same, followed by `cause` as a paragraph of its own when there is one:
// the record manager's words for the failure, which name the file as it is on
// disk and say what went wrong (the operating system's own words included).
std::string StatusText(int status, const std::string& cause);
// The status text of a save that could not read or write its row: with the
// record manager's words when another program holds the file (status 85),
// since the operator has to know which program to close; the status text
// alone otherwise.
std::string SaveStatusText(int status, const std::string& cause);

}  // namespace qst::core
