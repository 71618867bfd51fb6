/*
 * Drives the target through a ControllerLibrary and a shared ControllerRecord, and tracks in
 * connected_ whether a connection is open, so that Close and Release act only then. Load checks
 * the file first. A code file is read, programmed through the record and followed by a reset. A
 * DVP program is copied into a fresh temporary folder and the port is given up to the console
 * load; its code is then read back before the session reconnects and resets. Every failure returns
 * false with a message.
 */
#include "Session.h"

#include <random>

#include "CodeImage.h"
#include "ConsoleArguments.h"
#include "FileName.h"
#include "LoadConsole.h"
#include "ProgramFile.h"
#include "TextFile.h"
#include "Translation.h"
#include "VmcCodeFile.h"
#include "WideText.h"

namespace quillon::tools {
namespace {

// A port's text whole: its device, the system's reason and where the device is set.
constexpr std::int32_t kErrorTextCapacity = ControllerLibrary::kWholeErrorText;

// A new folder for the files of one load, so that a program run from a script leaves nothing
// beside it.
bool CreateLoadFolder(std::filesystem::path& folder, std::string& message) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    message = Fill(Tr("no folder for temporary files: %1"), {error.message()});
    return false;
  }
  // Random names are tried, such as "plc-run-" followed by a number below 100000000.
  // create_directory returns false without an error when the name already exists, so the next name
  // is tried; a real error ends the loop.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder = base / ("plc-run-" + std::to_string(random() % 100000000u));
    if (std::filesystem::create_directory(folder, error)) return true;
    if (error) break;
  }
  // After 100 existing names the error is clear, so the message has no reason.
  message = error ? Fill(Tr("cannot create a folder for the load in %1: %2"), {PathForConsole(base), error.message()})
                  : Fill(Tr("cannot create a folder for the load in %1"), {PathForConsole(base)});
  return false;
}

}  // namespace

Session::Session(ControllerLibrary& library, ControllerRecord& record, const TargetSettings& settings,
                 std::ostream& errors)
    : library_(library), record_(record), settings_(settings), errors_(errors) {}

// Always false, so callers can write `return LibraryText(message)` or `call != 0 ||
// LibraryText(message)`.
bool Session::LibraryText(std::string& message) {
  message = ToUtf8(library_.LastErrorText(record_, kErrorTextCapacity));
  return false;
}

bool Session::Connect(std::string& message) {
  // Only the emulator takes its sizes from the settings; the casts narrow them to the record's
  // field widths.
  if (settings_.port == 0) {
    record_.inputs = static_cast<std::uint8_t>(settings_.inputs);
    record_.outputs = static_cast<std::uint8_t>(settings_.outputs);
    record_.timers = static_cast<std::uint8_t>(settings_.timers);
    record_.code_size = static_cast<std::uint16_t>(settings_.codeSize);
  }
  // The library returns 0 on failure; connected_ is set only after success, so Close and Release
  // skip a connection that never opened.
  if (library_.Connect(record_, 1, settings_.port, settings_.rate) == 0) return LibraryText(message);
  connected_ = true;
  return true;
}

bool Session::Reset(std::string& message) { return library_.Reset(record_) != 0 || LibraryText(message); }

bool Session::Close(std::string& message) {
  if (!connected_) return true;
  // Cleared before the call, so a failed close is not repeated by a later Release.
  connected_ = false;
  return library_.Close(record_) != 0 || LibraryText(message);
}

void Session::Release() {
  // Ignores the library's result and always leaves the session disconnected.
  if (connected_) library_.Release(record_);
  connected_ = false;
}

bool Session::Load(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) {
  if (!CheckProgramFile(file, message)) return false;
  return IsLoadSource(file) ? LoadDvp(file, code, message) : LoadCode(file, code, message);
}

bool Session::LoadCode(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) {
  std::vector<std::uint8_t> image;
  if (!ReadCodeText(file, image, message)) return false;
  // The file is read before connecting, so an unreadable file never touches the target.
  if (!connected_ && !Connect(message)) return false;
  // Takes the image as read, before FitCodeImage, so the size in the error message is that of the
  // program itself.
  code = image;
  if (!FitCodeImage(image, record_.code_size)) {
    message = Fill(Tr("the program (%1 bytes) is larger than the code memory (%2 bytes)"),
                   {std::to_string(ProgramBytes(code)), std::to_string(record_.code_size)});
    return false;
  }
  // The record points at the local buffer only for Program and is restored, so it never keeps a
  // pointer into image after return.
  const auto former = record_.code;
  record_.code = image.data();
  const bool programmed = library_.Program(record_) != 0;
  record_.code = former;
  if (!programmed) return LibraryText(message);
  return Reset(message);
}

bool Session::LoadDvp(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) {
  std::filesystem::path folder;
  if (!CreateLoadFolder(folder, message)) return false;
  // The copy sits alone in the folder, so whatever the load writes beside it stays out of the
  // user's directory.
  const std::filesystem::path copy = folder / file.filename();
  std::error_code error;
  if (!std::filesystem::copy_file(file, copy, error)) {
    message = Fill(Tr("cannot copy %1 to %2: %3"), {PathForConsole(file), PathForConsole(folder), error.message()});
    std::filesystem::remove_all(folder, error);
    return false;
  }

  // The load connects on its own, and a port is held by one connection at a time.
  Release();
  LoadTarget target = ChooseTarget(settings_.port == 0, settings_.port - 1);
  if (settings_.port != 0) target.rate = settings_.rate;
  // On failure the folder is kept on purpose, with its log.
  if (!LoadOnConsole(copy, target, nullptr, errors_)) {
    message = Fill(Tr("the load of %1 failed; its files and log are kept in %2"),
                   {PathForConsole(file), PathForConsole(folder)});
    return false;
  }
  std::string reason;
  const bool read = ReadCodeText(NamesOfLoad(copy).code, code, reason);
  // Removed whether or not the read-back succeeded.
  std::filesystem::remove_all(folder, error);
  if (!read) {
    message = Fill(Tr("cannot read back the code of %1: %2"), {PathForConsole(file), reason});
    return false;
  }
  // The load released the port, so the session connects again before resetting.
  return Connect(message) && Reset(message);
}

}  // namespace quillon::tools
