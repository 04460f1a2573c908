/*
 * Checks how a command line becomes an opened world: splitting the arguments, reading whole
 * numbers, and finding and opening the game files. Argument parsing yields positional words and
 * option values or an error text, and number reading yields a value or an error text, so the tests
 * check the result and the message together. Opening a world takes the call letters if they were
 * given and otherwise finds them from the file names in the folder. Its errors go to the stream
 * passed in, after a prefix naming the program and the command.
 */
#include "cli/world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "core/demo/demo_world.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

// A failed ASSERT leaves only this helper, not the test that called it. The folder need not exist
// beforehand, as the calls for "two" and "broken" show.
void WriteWorld(const fs::path& folder, const std::string& letters) {
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(folder.string(), letters, core::DemoSize::Small, message), 0) << message;
}

TEST(CliWorld, FindsTheOneSetOfGameFilesWithoutCallLetters) {
  test::TempDir dir;
  WriteWorld(dir.path(), "qx");
  std::ostringstream err;
  CliWorld world;
  ASSERT_TRUE(world.Open("check", dir.path().string(), std::nullopt, err)) << err.str();
  EXPECT_EQ(world.callLetters, "qx");
  EXPECT_TRUE(world.files.file(core::GameFileId::Room).open);
  EXPECT_FALSE(world.files.raceList.empty());
  // The folder is held with a separator at its end.
  EXPECT_EQ(world.folder.back(), fs::path::preferred_separator);
}

TEST(CliWorld, NamesTheCauseWhenTheWorldCannotBeChosenOrOpened) {
  test::TempDir dir;
  fs::create_directories(dir / "empty");
  WriteWorld(dir / "two", "aa");
  WriteWorld(dir / "two", "bb");
  WriteWorld(dir / "broken", "cc");
  fs::remove(dir / "broken" / "WCCITEM2.DB");
  // Every entry of `words` must occur somewhere in the error text; their order is not checked.
  struct Case {
    fs::path folder;
    std::optional<std::string> letters;
    std::vector<std::string> words;
  };
  // A folder with one store missing still shows its call letters, so "broken" gets as far as
  // opening and fails on that store alone. Letters that match no files fail on many stores, and
  // naming both race and bank shows that opening does not stop at the first failure.
  const std::vector<Case> cases = {
      {dir / "missing", std::nullopt, {"missing: no such folder"}},
      {dir / "empty", std::nullopt, {"no game files here"}},
      {dir / "two", std::nullopt, {"several sets", "aa bb", "--call-letters"}},
      {dir / "broken", std::nullopt, {"wccitem2.dat: File Not Found (12)"}},
      {dir / "two", std::string("zz"), {"wzzrace2.dat: File Not Found (12)", "wzzbank2.dat"}},
  };
  for (const auto& c : cases) {
    // A new stream and world for each case keep one failure's text or half-opened files from
    // reaching the next.
    std::ostringstream err;
    CliWorld world;
    EXPECT_FALSE(world.Open("check", c.folder.string(), c.letters, err)) << c.folder;
    for (const auto& w : c.words) EXPECT_NE(err.str().find(w), std::string::npos) << err.str();
    EXPECT_EQ(err.str().rfind("quillstone-cli: check: ", 0), 0u) << err.str();
  }
  // The folder that was refused above as ambiguous opens once one of its two sets is named.
  std::ostringstream err;
  CliWorld chosen;
  EXPECT_TRUE(chosen.Open("check", (dir / "two").string(), std::string("bb"), err)) << err.str();
}

TEST(CliArgs, SplitsPositionalWordsOptionsAndFlags) {
  std::string error;
  // The first word is the command's own name and is left out of the positional words. Options may
  // stand between positional words: "Items" is taken as the value of --only, so "W" and "OUT"
  // remain. --call-letters is accepted although neither list names it.
  const auto parsed = ParseArgs({"export", "W", "--only", "Items", "OUT", "--access", "--call-letters", "cc"},
                                {"--only"}, {"--access"}, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->positional, (std::vector<std::string>{"W", "OUT"}));
  EXPECT_EQ(parsed->value("--only"), "Items");
  EXPECT_EQ(parsed->value("--call-letters"), "cc");
  EXPECT_TRUE(parsed->has("--access"));
  EXPECT_FALSE(ParseArgs({"export", "--only"}, {"--only"}, {}, error));
  EXPECT_EQ(error, "--only needs a value");
  EXPECT_FALSE(ParseArgs({"export", "--frob"}, {}, {}, error));
  EXPECT_EQ(error, "unknown option --frob");
}

// "-" and negative numbers are words; every other word with a leading "-" is
// an option, taken once, with its value where it has one.
TEST(CliArgs, RefusesWhatIsNoOptionOfTheCommand) {
  std::string error;
  // "-7" may follow --from as its value because it counts as a word, whereas "--hex" in the same
  // place below leaves --from without one.
  const auto words = ParseArgs({"c", "-", "-5", "--from", "-7"}, {"--from"}, {}, error);
  ASSERT_TRUE(words) << error;
  EXPECT_EQ(words->positional, (std::vector<std::string>{"-", "-5"}));
  EXPECT_EQ(words->value("--from"), "-7");
  // `callLetters` is passed as the last argument of the parser; false turns --call-letters into an
  // unknown option. A repeated option is refused even when both values are the same.
  const struct {
    std::vector<std::string> args;
    bool callLetters;
    std::string error;
  } cases[] = {
      {{"c", "-x"}, true, "unknown option -x"},
      {{"c", "--"}, true, "unknown option --"},
      {{"c", "--from=3"}, true, "unknown option --from=3"},
      {{"c", "--hex", "--hex"}, true, "--hex given twice"},
      {{"c", "--from", "1", "--from", "1"}, true, "--from given twice"},
      {{"c", "--from", "--hex"}, true, "--from needs a value"},
      {{"c", "--call-letters", "cc"}, false, "unknown option --call-letters"},
      {{"c", "--call-letters", "abc"}, true, "--call-letters 'abc': one or two letters or digits"},
      {{"c", "--call-letters", ""}, true, "--call-letters '': one or two letters or digits"},
      {{"c", "--call-letters", "."}, true, "--call-letters '.': one or two letters or digits"},
  };
  for (const auto& c : cases) {
    // Cleared so that a message left by the previous case cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(ParseArgs(c.args, {"--from"}, {"--hex"}, error, c.callLetters)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // One or two characters, digits included, are accepted and keep their case.
  for (const char* letters : {"x", "q7", "ZZ"}) {
    const auto parsed = ParseArgs({"c", "--call-letters", letters}, {}, {}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->value("--call-letters"), letters);
  }
}

// A number is taken as written or not at all: no leading number of a longer
// text, no rounding, no clamping, no wrap at the width of a type.
TEST(CliArgs, WholeNumbersAreReadLiterallyWithinTheirRange) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Both bounds belong to the range, so 2 and 20 pass for 2 to 20 while 1 and 21 fail. Numbers too
  // wide for 64 bits must be called out of range, not wrapped: 18446744073709551617 is 2 to the
  // 64th plus 1 and would otherwise come out as 1. Text that is no plain decimal number gets the
  // other message, even where its value would be whole, as with "3.0" and "1e3".
  const struct {
    const char* text;
    std::int64_t low, high;
    std::optional<std::int64_t> value;
    const char* error;
  } cases[] = {
      {"7", 2, 20, 7, ""},
      {"+7", 2, 20, 7, ""},
      {"007", 2, 20, 7, ""},
      {"2", 2, 20, 2, ""},
      {"20", 2, 20, 20, ""},
      {"-32768", -32768, 32767, -32768, ""},
      {"9223372036854775807", kMin, kMax, kMax, ""},
      {"-9223372036854775808", kMin, kMax, kMin, ""},
      {"1", 2, 20, std::nullopt, "N '1': out of range (2 to 20)"},
      {"21", 2, 20, std::nullopt, "N '21': out of range (2 to 20)"},
      {"-5", 1, 4294967295, std::nullopt, "N '-5': out of range (1 to 4294967295)"},
      {"9223372036854775808", kMin, kMax, std::nullopt, "N '9223372036854775808': out of range"},
      {"-9223372036854775809", kMin, kMax, std::nullopt, "N '-9223372036854775809': out of range"},
      {"18446744073709551617", kMin, kMax, std::nullopt, "N '18446744073709551617': out of range"},
      {"", 2, 20, std::nullopt, "N '': not a whole number"},
      {"+", 2, 20, std::nullopt, "N '+': not a whole number"},
      {"-", 2, 20, std::nullopt, "N '-': not a whole number"},
      {"+-5", kMin, kMax, std::nullopt, "N '+-5': not a whole number"},
      {"2.5", 2, 20, std::nullopt, "N '2.5': not a whole number"},
      {"3.0", 2, 20, std::nullopt, "N '3.0': not a whole number"},
      {"5abc", 2, 20, std::nullopt, "N '5abc': not a whole number"},
      {"abc", 2, 20, std::nullopt, "N 'abc': not a whole number"},
      {" 5", 2, 20, std::nullopt, "N ' 5': not a whole number"},
      {"5 ", 2, 20, std::nullopt, "N '5 ': not a whole number"},
      {"1e3", kMin, kMax, std::nullopt, "N '1e3': not a whole number"},
      {"0x10", kMin, kMax, std::nullopt, "N '0x10': not a whole number"},
      {"\xd9\xa3", kMin, kMax, std::nullopt, "N '\xd9\xa3': not a whole number"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(WholeNumber("N", c.text, c.low, c.high, error), c.value) << c.text;
    if (c.value) {
      EXPECT_EQ(error, "") << c.text;
    } else {
      // Compared as a prefix because the cases beyond 64 bits give only the start of the message,
      // without the bounds.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
    }
  }
}

}  // namespace
}  // namespace qst::cli
