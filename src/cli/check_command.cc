// quillstone-cli check WORLD [--call-letters CC] [--format text|tsv|json]
// [--fail-on broken|any]: the world check, one finding a line in a stable
// order, then the count of each kind. Exits 0 when nothing of the severity
// asked for was found, 1 when something was, 2 when the world could not be
// read.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/check/world_check.h"
#include "core/data/cp437.h"
#include "core/editors/field_text.h"

namespace qst::cli {

namespace {

constexpr const char* kUsage =
    "  check WORLD [--call-letters CC] [--format text|tsv|json] [--fail-on broken|any]\n"
    "                                 every broken reference, out-of-list value and suspicious\n"
    "                                 exit in the world; exit 1 when any of the severity asked\n"
    "                                 for (default: broken references) is found\n";

// `field` as the field maps name it, for the machine-read formats; `label`
// as the editor labels it, for the text report.
struct Row {
  // The order of these members is the order RowOf fills them in. All seven are strings, so two
  // swapped by mistake would still compile.
  std::string file, record, field, label, value, kind, severity;
};

// Builds the printable form of one finding, shared by the three formats. The record text and the
// value go from CP437 to UTF-8 here, so Print writes them without converting again.
Row RowOf(const core::Finding& f) {
  return {core::InfoOf(f.record.file).entity, core::Cp437ToUtf8(core::RecordText(f.record)), f.field,
          core::FieldLabel(f.record.file, f.field), core::Cp437ToUtf8(f.value), core::KindText(f.kind),
          core::SeverityText(f.severity())};
}

// Tab-separated cells: tabs and line breaks inside a value become spaces.
std::string Cell(std::string text) {
  // Characters are replaced one for one, so the length stays the same: "a\r\nb" comes out with two
  // spaces between the letters.
  for (auto& ch : text) {
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return text;
}

// Writes the findings in the order the result holds them, then the count of each kind. Any format
// other than json and tsv falls through to the text report, so RunCheck has to refuse unknown
// names first.
void Print(std::ostream& out, const std::string& format, const core::WorldCheckResult& result) {
  // An ordered map, so the summary lists the kinds in the same order on every run. A kind without
  // findings gets no entry and no line.
  std::map<core::FindingKind, std::size_t> counts;
  for (const auto& f : result.findings) ++counts[f.kind];
  if (format == "json") {
    out << "{\"findings\": [";
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
      const Row r = RowOf(result.findings[i]);
      // The separator goes before each object, so there is never a trailing comma. With no
      // findings the array closes at once, as "[],".
      out << (i == 0 ? "\n" : ",\n") << "  {\"file\": " << JsonString(r.file) << ", \"record\": "
          << JsonString(r.record) << ", \"field\": " << JsonString(r.field) << ", \"value\": " << JsonString(r.value)
          << ", \"kind\": " << JsonString(r.kind) << ", \"severity\": " << JsonString(r.severity) << "}";
    }
    out << "],\n\"summary\": [";
    bool first = true;
    for (const auto& [kind, count] : counts) {
      out << (first ? "\n" : ",\n") << "  {\"kind\": " << JsonString(core::KindText(kind))
          << ", \"severity\": " << JsonString(core::SeverityText(core::SeverityOf(kind))) << ", \"count\": " << count
          << "}";
      first = false;
    }
    out << "],\n\"total\": " << result.findings.size() << "}\n";
    return;
  }
  if (format == "tsv") {
    out << "File\tRecord\tField\tValue\tKind\tSeverity\n";
    for (const auto& f : result.findings) {
      const Row r = RowOf(f);
      out << Cell(r.file) << '\t' << Cell(r.record) << '\t' << Cell(r.field) << '\t' << Cell(r.value) << '\t' << r.kind
          << '\t' << r.severity << "\n";
    }
    // The empty line separates two tables with different columns. Both headers are written even
    // when there are no findings.
    out << "\nKind\tSeverity\tCount\n";
    for (const auto& [kind, count] : counts) {
      out << core::KindText(kind) << '\t' << core::SeverityText(core::SeverityOf(kind)) << '\t' << count << "\n";
    }
    return;
  }
  for (const auto& f : result.findings) {
    const Row r = RowOf(f);
    out << r.file << " " << r.record << ": " << r.label << " = " << r.value << ": " << r.kind << " (" << r.severity
        << ")\n";
  }
  if (!result.findings.empty()) out << "\n";
  for (const auto& [kind, count] : counts) {
    out << core::KindText(kind) << " (" << core::SeverityText(core::SeverityOf(kind)) << "): " << count << "\n";
  }
  out << (result.findings.empty() ? std::string("no findings") : std::to_string(result.findings.size()) + " findings")
      << "\n";
}

// Checks every argument before opening the world, so a mistyped option costs no run. The report
// goes to `out` and refusals go to `err`, which keeps json and tsv output parseable.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--format", "--fail-on"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "check", error, kUsage);
  if (parsed->positional.size() != 1) return RefuseWithUsage(err, "check", "give one world folder", kUsage);
  const std::string format = parsed->value("--format").value_or("text");
  const std::string failOn = parsed->value("--fail-on").value_or("broken");
  if (format != "text" && format != "tsv" && format != "json") {
    return Refuse(err, "check", "--format '" + format + "': text, tsv or json");
  }
  if (failOn != "broken" && failOn != "any") return Refuse(err, "check", "--fail-on '" + failOn + "': broken or any");
  CliWorld world;
  if (!world.Open("check", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  StreamPrompter prompter("check", err);
  TerminalProgress progress;
  const core::WorldCheckResult result = core::CheckWorld(world.files, prompter, progress);
  // An incomplete check prints no report, so partial findings can't be taken for a full result.
  if (!result.complete) return kExitError;
  Print(out, format, result);
  // The exit status depends on severity, not on whether the report is empty. With the default
  // "broken", a world whose findings are all of lesser severity lists them and still exits with
  // kExitDone; "any" turns the same report into kExitFaults.
  for (const auto& f : result.findings) {
    if (failOn == "any" || f.severity() == core::Severity::Broken) return kExitFaults;
  }
  return kExitDone;
}

}  // namespace

// Stands outside the unnamed namespace because command_list.cc declares it by hand and links to
// it.
CommandEntry CheckCommand() { return {"check", kUsage, RunCheck}; }

}  // namespace qst::cli
