/*
 * Generates a small world on disk, opens it through one record manager, and lets a second one
 * change the same stores. The second side takes its settings from the first, so an OpenDemoWorld
 * must be built before an OtherProgram. Each failure is thrown as a runtime_error, which ends the
 * test's setup or step at once.
 */
#include "support/demo_world.h"

#include <stdexcept>

#include "core/demo/demo_world.h"

namespace qst::test {

OpenDemoWorld::OpenDemoWorld() {
  std::string message;
  if (core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message) != 0) {
    throw std::runtime_error(message);
  }
  settings.Set("Settings", "DatCallLetters", "cc");
  settings.Set("Settings", "WGPath", dir.path().string() + "/");
  files = std::make_unique<core::GameFileSet>(manager);
  if (!core::OpenGameFiles(*files, settings, prompter)) throw std::runtime_error("the demo world did not open");
}

// Runs only if the constructor finished, so `files` is set here.
OpenDemoWorld::~OpenDemoWorld() { core::CloseGameFiles(*files, prompter, false); }

OtherProgram::OtherProgram(const OpenDemoWorld& world) {
  files = std::make_unique<core::GameFileSet>(manager);
  core::FixedSettings settings = world.settings;
  if (!core::OpenGameFiles(*files, settings, prompter)) throw std::runtime_error("the other program did not open");
}

OtherProgram::~OtherProgram() { core::CloseGameFiles(*files, prompter, false); }

namespace {

// `read` is the status of a get the caller has already made, which leaves the row in `f` and the
// position the update relies on. If `change` throws, nothing is written.
void Rewrite(core::GameFile& f, btrieve::Status read, core::GameFileSet& files,
             const std::function<void(core::GameFileSet&)>& change) {
  if (read != 0) throw std::runtime_error("the other program could not read the row");
  f.ToRecord();
  change(files);
  f.FromRecord();
  if (f.Call(btrieve::op::kUpdate) != 0) throw std::runtime_error("the other program could not write the row");
}

}  // namespace

void OtherProgram::Change(core::GameFileId id, std::int32_t number,
                          const std::function<void(core::GameFileSet&)>& change) {
  core::GameFile& f = files->file(id);
  Rewrite(f, f.GetEqual(number), *files, change);
}

void OtherProgram::Change(core::GameFileId id, const std::string& key,
                          const std::function<void(core::GameFileSet&)>& change) {
  core::GameFile& f = files->file(id);
  // The key's length is passed along, so a NUL inside it does not cut it short.
  Rewrite(f, f.CallWithKey(btrieve::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
          *files, change);
}

void OtherProgram::Delete(core::GameFileId id, std::int32_t number) {
  core::GameFile& f = files->file(id);
  // The delete acts on the row just found; a failed get short-circuits it.
  if (f.GetEqual(number) != 0 || f.Call(btrieve::op::kDelete) != 0) {
    throw std::runtime_error("the other program could not delete the row");
  }
}

}  // namespace qst::test
