// plc-dvp: writes a DVP program file from a MELSEC listing, so that a program written by hand
// (or a listing a load wrote) can go wherever a DVP program goes.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "DvpEncoding.h"
#include "FileName.h"
#include "HandListing.h"
#include "TextFile.h"
#include "Translation.h"

using namespace quillon;
using namespace quillon::tools;

namespace {

// Turns a failed read into the reason printed after the listing's name; main calls it only when
// the read is not Done.
const char* ReadFailure(ListingRead read) {
  switch (read) {
    case ListingRead::Missing: return Tr("no such file");
    case ListingRead::Folder: return Tr("a folder, not a listing");
    case ListingRead::NotAFile: return Tr("not a regular file");
    case ListingRead::TooLarge: return Tr("larger than any listing of a program");
    case ListingRead::Unreadable:
    case ListingRead::Done: break;
  }
  // Unreadable, and any value without its own case, get this general reason.
  return Tr("cannot be read");
}

// Writes the program under `name` whole, never through a link and never over the listing.
bool WriteProgram(const std::filesystem::path& name, const std::filesystem::path& listing,
                  const std::vector<std::uint8_t>& program, std::string& why) {
  // One failed open stands for every cause, so the message names the likely ones rather than a
  // single one.
  const auto file = TextFile::Open(name, TextFile::Mode::CreateWhole, listing);
  if (!file) {
    why = Tr("cannot be created (is it the listing itself, a folder or in a folder that is missing?)");
    return false;
  }
  // The room takes the bytes as they are: the program is no text.
  char* const room = file->Room(program.size());
  // The copy runs only when there are bytes: an empty vector's data() may be null, and memcpy may
  // not be given a null pointer even for zero bytes.
  if (!program.empty()) std::memcpy(room, program.data(), program.size());
  // The order matters: Room, then Commit with the end of the bytes written, then Publish, which
  // alone makes the file appear under its name.
  file->Commit(room + program.size());
  if (!file->Publish()) {
    // The reason is the system's text for the error the write recorded.
    why = std::strerror(file->WriteError());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);  // UTF-8 arguments and console on every platform
  // From here on argc and argv are the converted UTF-8 arguments. StartTranslation must come
  // before any Tr, including those that build the help text below.
  argc = arguments.Count();
  argv = arguments.Values();
  StartTranslation(argv[0]);
  std::string listingArgument;
  std::filesystem::path output;
  CommandLine line("plc-dvp", {"LISTING [-o OUT.dvp]"},
                   Tr("Writes the DVP program of the MELSEC listing LISTING: a listing a load wrote, or one\n"
                      "written by hand (UTF-8 or Windows-1251, any case, blanks or tabs, comments in (* *)).\n"
                      "Every instruction must have a DVP form; else the first that has none is named with its\n"
                      "line and nothing is written. The file appears whole or not at all.\n"));
  line.Argument({"LISTING", Tr("the MELSEC listing to write as a DVP program")}, Tr("listing"), true,
                listingArgument);
  line.Path("-o", {"OUT.dvp", Tr("the file to write"), Tr("LISTING with the extension .dvp")}, Tr("a file name"),
            output);
  line.ExitStatuses(Tr("Exit status: 0 written, 1 failed, 2 wrong usage."));
  // A status from Parse (help shown or wrong usage) ends the program with it; otherwise the
  // options are set.
  if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;

  const std::filesystem::path listing = PathFromArgument(listingArgument);
  // Without -o, the output is named after the listing with the extension .dvp.
  if (output.empty()) output = DerivedName(listing, ".dvp", listing);

  std::string bytes;
  const ListingRead read = ReadListingFile(listing, bytes);
  if (read != ListingRead::Done) {
    std::cerr << "plc-dvp: " << PathForConsole(listing) << ": " << ReadFailure(read) << '\n';
    return kExitFailed;
  }
  std::vector<std::uint8_t> program;
  EncodingFault fault;
  if (!EncodeListing(bytes, program, fault)) {
    std::cerr << PathForConsole(listing);
    if (fault.line > 0) std::cerr << ':' << fault.line;
    std::cerr << ": " << fault.text << "\nplc-dvp: " << Tr("nothing written") << '\n';
    return kExitFailed;
  }
  std::string why;
  if (!WriteProgram(output, listing, program, why)) {
    std::cerr << "plc-dvp: " << PathForConsole(output) << ": " << why << '\n';
    return kExitFailed;
  }
  // Only a written file prints its name, on standard output; every failure goes to standard error.
  std::cout << PathForConsole(output) << '\n';
  return kExitDone;
}
