// The operator's words for record-manager statuses.
#pragma once

#include <string>

namespace qst::core {

// The message text of a status; statuses 4, 5, 9, 11 and 12 add a second
// paragraph (CRLF CRLF, then a hint). A status without a text gives its number.
std::string StatusText(int status);

}  // namespace qst::core
