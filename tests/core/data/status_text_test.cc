/*
 * Compares the text StatusText gives for a status number with a table of exact strings.
 */
#include "core/data/status_text.h"

#include <gtest/gtest.h>

namespace qst::core {
namespace {

TEST(StatusText, TextsHintsAndNumbers) {
  const std::string hint = "Go to File --> Settings and set your Datfile Path and Call Letters";
  // Status 4 carries its number in brackets, 86 and 2007 have text without one, and 16, 0 and -1
  // come back as the bare number.
  const std::pair<int, std::string> cases[] = {
      {4, "Key Value Not Found (4)\r\n\r\nThe record you are trying to goto doesn't exist."},
      {5, "Duplicate Key Value (5)\r\n\r\nThat record already exists."},
      {9, "End-Of-File (9)\r\n\r\nYou are already at the beginning/end of the database, or the Database is empty."},
      {11, "Invalid Location (11)\r\n\r\n" + hint},
      {12, "File Not Found (12)\r\n\r\n" + hint},
      {3, "File Not Open (3)"},
      {15, "Pre-Image I/O Error  (15)"},
      {35, "Directory Error (35), Go to File --> Settings and set your Datfile Path"},
      {86, "File Table Full"},
      {2007, "Invalid Parameter"},
      {16, "16"},
      {0, "0"},
      {-1, "-1"},
  };
  // The status is printed on failure to tell which row was wrong.
  for (const auto& [status, text] : cases) EXPECT_EQ(StatusText(status), text) << status;
}

}  // namespace
}  // namespace qst::core
