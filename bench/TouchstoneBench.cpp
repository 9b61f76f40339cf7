// Writing two ports' Touchstone files of a 100,003-point sweep, side by side in one run:
// - zemra-s2p's path in this process: the ports computed and written side by side (computation
//   included);
// - zemra-s2p as a whole process, started for each iteration;
// - a writer built on fprintf("%.8E") that writes the same files from computed data;
// - the floor: the same bytes written from memory.
// Every writer replaces its files the same safe way: a temporary file beside the target, flushed to
// the disk and renamed over it (argument 1, zemra-s2p --sync), and each also runs without the flush
// (argument 0, as Apply and zemra-s2p write by default). After the benchmarks it prints the times and
// the ratios to the reference and to the floor that flush alike.

#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "model/SParameters.h"
#include "touchstone/Touchstone.h"
#include "touchstone/TouchstoneBatch.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace zemra;
namespace fs = std::filesystem;

// A sweep of this many points has 100,002 intervals. The child process gets the same count through
// --sweep, so each writer puts out the same number of rows.
constexpr std::size_t Points = 100'003;
// RunS2p names its ports with the literal "1,2" and the Fixture constructor fills indices 0 and 1
// by hand, so a change here has to be carried to both.
constexpr int Ports = 2;
// A fixed text rather than the clock, because the date goes into the header and main compares the
// two writers' files byte by byte.
constexpr const char* Date = "12/15/25 09:41:07";

struct Port {
    std::int32_t topology;
    std::array<double, SlotCount> values;
};

// Slots that `bases` does not name keep the default model's value. The mode, the circuit and the
// bases are all set before EffectiveValues reads the model, and its result, not the bases, is what
// the writers get.
Port MakePort(CircuitTopology topology, std::initializer_list<std::pair<ElementSlot, double>> bases) {
    PortModel model = DefaultPortModel();
    model.Mode = static_cast<std::int32_t>(ValueMode::E24);
    model.Circuit = static_cast<std::int32_t>(topology);
    for (const auto& [slot, value] : bases)
        model.Base(slot) = value;
    return {model.Circuit, EffectiveValues(model)};
}

// The constructor's order matters: the frequencies and the ports' values have to be there before
// the S-parameters are computed from them. The fixture owns its directory from construction to
// destruction.
struct Fixture {
    std::vector<double> frequencies;
    std::array<Port, Ports> ports;
    std::array<PortSParameters, Ports> computed;
    fs::path directory;

    Fixture() {
        // A linear sweep of 10 MHz .. 6 GHz.
        frequencies.resize(Points);
        // Dividing by Points - 1 puts both ends on the grid: i = 0 gives 10 MHz, i = 100,002 gives
        // 6 GHz, and the step is about 59.9 kHz.
        for (std::size_t i = 0; i < Points; ++i)
            frequencies[i] = 10e6 + (6e9 - 10e6) * static_cast<double>(i) / static_cast<double>(Points - 1);
        // A lossy series inductor with a shunt capacitor, and a series/shunt capacitor pair.
        ports[0] = MakePort(CircuitTopology::SeriesLShuntC, {{ElementSlot::L, 2.7e-9},
                                                             {ElementSlot::R, 0.35},
                                                             {ElementSlot::C, 1.2e-12},
                                                             {ElementSlot::G, 2e-4}});
        ports[1] = MakePort(CircuitTopology::SeriesCShuntC, {{ElementSlot::C1, 3.3e-12},
                                                             {ElementSlot::G1, 1e-4},
                                                             {ElementSlot::C2, 0.82e-12},
                                                             {ElementSlot::G2, 5e-5}});
        // Computed once here so that FprintfReference times formatting and writing only.
        for (int p = 0; p < Ports; ++p)
            ComputePortSParameters(ports[p].topology, ports[p].values, frequencies, computed[p]);
        // The random number keeps runs at the same time out of each other's files. Targets and
        // their temporary files share this directory, so a rename never has to cross file systems.
        directory = fs::temp_directory_path() / ("zemra-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory);
    }
    ~Fixture() {
        // The overload with an error code does not throw when a file cannot be removed; an
        // exception leaving the destructor would end the program.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // `port` counts from 0 and the name from 1: "Fast" and 0 give FastPort1.s2p. The kind keeps
    // the writers from replacing each other's files.
    std::string FileName(const char* kind, int port) const {
        return (directory / (std::string(kind) + "Port" + std::to_string(port + 1) + ".s2p")).string();
    }
};

// Built at the first call, which main makes before the benchmarks run, so no timed loop pays for
// the construction. Being static, it is destroyed after main returns, on the error path too, and
// the directory goes with it.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Works on the descriptor and so does not see what is still in the stream's own buffer; the caller
// has to call fflush first, as Replace does.
bool FlushToDisk(std::FILE* file) {
#ifdef _WIN32
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
#else
    return ::fdatasync(::fileno(file)) == 0;
#endif
}

// Closes `file`, written as `temporary`, after flushing it to the disk when asked, and renames it
// over `fileName`.
bool Replace(std::FILE* file, const std::string& temporary, const std::string& fileName, bool flush) {
    // The order is fixed by the short circuit: the stream's buffer goes to the system first, and
    // only then is the system asked to put it on the disk.
    const bool written = std::fflush(file) == 0 && (!flush || FlushToDisk(file));
    // fclose stands first in the condition so that the file is closed even when writing failed. It
    // also has to come before the rename, since Windows does not normally rename an open file. On
    // failure the target keeps its former content.
    if (std::fclose(file) != 0 || !written)
        return false;
    std::error_code ec;
    fs::rename(temporary, fileName, ec);
    return !ec;
}

bool ReferenceWrite(const std::string& fileName, const std::vector<double>& f, const PortSParameters& s,
                    bool flush) {
    // Binary mode below keeps the explicit \r\n as it is; in text mode Windows would write \r\r\n
    // and the comparison in main would fail.
    const std::string temporary = fileName + ".tmp";
    std::FILE* file = OpenFile(temporary, "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "! Date: %s\r\n! Frequency     ", Date);
    // 31 characters is the width of the two numbers under each heading: 15 for one, such as "
    // 5.00000000E-01", a tab, and 15 for the other.
    for (int column = 0; column < 4; ++column)
        std::fprintf(file, "\t%-31s", (SParameterName(column) + ": RI").c_str());
    std::fprintf(file, "\r\n# Hz S RI R 50\r\n");
    for (std::size_t i = 0; i < f.size(); ++i) {
        // The blank in "% .8E" holds the sign's place, so 0.5 and -0.5 take the same width; the
        // frequency goes without it. S21 comes before S12, the order Touchstone prescribes for
        // two-ports.
        std::fprintf(file, "%.8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\r\n", f[i],
                     s.S11[i].real(), s.S11[i].imag(), s.S21[i].real(), s.S21[i].imag(), s.S12[i].real(),
                     s.S12[i].imag(), s.S22[i].real(), s.S22[i].imag());
    }
    return Replace(file, temporary, fileName, flush);
}

// The physical floor: the finished bytes written in one call.
bool FloorWrite(const std::string& fileName, const std::string& bytes, bool flush) {
    const std::string temporary = fileName + ".tmp";
    std::FILE* file = OpenFile(temporary, "wb");
    if (file == nullptr)
        return false;
    // Without a buffer fwrite hands the bytes on with no extra copy in the stream. setvbuf has to
    // come before any other operation on the stream.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Replace is called first so that the stream is closed even after a short write; the result is
    // still false then.
    return Replace(file, temporary, fileName, flush) && written;
}

// Runs zemra-s2p for the example model's ports 1 and 2 and waits for it; true when it exits with 0.
bool RunS2p(const std::string& outputDirectory, bool sync) {
    const std::string model = ZEMRA_EXAMPLE_MODEL;
    const std::string points = std::to_string(Points);
    // The list ends at the first null pointer. Without `sync` that is the slot of --sync itself,
    // with it the last element, so both are needed.
    const char* const arguments[] = {ZEMRA_S2P,
                                     model.c_str(),
                                     "--sweep",
                                     "10M",
                                     "6G",
                                     points.c_str(),
                                     "--ports",
                                     "1,2",
                                     "--out-dir",
                                     outputDirectory.c_str(),
                                     sync ? "--sync" : nullptr,
                                     nullptr};
#ifdef _WIN32
    // Text still in the buffer would otherwise be written after the redirection and end up in NUL.
    std::fflush(stdout);
    // The child inherits descriptor 1, so this process's own output is pointed at NUL while the
    // child runs and restored from the saved copy afterwards.
    const int saved = _dup(1);
    const int null = _open("NUL", _O_WRONLY);
    _dup2(null, 1);
    // With _P_WAIT the result is the child's exit code, or -1 when it could not be started, so a
    // single comparison with 0 covers both.
    const auto status = _spawnv(_P_WAIT, ZEMRA_S2P, arguments);
    _dup2(saved, 1);
    _close(null);
    _close(saved);
    return status == 0;
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child only; this process's standard output stays as it is.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, ZEMRA_S2P, &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Evaluated left to right: there is a child to wait for only after a successful spawn, and
    // `status` has a meaning only after waitpid. A child ended by a signal counts as failed.
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
#endif
}

// Binary, so that line ends are compared as they are on the disk. A file that cannot be opened
// gives an empty string, not an error.
std::string FileText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void InProcess(benchmark::State& state) {
    Fixture& data = Data();
    const Durability durability = state.range(0) != 0 ? Durability::Durable : Durability::Cached;
    // The jobs are made once, outside the timing; the batch is made anew in each iteration, so its
    // whole work is timed.
    std::vector<PortFileJob> jobs;
    for (int p = 0; p < Ports; ++p)
        jobs.push_back({data.FileName("Fast", p), data.ports[p].topology, data.ports[p].values});
    std::string reason;
    for (auto _ : state) {
        TouchstoneBatch files(jobs, data.frequencies, Date, BatchThreadCount(jobs.size()), durability);
        for (std::size_t p = 0; p < jobs.size(); ++p) {
            if (!files.PutInPlace(p, reason))
                state.SkipWithError("the Touchstone writer failed");
        }
    }
}

// The process computes the example model, not the fixture's ports, and names its own files, hence
// the separate directory.
void S2pProcess(benchmark::State& state) {
    const std::string directory = (Data().directory / "s2p").string();
    fs::create_directories(directory);
    for (auto _ : state) {
        if (!RunS2p(directory, state.range(0) != 0))
            state.SkipWithError("zemra-s2p failed");
    }
}

void FprintfReference(benchmark::State& state) {
    Fixture& data = Data();
    for (auto _ : state) {
        for (int p = 0; p < Ports; ++p) {
            if (!ReferenceWrite(data.FileName("Reference", p), data.frequencies, data.computed[p],
                                state.range(0) != 0))
                state.SkipWithError("the reference writer failed");
        }
    }
}

// Needs the "Fast" files, which main writes before any benchmark runs, so this also works when a
// filter leaves InProcess out. They are read before the timed loop.
void Floor(benchmark::State& state) {
    Fixture& data = Data();
    std::array<std::string, Ports> bytes;
    for (int p = 0; p < Ports; ++p)
        bytes[p] = FileText(data.FileName("Fast", p));
    for (auto _ : state) {
        for (int p = 0; p < Ports; ++p) {
            if (!FloorWrite(data.FileName("Floor", p), bytes[p], state.range(0) != 0))
                state.SkipWithError("the floor writer failed");
        }
    }
}

// Wall-clock time decides here because the main thread's processor time leaves out the child
// process, other threads and waiting for the disk. The arguments 1 and 0 become part of the names
// that main looks up.
BENCHMARK(InProcess)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(S2pProcess)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FprintfReference)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Floor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median wall-clock and processor time per iteration of each benchmark (over its
// repetitions) while the console shows the runs.
class Recorder : public benchmark::ConsoleReporter {
public:
    struct Times {
        // NaN marks a benchmark that did not run, for example one filtered out: its times and
        // ratios print as nan instead of a believable zero.
        double real = std::numeric_limits<double>::quiet_NaN();
        double cpu = std::numeric_limits<double>::quiet_NaN();
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run would spoil the median, and zero iterations would be divided by below.
            // The base class still shows such runs.
            if (run.error_occurred || run.iterations == 0)
                continue;
            const std::string& args = run.run_name.args;
            // Gives "InProcess/1", without the suffixes the library adds to the full name, such as
            // "/real_time"; main builds the same form for its lookups.
            const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
            const auto iterations = static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration) {
                Samples& s = samples_[name];
                // The library reports the total in seconds: 0.5 s over 10 iterations is kept as
                // 0.05 s.
                s.real.push_back(run.real_accumulated_time / iterations);
                s.cpu.push_back(run.cpu_accumulated_time / iterations);
            } else if (run.aggregate_name == "median") {
                // With only the aggregates reported, the median comes already taken.
                medians_[name] = {run.real_accumulated_time / iterations,
                                  run.cpu_accumulated_time / iterations};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prefers a median the library reported, then takes one from the samples, and otherwise
    // returns NaN. A single repetition is its own median.
    Times Of(const std::string& name) const {
        if (const auto median = medians_.find(name); median != medians_.end())
            return median->second;
        const auto entry = samples_.find(name);
        return entry == samples_.end() ? Times{}
                                       : Times{Median(entry->second.real), Median(entry->second.cpu)};
    }

private:
    struct Samples {
        std::vector<double> real, cpu;
    };
    // Takes a copy because it sorts. `v` must not be empty, which holds because ReportRuns adds a
    // value whenever it creates an entry. {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5.
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<std::string, Samples> samples_;
    std::map<std::string, Times> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own flags by now, so whatever is left is a mistyped
    // option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The writers must produce the same files, or the comparison means nothing.
    Fixture& data = Data();
    for (int p = 0; p < Ports; ++p) {
        std::string reason;
        const bool written =
            WritePortTouchstoneFile(data.FileName("Fast", p), data.ports[p].topology, data.ports[p].values,
                                    data.frequencies, Date, reason) &&
            ReferenceWrite(data.FileName("Reference", p), data.frequencies, data.computed[p], true);
        // `written` is tested first because two unreadable files would both read as empty and
        // compare equal.
        if (!written || FileText(data.FileName("Fast", p)) != FileText(data.FileName("Reference", p))) {
            std::fprintf(stderr, "The two writers do not write the same file for port %d.\n", p + 1);
            return 1;
        }
    }

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("\n%d ports x %zu points replaced in %s (median of the repetitions)\n", Ports, Points,
                data.directory.parent_path().string().c_str());
    for (const char* flush : {"1", "0"}) {
        // Pairs each row with the reference and floor of the same flush argument, such as
        // "Floor/1" with "InProcess/1".
        const auto name = [&](const char* function) { return std::string(function) + "/" + flush; };
        const Recorder::Times reference = recorder.Of(name("FprintfReference"));
        const Recorder::Times floor = recorder.Of(name("Floor"));
        std::printf("\n%-34s wall clock    processor   reference/x   x/floor\n",
                    flush[0] == '1' ? "flushed (zemra-s2p --sync)" : "not flushed (the default)");
        const struct {
            const char* label;
            const char* function;
        } rows[] = {
            {"in process, ports side by side", "InProcess"},
            {"zemra-s2p, whole process", "S2pProcess"},
            {"fprintf reference", "FprintfReference"},
            {"floor: bytes from memory", "Floor"},
        };
        for (const auto& row : rows) {
            const Recorder::Times t = recorder.Of(name(row.function));
            // Seconds become milliseconds. With a reference of 800 ms and a floor of 50 ms, a row
            // of 100 ms shows 8.00 and 2.00, just meeting both targets.
            std::printf("%-32s %9.2f ms %9.2f ms %11.2f %9.2f\n", row.label, t.real * 1e3, t.cpu * 1e3,
                        reference.real / t.real, t.real / floor.real);
        }
    }
    // Printed for the reader only; the exit code does not depend on the ratios.
    std::printf("targets: zemra-s2p reference/x >= 8 and x/floor <= 2\n");
    benchmark::Shutdown();
    return 0;
}
