// plc-load: the loader without a window. Runs the same load as a file dropped on the loader's
// window and writes the same files beside the program file.
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "ConsoleArguments.h"
#include "DisconnectRequest.h"
#include "FileName.h"
#include "LoadPipeline.h"
#include "LogSection.h"
#include "TextFile.h"
#include "WideText.h"

namespace {

using namespace quillon;

constexpr int kExitLoaded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: plc-load [--emulator | --port N] FILE\n"
    "  Translates the DVP program FILE (FILE.melsec, FILE.vma, FILE.vmc and FILE.log are written\n"
    "  beside it) and loads it into the emulator (the default) or into the controller on COM\n"
    "  port N at 250000 baud.\n";

// Prints each finished stage and the outcome; remembers how far the load came.
class ConsoleReporter : public LoadReporter {
 public:
  ConsoleReporter(const std::filesystem::path& dropped, const LoadTarget& target) {
    const LoadFileNames names = NamesOfLoad(dropped);
    stageFiles_[0] = PathForConsole(names.listing);
    stageFiles_[1] = PathForConsole(names.source);
    stageFiles_[2] = PathForConsole(names.code);
    stageFiles_[3] = target.port == 0 && target.rate == 0 ? "эмулятор" : "COM" + std::to_string(target.port);
  }

  void Progress(int finishedStages) override {
    static const char* const kStages[] = {"DVP -> MELSEC", "MELSEC -> VMAsm", "VMAsm -> VMC",
                                          "программирование"};
    if (finishedStages < 1 || finishedStages > kLoadStages) return;
    finished_ = finishedStages;
    std::cout << '[' << finishedStages << '/' << kLoadStages << "] " << kStages[finishedStages - 1]
              << ": " << stageFiles_[finishedStages - 1] << std::endl;
  }

  void Message(const std::wstring& text, const std::wstring&, MessageKind kind) override {
    (kind == MessageKind::Error ? std::cerr : std::cout) << ToUtf8(text) << std::endl;
  }

  int Finished() const { return finished_; }

 private:
  std::string stageFiles_[kLoadStages];
  int finished_ = 0;
};

std::wstring ReadWholeLog(const std::filesystem::path& name) {
  std::wstring text, piece;
  auto file = TextFile::Open(name, TextFile::Mode::Read);
  if (!file) return text;
  while (file->ReadLine(piece)) text += piece;
  return text;
}

bool ParsePort(std::string_view text, int& port) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 255;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleArguments arguments(argc, argv);
  argc = arguments.Count();
  argv = arguments.Values();
  LoadTarget target = ChooseTarget(true, -1);
  std::filesystem::path file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitLoaded;
    } else if (arg == "--emulator") {
      target = ChooseTarget(true, -1);
    } else if (arg == "--port" && i + 1 < argc) {
      int port = 0;
      if (!ParsePort(argv[++i], port)) {
        std::cerr << "plc-load: the port must be a COM port number from 1 to 255\n" << kUsage;
        return kExitUsage;
      }
      target = ChooseTarget(false, port - 1);
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::cerr << "plc-load: unknown option " << arg << "\n" << kUsage;
      return kExitUsage;
    } else if (file.empty()) {
      file = PathFromArgument(arg);
    } else {
      std::cerr << "plc-load: one program file at a time\n" << kUsage;
      return kExitUsage;
    }
  }
  if (file.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }

  ConsoleReporter reporter(file, target);
  const bool loaded = RunLoad(file, target, reporter, [] { RequestDisconnect(std::cerr); });
  if (loaded) return kExitLoaded;

  const std::wstring section = FailedStageSection(ReadWholeLog(NamesOfLoad(file).log), reporter.Finished());
  if (!section.empty()) std::cerr << ToUtf8(section);
  return kExitFailed;
}
