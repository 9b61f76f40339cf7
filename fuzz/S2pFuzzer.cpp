// zemra-s2p's arguments and frequency file: the input is NUL-separated pieces, the first the content
// of "f.txt" (which may serve as the model file too), the others the arguments. The run is planned,
// not written: whatever it accepts has finite, strictly rising frequencies within the point limit and
// files in the output directory.
#include "FuzzSupport.h"
#include "cli/S2pCommand.h"
#include "settings/FileNameRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace zemra;
using zemra::fuzz::Check;

namespace {

// The fixed files the arguments may name, made once in the work directory, which becomes the
// current directory at the first input: give libFuzzer absolute paths (scripts/fuzz.sh does).
void Prepare() {
    static const bool prepared = [] {
        const auto& dir = fuzz::WorkDirectory();
        fuzz::WriteFile(dir / "model.ini", "[Zemra]\r\nNamePrefix=Fuzz_\r\nCircuit0=5\r\nC10=2.2E-12\r\n");
        std::filesystem::create_directories(dir / "out");
        std::filesystem::current_path(dir);
        return true;
    }();
    (void)prepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Prepare();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = std::min(input.find('\0'), input.size());
    fuzz::WriteFile("f.txt", input.substr(0, end));
    std::vector<std::string> arguments;
    for (std::size_t start = end + 1; start <= input.size();) {
        const std::size_t stop = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, stop - start));
        start = stop + 1;
    }
    S2pPlan plan;
    try {
        plan = PlanS2p(arguments);
    } catch (const S2pError& e) {
        // One line per problem (a model file may hold several values that cannot be used), none empty.
        const std::string_view message = e.what();
        Check(!message.empty() && message.front() != '\n' && message.back() != '\n' &&
                  message.find("\n\n") == std::string_view::npos,
              "a message of lines, none empty");
        return 0;
    }
    // The largest count any "--max-points N" or "--max-points=N" could have given.
    std::size_t limit = DefaultMaxPoints;
    const std::string_view joined = "--max-points=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view count;
        if (arguments[i] == "--max-points" && i + 1 < arguments.size())
            count = arguments[i + 1];
        else if (arguments[i].starts_with(joined))
            count = std::string_view(arguments[i]).substr(joined.size());
        std::size_t parsed = 0;
        if (std::from_chars(count.data(), count.data() + count.size(), parsed).ec == std::errc())
            limit = std::max(limit, parsed);
    }
    const std::vector<double>& f = plan.Frequencies;
    Check(!f.empty() && f.size() <= limit, "a point count within the limit");
    for (std::size_t i = 0; i < f.size(); ++i) {
        Check(std::isfinite(f[i]) && f[i] >= 0, "finite frequencies");
        Check(i == 0 || f[i] > f[i - 1], "strictly rising frequencies");
    }
    Check(PrefixProblem(plan.Model.NamePrefix).empty(), "a plain prefix");
    Check(plan.Targets.size() == plan.Ports.size(), "one file per port");
    for (const std::string& target : plan.Targets)
        Check(DirectoryProblem(target).empty(), "no control character in a file name");
    return 0;
}
