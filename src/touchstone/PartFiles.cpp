#include "touchstone/PartFiles.h"

#include "FastIni/TFastIni.h"
#include "fileio/FileNames.h"
#include "text/Strings.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

namespace zemra {

namespace {

// Measured parts show |S| a little above 1 where they lose next to nothing; data misread (a one-port's
// lines taken as a two-port's records give S21 from frequencies) lies far beyond.
constexpr double PassiveMargin = 0.01;

std::string Magnitude(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

// A part is passive: it returns and passes on no more than it receives.
void CheckPassive(const DutData& dut, const std::string& fileName) {
    for (std::size_t k = 0; k < dut.Frequencies.size(); ++k)
        for (const auto& [name, values] : {std::pair{"S11", &dut.S.S11}, std::pair{"S21", &dut.S.S21}}) {
            const double magnitude = std::abs((*values)[k]);
            if (!(magnitude <= 1 + PassiveMargin))
                throw TouchstoneReadError(dut.Lines[k],
                                          std::string("|") + name + "| is " + Magnitude(magnitude) +
                                              ", but a passive part's is at most 1",
                                          fileName);
        }
}

} // namespace

std::shared_ptr<const PartData> ReadPartFile(const std::string& fileName, PartFixture fixture) {
    DutData dut = ReadTouchstoneFile(fileName);
    if (dut.Ports != 2)
        throw TouchstoneReadError(0, "a part file must be a two-port (.s2p) file", fileName);
    CheckPassive(dut, fileName);
    return std::make_shared<const PartData>(fileName, fixture, std::move(dut.Frequencies), std::move(dut.S.S21));
}

std::shared_ptr<const PartData> CachedPartFile(const std::string& fileName, PartFixture fixture) {
    struct Entry {
        std::uintmax_t size;
        std::filesystem::file_time_type time;
        std::shared_ptr<const PartData> part;
    };
    static std::mutex mutex;
    static std::map<std::pair<std::string, PartFixture>, Entry> cache;

    std::error_code error;
    const std::filesystem::path path = PathFromNative(fileName);
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::filesystem::file_time_type time =
        error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
    const auto key = std::make_pair(fileName, fixture);
    if (!error) {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.find(key);
            found != cache.end() && found->second.size == size && found->second.time == time)
            return found->second.part;
    }
    // Read outside the lock: another thread may read another file meanwhile.
    std::shared_ptr<const PartData> part = ReadPartFile(fileName, fixture);
    if (!error) {
        const std::lock_guard lock(mutex);
        cache[key] = Entry{size, time, part};
    }
    return part;
}

namespace {

std::optional<double> ReadLibraryTolerance(const std::string& folder) {
    const std::string fileName =
        NativeFromPath(PathFromNative(folder) / PathFromNative(std::string(LibrarySettingsFileName)));
    const TFastIni ini(fileName);
    if (!ini.ValueExists("Library", "Tolerance"))
        return std::nullopt;
    const std::string text = ini.ReadString("Library", "Tolerance", "");
    const std::optional<double> percent = ParseIniFloat(text);
    if (!percent || !(*percent >= 0 && *percent < 100))
        throw TouchstoneReadError(0, "Tolerance=" + text + " is not a percentage from 0 to below 100",
                                  fileName);
    return *percent / 100;
}

} // namespace

PartLibrary::PartLibrary(const std::string& folder, ElementKind kind, PartFixture fixture) : folder_(folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        if (EqualsNoCase(NativeFromPath(it->path().extension()), ".s2p") && it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (error)
        throw TouchstoneReadError(0, "the part library cannot be listed: " + error.message(), folder);
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = NativeFromPath(file);
        try {
            std::shared_ptr<const PartData> part = ReadPartFile(name, fixture);
            const double value = EquivalentValue(*part, kind, part->Lowest());
            if (value > 0)
                parts_.push_back({std::move(part), value});
            else
                skipped_.push_back(name);
        } catch (const TouchstoneReadError&) {
            skipped_.push_back(name);
        }
    }
    std::stable_sort(parts_.begin(), parts_.end(),
                     [](const LibraryPart& a, const LibraryPart& b) { return a.Value < b.Value; });
    try {
        tolerance_ = ReadLibraryTolerance(folder);
    } catch (...) {
        toleranceError_ = std::current_exception();
    }
}

std::optional<double> PartLibrary::Tolerance() const {
    if (toleranceError_)
        std::rethrow_exception(toleranceError_);
    return tolerance_;
}

const LibraryPart* PartLibrary::Pick(double value, int steps) const {
    if (parts_.empty())
        return nullptr;
    const auto above = std::lower_bound(parts_.begin(), parts_.end(), value,
                                        [](const LibraryPart& p, double v) { return p.Value < v; });
    std::size_t nearest = static_cast<std::size_t>(above - parts_.begin());
    // Of two parts at the same distance the smaller one is taken, as the scales do.
    if (nearest == parts_.size() || (nearest > 0 && value - parts_[nearest - 1].Value <= parts_[nearest].Value - value))
        nearest = nearest == 0 ? 0 : nearest - 1;
    const long long moved = static_cast<long long>(nearest) + steps;
    const long long last = static_cast<long long>(parts_.size()) - 1;
    return &parts_[static_cast<std::size_t>(std::clamp(moved, 0LL, last))];
}

namespace {

// What a library's scan depends on: every file of its folder with its size and modification time.
// A part file edited in place keeps the folder's time, so the folder's own time is not enough.
struct FolderSignature {
    struct File {
        std::filesystem::path::string_type name;
        std::uintmax_t size;
        std::filesystem::file_time_type time;
        friend bool operator==(const File&, const File&) = default;
    };
    std::vector<File> files;
    friend bool operator==(const FolderSignature&, const FolderSignature&) = default;
};

// Empty when the folder cannot be listed, which the scan reports.
std::optional<FolderSignature> SignatureOf(const std::string& folder) {
    namespace fs = std::filesystem;
    FolderSignature signature;
    std::error_code error;
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::uintmax_t size = it->file_size(error);
        const fs::file_time_type time = error ? fs::file_time_type{} : it->last_write_time(error);
        if (error)
            return std::nullopt;
        signature.files.push_back({it->path().filename().native(), size, time});
    }
    if (error)
        return std::nullopt;
    std::sort(signature.files.begin(), signature.files.end(),
              [](const FolderSignature::File& a, const FolderSignature::File& b) { return a.name < b.name; });
    return signature;
}

} // namespace

std::shared_ptr<const PartLibrary> CachedPartLibrary(const std::string& folder, ElementKind kind,
                                                     PartFixture fixture) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, ElementKind, PartFixture>,
                    std::pair<FolderSignature, std::shared_ptr<const PartLibrary>>>
        cache;
    std::optional<FolderSignature> signature = SignatureOf(folder);
    const auto key = std::make_tuple(folder, kind, fixture);
    if (signature) {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.find(key); found != cache.end() && found->second.first == *signature)
            return found->second.second;
    }
    auto library = std::make_shared<const PartLibrary>(folder, kind, fixture);
    if (signature) {
        const std::lock_guard lock(mutex);
        cache[key] = {std::move(*signature), library};
    }
    return library;
}

SlotPart ResolveSlotPart(const SlotParts& stored, ElementSlot slot, double base, std::int32_t track) {
    const PartFixture fixture = stored.FixtureKind();
    if (!stored.Part.empty())
        return {CachedPartFile(stored.Part, fixture), nullptr};
    if (stored.Library.empty())
        return {};
    const ElementKind kind = KindOf(slot) == SlotKind::Inductance ? ElementKind::Inductor : ElementKind::Capacitor;
    std::shared_ptr<const PartLibrary> library = CachedPartLibrary(stored.Library, kind, fixture);
    // A base value of 0 is the absent element, as in every other slot; the slot keeps its library.
    if (base == 0)
        return {nullptr, std::move(library)};
    const LibraryPart* part = library->Pick(base, track);
    if (part == nullptr)
        throw TouchstoneReadError(0, "the part library holds no part of its kind", stored.Library);
    return {part->Part, std::move(library), part->Value};
}

ElementModels ResolveElementModels(const PortParts& parts, const PortModel& port) {
    ElementModels models;
    for (const ElementSlot slot : ValueSlots) {
        const SlotParts& stored = parts[slot];
        ElementModel& model = models[slot];
        if (!stored.Part.empty() || !stored.Library.empty()) {
            SlotPart part = ResolveSlotPart(stored, slot, port.Base(slot), port.Track(slot));
            model.Part = std::move(part.Part);
            model.Library = std::move(part.Library);
        }
        // An absent library element (a base value of 0) keeps a stored Q, as any absent element does.
        if (!model.Part && stored.Q > 0) {
            model.Q = stored.Q;
            model.QFrequency = stored.QFrequency;
            model.Law = stored.Law();
        }
    }
    return models;
}

std::shared_ptr<const ElementModels> ResolvePortElements(const PortParts& parts, const PortModel& model) {
    if (parts.Empty())
        return nullptr;
    return std::make_shared<const ElementModels>(ResolveElementModels(parts, model));
}

} // namespace zemra
