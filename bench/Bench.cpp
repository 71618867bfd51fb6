// quillon_bench: the figures of docs/performance.md. Google Benchmark times the work (medians of
// the repetitions asked for on the command line); the heap peak and the bytes on the wire are
// counted exactly. At the end one table puts every figure beside its target. A figure that misses
// its target is reported, never a failure; what the figures rest on is checked, and a check that
// fails (a program that does not translate, a native rendering that computes otherwise than the
// VM) ends the program with 1, so that a smoke run with a minimal time is a test of them.
//
//   quillon_bench [--pairs=N] [Google Benchmark's flags]
//
// --pairs: how many interleaved pairs measure the debugger cycle's overhead (20000 unless set).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "CodeImage.h"
#include "ControllerImage.h"
#include "DvpProgram.h"
#include "DvpStage.h"
#include "DvpTranslator.h"
#include "LoadFiles.h"
#include "LoopbackPort.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "MemoryCount.h"
#include "NativeState.h"
#include "SerialLink.h"
#include "StageFailure.h"
#include "VMAAssembler.h"
#include "VirtualController.h"
#include "VirtualMachine.h"
#include "VmcCodeFile.h"
#include "plc.h"

namespace quillon::bench {
namespace {

#include "VmProgram.inc"

namespace fs = std::filesystem;

constexpr std::size_t kSizes[] = {1000, 100000, 1000000};

// A folder of the run's own under the system's temporary folder.
class Workspace {
 public:
  Workspace() {
    path_ = fs::temp_directory_path() / ("quillon-bench-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Workspace() {
    if (std::getenv("QUILLON_BENCH_KEEP") != nullptr) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<char> ReadFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The load of `dvp` up to the code image, as the pipeline runs it, without a target: a program
// of a million instructions fits no controller, and its file is larger than a load takes.
bool Translate(const fs::path& dvp, std::vector<std::uint8_t>& image) {
  LoadFiles files;
  DvpTranslator translator(files, dvp, std::numeric_limits<std::streamoff>::max());
  MelsecTranslator melsec(files, QUILLON_DEVICE_MAP);
  VMAAssembler assembler(files);
  try {
    RunDvpStage(translator, melsec);
    RunMelsecStage(melsec, assembler, dvp);
    if (!assembler.ReadSource() || !assembler.Assemble()) return false;
    return ReadCodeImage(assembler.CodeFile(), image);
  } catch (const StageFailure&) {
    return false;
  }
}

// The same bytes as the pipeline moves, read and written plainly: the files it reads (the DVP
// file, then the listing, the source and the code file it wrote) and the files it writes.
struct PlainWork {
  std::vector<fs::path> reads;
  std::vector<std::pair<fs::path, std::vector<char>>> writes;
  std::size_t bytes = 0;
};

PlainWork PlainWorkOf(const fs::path& dvp) {
  PlainWork work;
  for (const char* extension : {".dvp", ".melsec", ".vma", ".vmc"}) {
    fs::path name = dvp;
    name.replace_extension(extension);
    work.reads.push_back(name);
    work.bytes += fs::file_size(name);
  }
  for (const char* extension : {".log", ".melsec", ".vma", ".vmc"}) {
    fs::path name = dvp;
    name.replace_extension(extension);
    fs::path copy = dvp.parent_path() / ("plain-" + name.filename().string());
    work.writes.emplace_back(copy, ReadFile(name));
    work.bytes += work.writes.back().second.size();
  }
  return work;
}

std::size_t DoPlainWork(const PlainWork& work) {
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> block(kBlock);
  std::size_t moved = 0;
  for (const fs::path& name : work.reads) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) continue;
    for (std::size_t got; (got = std::fread(block.data(), 1, kBlock, file)) > 0;) moved += got;
    std::fclose(file);
  }
  for (const auto& [name, bytes] : work.writes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) continue;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      moved += std::fwrite(bytes.data() + at, 1, std::min(kBlock, bytes.size() - at), file);
    }
    std::fclose(file);
  }
  return moved;
}

// --- Results ---------------------------------------------------------------------------------

// Keeps the time of every benchmark, the median where there were repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      // Processor time: the machine is shared, and waiting for it is not the work's.
      const double ns = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = ns;
      } else if (medians_.count(name) == 0) {
        single_[name] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::optional<double> Nanoseconds(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = single_.find(name); it != single_.end()) return it->second;
    return std::nullopt;
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> single_;
};

struct Row {
  std::string figure;
  std::string measured;
  std::string target;
  std::string met;  // "yes", "NO", or "" for a figure without a target
};

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Verdict(bool met) { return met ? "yes" : "NO"; }

// --- The VM against its native rendering -----------------------------------------------------

std::vector<std::uint8_t> BenchProgram() { return {std::begin(kBenchProgram), std::end(kBenchProgram)}; }

std::vector<std::uint8_t> ShapeProgram(const VmShape& shape) { return {shape.code, shape.code + shape.size}; }

// The inputs of scan `scan`: a pattern that changes now and then, so edges and timers move.
bool InputOn(std::size_t scan, std::size_t input) { return ((input * 7 + scan / 5) % 3) == 0; }

void SetInputs(VirtualMachine& machine, NativeState& native, std::size_t scan) {
  for (std::size_t i = 0; i < 256; ++i) {
    machine.SetBit(BitArea::kInput, i, InputOn(scan, i));
    native.x[i] = InputOn(scan, i) ? 1 : 0;
  }
}

// Whether the native rendering of a program computes what the VM computes, scan after scan.
bool NativeAgrees(const VmShape& shape, void (*nativeScan)(NativeState&)) {
  VirtualMachine machine;
  machine.LoadCode(ShapeProgram(shape));
  auto native = std::make_unique<NativeState>();
  for (std::size_t scan = 0; scan < 300; ++scan) {
    SetInputs(machine, *native, scan);
    machine.Scan();
    nativeScan(*native);
    if (machine.ErrorFlags() != 0) return false;
    for (std::size_t i = 0; i < 256; ++i) {
      if (machine.Bit(BitArea::kOutput, i) != (native->y[i] != 0) ||
          machine.Bit(BitArea::kTimerOutput, i) != (native->ty[i] != 0) ||
          machine.Bit(BitArea::kTimerInput, i) != (native->tx[i] != 0) || machine.TimerValue(i) != native->t[i]) {
        return false;
      }
    }
    for (std::size_t i = 0; i < 1024; ++i) {
      if (machine.Bit(BitArea::kMarker, i) != (native->m[i] != 0)) return false;
    }
  }
  return true;
}

// The benchmarks' names: the mixed program keeps the names its figures had before the shapes.
std::string VmName(const VmShape& shape) {
  return std::strcmp(shape.name, "mixed") == 0 ? "vm_scan_8k" : std::string("vm_scan_8k_") + shape.name;
}
std::string NativeName(const VmShape& shape) {
  return std::strcmp(shape.name, "mixed") == 0 ? "native_scan_8k" : std::string("native_scan_8k_") + shape.name;
}

void VmScan(benchmark::State& state, const VmShape* shape) {
  VirtualMachine machine;
  machine.LoadCode(ShapeProgram(*shape));
  NativeState unused;
  SetInputs(machine, unused, 3);
  for (auto _ : state) {
    machine.Scan();
    benchmark::ClobberMemory();
  }
}

void NativeScanBench(benchmark::State& state, void (*nativeScan)(NativeState&)) {
  auto native = std::make_unique<NativeState>();
  VirtualMachine unused;
  SetInputs(unused, *native, 3);
  for (auto _ : state) {
    nativeScan(*native);
    benchmark::ClobberMemory();
  }
}

// --- The debugger's cycle through the C interface on the emulator ----------------------------

struct EmulatorSession {
  plc_record record{};
  ControllerImage images{kDefaultTimers};
  std::vector<std::uint8_t> program = BenchProgram();
  bool connected = false;

  explicit EmulatorSession(const fs::path& folder) {
    const std::string state = (folder / "emulator-program.bin").string();
    ::setenv("QUILLON_EMULATOR_STATE", state.c_str(), 1);
    record.inputs = kDefaultInputs;
    record.outputs = kDefaultOutputs;
    record.timers = kDefaultTimers;
    record.code_size = kDefaultCodeSize;
    if (plc_connect(&record, 1, 0, 0) == 0) return;
    record.code = program.data();
    record.code_size = static_cast<std::uint16_t>(program.size());
    if (plc_program(&record) == 0) return;
    images.Attach(record);
    for (std::size_t i = 0; i < images.inputs.size(); ++i) images.inputs[i] = static_cast<std::uint16_t>(0x9249u << (i % 3));
    connected = true;
  }
  ~EmulatorSession() {
    if (connected) plc_release(&record);
  }
};

EmulatorSession* session = nullptr;

void DebuggerCycle(benchmark::State& state) {
  for (auto _ : state) {
    plc_exchange(&session->record, PLC_AREA_ALL, 1);
    plc_scan(&session->record);
    plc_exchange(&session->record, PLC_AREA_ALL, 0);
  }
}

void DebuggerScan(benchmark::State& state) {
  for (auto _ : state) plc_scan(&session->record);
}

void DebuggerExchange(benchmark::State& state) {
  for (auto _ : state) {
    plc_exchange(&session->record, PLC_AREA_ALL, 1);
    plc_exchange(&session->record, PLC_AREA_ALL, 0);
  }
}

// What a cycle costs beyond its scan, measured in pairs: a cycle and a scan alone, one right
// after the other, their order swapped every pair so that neither always comes first; the
// median of the pairs' differences. Taken apart, as two medians of about the scan's time, the
// difference moved with whatever else the machine did between them.
struct Overhead {
  double median = 0;  // nanoseconds
  double low = 0;     // the quartiles of the pairs' differences
  double high = 0;
};

Overhead CycleOverhead(std::size_t pairs) {
  using Clock = std::chrono::steady_clock;
  const auto cycle = [] {
    plc_exchange(&session->record, PLC_AREA_ALL, 1);
    plc_scan(&session->record);
    plc_exchange(&session->record, PLC_AREA_ALL, 0);
  };
  const auto scan = [] { plc_scan(&session->record); };
  const auto time = [](const auto& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  };
  for (std::size_t i = 0; i < 100; ++i) cycle();  // warm up
  std::vector<double> differences;
  differences.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    if (i % 2 == 0) {
      const double withCycle = time(cycle);
      differences.push_back(withCycle - time(scan));
    } else {
      const double alone = time(scan);
      differences.push_back(time(cycle) - alone);
    }
  }
  Overhead overhead;
  if (differences.empty()) return overhead;
  const auto at = [&](double share) {
    const auto rank = static_cast<std::ptrdiff_t>(share * static_cast<double>(differences.size() - 1));
    const auto nth = differences.begin() + rank;
    std::nth_element(differences.begin(), nth, differences.end());
    return *nth;
  };
  overhead.median = at(0.5);
  overhead.low = at(0.25);
  overhead.high = at(0.75);
  return overhead;
}

// --- Bytes on the wire: the library's serial link and plc-sim's controller -------------------

struct WireFigures {
  std::size_t programBytes = 0;     // the program's own bytes, without the filling
  std::size_t loadBytes = 0;        // connect, program, close
  std::size_t firstCycleBytes = 0;  // write all, scan, read all, the first after connect
  std::size_t cycleBytes = 0;       // the same once settled, an input bit toggled
  std::size_t fullImageTrips = 0;   // requests to program 8192 non-zero bytes
  std::size_t fullImageChunks = 0;  // of them, program data
  bool ok = false;
};

WireFigures MeasureWire(const fs::path& folder) {
  WireFigures figures;
  const fs::path dvp = folder / "conveyor.dvp";
  fs::copy_file(QUILLON_CONVEYOR, dvp, fs::copy_options::overwrite_existing);
  std::vector<std::uint8_t> image;
  if (!Translate(dvp, image)) return figures;
  figures.programBytes = ProgramBytes(image);
  if (!FitCodeImage(image, kDefaultCodeSize)) return figures;

  VirtualController controller(ControllerSettings{}, {}, nullptr);
  std::size_t chunks = 0;
  auto owned = std::make_unique<test::LoopbackPort>([&](const protocol::Frame& request) {
    if (request.command == protocol::kProgramData) ++chunks;
    return controller.Handle(request);
  });
  test::LoopbackPort& port = *owned;
  SerialLink link(1, 250000, "/dev/bench", std::move(owned));
  const auto wire = [&] { return port.BytesWritten() + port.BytesRead(); };

  plc_record record{};
  if (!link.Connect(record)) return figures;
  record.code = image.data();
  record.code_size = static_cast<std::uint16_t>(image.size());
  if (!link.Program(record) || !link.Close(record)) return figures;
  figures.loadBytes = wire();

  if (!link.Connect(record)) return figures;
  ControllerImage images(record.timers);
  images.Attach(record);
  const auto cycle = [&] {
    return link.Exchange(record, PLC_AREA_ALL, true) && link.Scan(record) && link.Exchange(record, PLC_AREA_ALL, false);
  };
  std::size_t before = wire();
  if (!cycle()) return figures;
  figures.firstCycleBytes = wire() - before;
  // Polls as the debugger makes them: a bit or two changes between them, the rest is as it was.
  if (!cycle()) return figures;
  images.inputs[0] ^= 1;
  before = wire();
  if (!cycle()) return figures;
  figures.cycleBytes = wire() - before;

  const std::vector<std::uint8_t> full(kDefaultCodeSize, VirtualMachine::kRet);
  record.code = full.data();
  record.code_size = static_cast<std::uint16_t>(full.size());
  const std::size_t requests = port.Requests();
  chunks = 0;
  if (!link.Program(record)) return figures;
  figures.fullImageTrips = port.Requests() - requests;
  figures.fullImageChunks = chunks;
  link.Release(record);
  figures.ok = true;
  return figures;
}

}  // namespace
}  // namespace quillon::bench

int main(int argc, char** argv) {
  using namespace quillon::bench;
  std::size_t pairs = 20000;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pairs=", 8) == 0) {
      pairs = std::strtoul(argv[i] + 8, nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  Workspace workspace;

  // The DVP programs, and for each the heap peak of its translation.
  std::map<std::size_t, fs::path> programs;
  std::map<std::size_t, double> bytesPerInstruction;
  std::map<std::size_t, PlainWork> plain;
  for (std::size_t size : kSizes) {
    const fs::path dvp = workspace.Path() / ("P" + std::to_string(size) + ".dvp");
    WriteFile(dvp, GenerateDvpProgram(size));
    programs[size] = dvp;
    std::vector<std::uint8_t> image;
    StartHeapCount();
    const bool done = Translate(dvp, image);
    const std::size_t peak = StopHeapCount();
    if (!done) {
      std::cerr << "quillon_bench: the generated program " << dvp << " did not translate; see its log\n";
      return 1;
    }
    bytesPerInstruction[size] = static_cast<double>(peak) / static_cast<double>(size);
    plain[size] = PlainWorkOf(dvp);
  }

  for (std::size_t size : kSizes) {
    const fs::path dvp = programs[size];
    benchmark::RegisterBenchmark(("pipeline/" + std::to_string(size)).c_str(), [dvp](benchmark::State& state) {
      std::vector<std::uint8_t> image;
      for (auto _ : state) benchmark::DoNotOptimize(Translate(dvp, image));
    })->Unit(benchmark::kMillisecond);
    const PlainWork* work = &plain[size];
    benchmark::RegisterBenchmark(("plain_io/" + std::to_string(size)).c_str(), [work](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(DoPlainWork(*work));
    })->Unit(benchmark::kMillisecond);
  }
  for (std::size_t k = 0; k < std::size(kVmShapes); ++k) {
    const VmShape* shape = &kVmShapes[k];
    benchmark::RegisterBenchmark(VmName(*shape).c_str(), VmScan, shape)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(NativeName(*shape).c_str(), NativeScanBench, kNativeScans[k])
        ->Unit(benchmark::kNanosecond);
  }
  EmulatorSession emulator(workspace.Path());
  session = &emulator;
  if (emulator.connected) {
    benchmark::RegisterBenchmark("debugger_cycle", DebuggerCycle)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("debugger_scan", DebuggerScan)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("debugger_exchange", DebuggerExchange)->Unit(benchmark::kNanosecond);
  } else {
    std::cerr << "quillon_bench: the emulator did not take the program\n";
  }

  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const Overhead overhead = emulator.connected ? CycleOverhead(pairs) : Overhead{};
  const WireFigures wire = MeasureWire(workspace.Path());
  bool checksHold = true;

  std::vector<Row> rows;
  for (std::size_t size : kSizes) {
    const std::string n = std::to_string(size);
    const auto pipeline = collector.Nanoseconds("pipeline/" + n);
    const auto io = collector.Nanoseconds("plain_io/" + n);
    if (pipeline && io) {
      const double ratio = *pipeline / *io;
      rows.push_back({"pipeline " + n + " instructions / plain read-and-write (" + Fixed(*pipeline, 1) + " ms / " +
                          Fixed(*io, 1) + " ms)",
                      Fixed(ratio, 1) + "x", size == 1000000 ? "<= 5x" : "", size == 1000000 ? Verdict(ratio <= 5.0) : ""});
    }
  }
  for (std::size_t size : kSizes) {
    const double bytes = bytesPerInstruction[size];
    rows.push_back({"peak heap per DVP instruction, " + std::to_string(size) + " instructions", Fixed(bytes, 0) + " B",
                    "<= 300 B", Verdict(bytes <= 300.0)});
  }
  for (std::size_t k = 0; k < std::size(kVmShapes); ++k) {
    const VmShape& shape = kVmShapes[k];
    const auto vm = collector.Nanoseconds(VmName(shape));
    const auto native = collector.Nanoseconds(NativeName(shape));
    const std::string program = shape.title;
    if (vm && native) {
      rows.push_back({"VM scan of " + program + " / native rendering (" + Fixed(*vm / 1000, 2) + " us / " +
                          Fixed(*native / 1000, 2) + " us)",
                      Fixed(*vm / *native, 1) + "x", "<= 5x", Verdict(*vm / *native <= 5.0)});
    }
    const bool agrees = NativeAgrees(shape, kNativeScans[k]);
    checksHold = checksHold && agrees;
    rows.push_back({"native rendering of " + program + " computes what the VM computes (300 scans)",
                    agrees ? "yes" : "NO", "yes", Verdict(agrees)});
  }
  const auto cycle = collector.Nanoseconds("debugger_cycle");
  const auto scan = collector.Nanoseconds("debugger_scan");
  const auto exchange = collector.Nanoseconds("debugger_exchange");
  if (cycle && scan && exchange) {
    rows.push_back({"debugger cycle through the C interface (write all, scan, read all; a scan alone " +
                        Fixed(*scan / 1000, 2) + " us)",
                    Fixed(*cycle / 1000, 2) + " us", "", ""});
    rows.push_back({"  of it the exchanges (write all, read all without the scan)", Fixed(*exchange, 0) + " ns",
                    "<= 1000 ns", Verdict(*exchange <= 1000.0)});
  }
  if (emulator.connected && pairs > 0) {
    rows.push_back({"  cycle minus a scan, median of " + std::to_string(pairs) + " interleaved pairs (quartiles " +
                        Fixed(overhead.low, 0) + " to " + Fixed(overhead.high, 0) + " ns)",
                    Fixed(overhead.median, 0) + " ns", "<= 1000 ns", Verdict(overhead.median <= 1000.0)});
  }
  if (wire.ok) {
    rows.push_back({"wire bytes to load examples/conveyor.dvp (" + std::to_string(wire.programBytes) +
                        "-byte program; connect, program, close)",
                    std::to_string(wire.loadBytes), "< 200", Verdict(wire.loadBytes < 200)});
    rows.push_back({"wire bytes per debugger cycle (write all, scan, read all), the first after connect",
                    std::to_string(wire.firstCycleBytes), "", ""});
    rows.push_back({"wire bytes per debugger cycle, an input bit toggled since the last",
                    std::to_string(wire.cycleBytes), "<= 200", Verdict(wire.cycleBytes <= 200)});
    rows.push_back({"round trips to program a full 8192-byte image (of them program data)",
                    std::to_string(wire.fullImageTrips) + " (" + std::to_string(wire.fullImageChunks) + ")",
                    "<= 9 data", Verdict(wire.fullImageChunks <= 9)});
  } else {
    rows.push_back({"wire bytes", "could not be measured", "", "NO"});
  }

  std::cout << "\n| figure | measured | target | met |\n|---|---:|---:|---|\n";
  for (const Row& row : rows) {
    std::cout << "| " << row.figure << " | " << row.measured << " | " << row.target << " | " << row.met << " |\n";
  }
  if (!checksHold) {
    std::cerr << "quillon_bench: a native rendering computes otherwise than the VM\n";
    return 1;
  }
  return 0;
}
