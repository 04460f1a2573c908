/*
 * Turns a record-manager status into message text by searching one constant table. The
 * one-argument StatusText does the lookup, its two-argument overload appends a cause to that
 * result, and SaveStatusText chooses between the two by status. The table is the only thing they
 * share and it never changes, so calls need no order and leave nothing behind.
 */
#include "core/data/status_text.h"

#include <algorithm>
#include <iterator>

namespace qst::core {
namespace {

// A null `hint` means the message is a single paragraph. `text` is set in each row, and StatusText
// relies on that, as it tests only `hint` for null.
struct Entry {
  int status;
  const char* text;
  const char* hint;
};

// The numbers have gaps (16 and 42 have no row, for instance), so a row's position says nothing
// about its status and the lookup has to compare `status`. Should a number ever stand twice, the
// first row wins. The number shown in brackets is part of the literal and has to be kept equal to
// `status` by hand; rows from 86 on show none. Status 35 carries its advice inside `text`, so it
// stays in one paragraph.
constexpr Entry kEntries[] = {
    {1, "Invalid Operation (1)", nullptr},
    {2, "Disk I/O Error (2)", nullptr},
    {3, "File Not Open (3)", nullptr},
    {4, "Key Value Not Found (4)", "The record you are trying to goto doesn't exist."},
    {5, "Duplicate Key Value (5)", "That record already exists."},
    {6, "Invalid Key Number (6)", nullptr},
    {7, "Different Key Number (7)", nullptr},
    {8, "Invalid Positioning (8)", nullptr},
    {9, "End-Of-File (9)", "You are already at the beginning/end of the database, or the Database is empty."},
    {10, "Modifiable Index Value Error (10)", nullptr},
    {11, "Invalid Location (11)", "Go to File --> Settings and set your Datfile Path and Call Letters"},
    {12, "File Not Found (12)", "Go to File --> Settings and set your Datfile Path and Call Letters"},
    {13, "Extended File Error (13)", nullptr},
    {14, "Pre-Image Open Error (14)", nullptr},
    {15, "Pre-Image I/O Error  (15)", nullptr},
    {17, "Close Error (17)", nullptr},
    {18, "Disk Full (18)", nullptr},
    {19, "Unrecoverable Error (19)", nullptr},
    {20, "Record Manager Inactive (20)", nullptr},
    {21, "Index Buffer Too Short (21)", nullptr},
    {22, "Data Buffer Length (22)", nullptr},
    {23, "Position Block Length (23)", nullptr},
    {24, "Page Size Error (24)", nullptr},
    {25, "Create I/O Error (25)", nullptr},
    {26, "Number of Keys (26)", nullptr},
    {27, "Invalid Key Position (27)", nullptr},
    {28, "Invalid Record Length (28)", nullptr},
    {29, "Invalid Key Length (29)", nullptr},
    {30, "Not A Btrieve File (30)", nullptr},
    {35, "Directory Error (35), Go to File --> Settings and set your Datfile Path", nullptr},
    {36, "Transaction Error (36)", nullptr},
    {37, "Transaction Is Active (37)", nullptr},
    {38, "Transaction Control File I/O Error (38)", nullptr},
    {39, "End/Abort Transaction Error (39)", nullptr},
    {40, "Transaction Max Files (40)", nullptr},
    {41, "Operation Not Allowed (41)", nullptr},
    {43, "Invalid Record Access (43)", nullptr},
    {44, "Null Index Path (44)", nullptr},
    {46, "Access To File Denied (46)", nullptr},
    {51, "Invalid Owner (51)", nullptr},
    {52, "Error Writing Cache (52)", nullptr},
    {54, "Variable Page Error During a Step Direct operation (54)", nullptr},
    {55, "Autoincrement Error (55)", nullptr},
    {58, "Compression Buffer Too Short (58)", nullptr},
    {66, "Maximum Number of Open Databases Exceeded (66)", nullptr},
    {67, "Rl Could Not Open SQL Data Dictionaries (67)", nullptr},
    {68, "Rl Cascades Too Deeply (68)", nullptr},
    {69, "Rl Cascade Error (69)", nullptr},
    {71, "Rl Definitions Violation (71)", nullptr},
    {72, "Rl Referenced File Could Not Be Opnend (72)", nullptr},
    {73, "Rl Definition Out Of Sync (73)", nullptr},
    {76, "Rl Referenced File Conflict (76)", nullptr},
    {77, "Wait Error (77)", nullptr},
    {78, "Deadlock Detected (78)", nullptr},
    {79, "Programming Error (79)", nullptr},
    {80, "Conflict (80)", nullptr},
    {81, "Lock Error (81)", nullptr},
    {82, "Lost Position (82)", nullptr},
    {83, "Read Outside Transaction (83)", nullptr},
    {84, "Record In Use (84)", nullptr},
    {85, "File In Use (85)", nullptr},
    {86, "File Table Full", nullptr},
    {87, "Handle Table Full", nullptr},
    {88, "Incompatible Mode Error", nullptr},
    {90, "Redirected Device Table Full", nullptr},
    {91, "Server Error", nullptr},
    {92, "Transaction Table Full", nullptr},
    {93, "Incompatible Lock Type", nullptr},
    {94, "Permission Error", nullptr},
    {95, "Session No Longer Valid", nullptr},
    {96, "Communications Environment Error", nullptr},
    {97, "Data Message Too Small", nullptr},
    {98, "Internal Transaction Error", nullptr},
    {100, "No Cache Buffers Available", nullptr},
    {101, "No OS Memory Availabl", nullptr},
    {102, "Not Enough Stack space", nullptr},
    {1001, "Lock Option Out Of Range", nullptr},
    {1002, "Memory Allocation Error", nullptr},
    {1003, "Memory Option Too Small", nullptr},
    {1004, "Page Size Option Out Of Range", nullptr},
    {1005, "Invalid Pre-Image Drive Option", nullptr},
    {1007, "Files Option Out of Range", nullptr},
    {1008, "Invalid Initialization Option", nullptr},
    {1009, "Invalid Transaction File Open", nullptr},
    {1011, "Compression Buffer Out Of Range", nullptr},
    {1013, "Task Table Full", nullptr},
    {1014, "Stop Warning", nullptr},
    {1015, "Invalid Pointer", nullptr},
    {1016, "Already Initialized", nullptr},
    {2001, "Insufficient Memory", nullptr},
    {2003, "No Local Access Allowed", nullptr},
    {2006, "No Available SPX Connection", nullptr},
    {2007, "Invalid Parameter", nullptr},
};

}  // namespace

// Status 5 gives "Duplicate Key Value (5)", a blank line and "That record already exists."; status
// 16 gives just "16". Success has no row either, so 0 would give "0".
std::string StatusText(int status) {
  const auto* end = std::end(kEntries);
  const auto* it = std::find_if(std::begin(kEntries), end, [&](const Entry& e) { return e.status == status; });
  // This has to come before `it` is used, because `end` points past the last row.
  if (it == end) return std::to_string(status);
  std::string text = it->text;
  // Appending a null pointer to a string is undefined, so rows without a hint must skip this.
  if (it->hint != nullptr) {
    text += "\r\n\r\n";
    text += it->hint;
  }
  return text;
}

// The cause comes after any hint: status 4 with a cause makes three paragraphs, status 2 with a
// cause makes two. A status without a row gives its number and then the cause.
std::string StatusText(int status, const std::string& cause) {
  std::string text = StatusText(status);
  // Without this test an empty cause would leave the message ending in blank lines.
  if (!cause.empty()) {
    text += "\r\n\r\n";
    text += cause;
  }
  return text;
}

// The cause is dropped for all statuses but 85: 84 with a cause still reads only "Record In Use
// (84)", while 85 reads "File In Use (85)" followed by the cause.
std::string SaveStatusText(int status, const std::string& cause) {
  return status == 85 ? StatusText(status, cause) : StatusText(status);
}

}  // namespace qst::core
