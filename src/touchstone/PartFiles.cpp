#include "touchstone/PartFiles.h"

#include "FastIni/TFastIni.h"
#include "fileio/FileNames.h"
#include "fileio/ReadFile.h"
#include "model/FootprintLadder.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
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

double PartValueFrequency(const PartData& part) {
    const std::vector<double>& frequencies = part.Frequencies();
    const auto above = std::upper_bound(frequencies.begin(), frequencies.end(), 0.0);
    return above == frequencies.end() ? 0.0 : *above;
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view LibrarySection = "Library";
constexpr std::string_view ToleranceKey = "Tolerance";

// The library's settings: its tolerance as a share (nullopt without one), or what stops it in
// `error`, and what the file holds that is not read.
void ReadLibrarySettings(const std::string& folder, std::optional<double>& tolerance,
                         std::exception_ptr& error, std::vector<std::string>& warnings) {
    const std::string fileName =
        NativeFromPath(PathFromNative(folder) / PathFromNative(std::string(LibrarySettingsFileName)));
    std::error_code missing;
    if (fs::symlink_status(PathFromNative(fileName), missing).type() == fs::file_type::not_found)
        return;
    try {
        // Read as a file is read everywhere: a FIFO or a folder in its place is refused, not taken for an
        // empty file.
        TFastIni ini("");
        ini.LoadText(ReadFile(fileName, TFastIni::MaxFileSize));
        std::vector<std::string> image;
        ini.GetStrings(image);
        const std::string shown = Quoted(fileName, fileName.size());
        // Names in any case, the last of a name counts, as a reader of such a file by hand expects.
        bool inLibrary = false;
        std::optional<std::string> figure;
        for (const std::string& line : image) {
            if (line.empty())
                continue;
            if (line.front() == '[' && line.back() == ']') {
                const std::string_view section = std::string_view(line).substr(1, line.size() - 2);
                inLibrary = EqualsNoCase(section, LibrarySection);
                if (!inLibrary)
                    warnings.push_back(shown + ": the section " + EscapeControlCharacters(line) +
                                       " is not read (only [" + std::string(LibrarySection) + "] is)");
                continue;
            }
            if (!inLibrary)
                continue;
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && EqualsNoCase(std::string_view(line).substr(0, eq), ToleranceKey))
                figure = line;
            else
                warnings.push_back(shown + ": " + EscapeControlCharacters(line) + " is not a key of the [" +
                                   std::string(LibrarySection) + "] section (" + std::string(ToleranceKey) +
                                   " is); it is not read");
        }
        if (!figure)
            return;
        const std::string text = figure->substr(figure->find('=') + 1);
        const std::optional<double> percent = ParseIniFloat(text);
        if (!percent || !(*percent >= 0 && *percent < 100))
            throw TouchstoneReadError(
                0, EscapeControlCharacters(*figure) + " is not a percentage from 0 to below 100", fileName);
        tolerance = *percent / 100;
    } catch (const FileReadError&) {
        error = std::current_exception();
    }
}

// Why a part's file is not a part of the library: the reader's line and reason.
std::string ReasonOf(const FileReadError& e) {
    return (e.Line > 0 ? "line " + std::to_string(e.Line) + ": " : std::string()) + e.Reason;
}

} // namespace

PartLibrary::PartLibrary(const std::string& folder, ElementKind kind, PartFixture fixture) : folder_(folder) {
    std::error_code error;
    // Every member by name: one that cannot be read is named, never passed over.
    std::vector<std::pair<fs::path, bool>> files; // and whether it is a regular file
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        if (!EqualsNoCase(NativeFromPath(it->path().extension()), ".s2p"))
            continue;
        std::error_code type;
        files.emplace_back(it->path(), it->is_regular_file(type));
    }
    if (error)
        throw TouchstoneReadError(0, "the part library cannot be listed: " + error.message(), folder);
    std::sort(files.begin(), files.end());
    const auto skip = [this](const std::string& name, std::string reason) {
        skipped_.push_back(name);
        skippedParts_.push_back({name, std::move(reason)});
    };
    for (const auto& [file, regular] : files) {
        const std::string name = NativeFromPath(file);
        if (!regular) {
            skip(name, "not a regular file");
            continue;
        }
        try {
            std::shared_ptr<const PartData> part = ReadPartFile(name, fixture);
            const double at = PartValueFrequency(*part);
            const double value = at > 0 ? EquivalentValue(*part, kind, at) : 0.0;
            if (value > 0 && std::isfinite(value))
                parts_.push_back({std::move(part), value});
            else if (!(at > 0))
                skip(name, "it has no frequency above 0 Hz to give its value at");
            else
                skip(name, "its reactance at " + NumberText(at) + " Hz is not that of " +
                               (kind == ElementKind::Inductor ? "an inductor" : "a capacitor"));
        } catch (const FileReadError& e) {
            skip(name, ReasonOf(e));
        }
    }
    std::stable_sort(parts_.begin(), parts_.end(),
                     [](const LibraryPart& a, const LibraryPart& b) { return a.Value < b.Value; });
    ReadLibrarySettings(folder, tolerance_, toleranceError_, warnings_);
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

// Empty when the folder cannot be listed, which the scan reports. An entry that is not a regular file
// counts by its name alone, since the scan names it.
std::optional<FolderSignature> SignatureOf(const std::string& folder) {
    namespace fs = std::filesystem;
    FolderSignature signature;
    std::error_code error;
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code type;
        if (!it->is_regular_file(type)) {
            signature.files.push_back(
                {it->path().filename().native(), std::numeric_limits<std::uintmax_t>::max(), {}});
            continue;
        }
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

std::vector<ElementModel> ResolvePadModels(const Footprint& pads) {
    std::vector<ElementModel> models;
    models.reserve(pads.size());
    for (const FootprintPad& pad : pads) {
        ElementModel& model = models.emplace_back(PadModel(pad));
        if (pad.Element == PadElement::Part)
            model.Part = CachedPartFile(pad.File, pad.Fixture);
        if (pad.Element != PadElement::Library)
            continue;
        model.Library = CachedPartLibrary(pad.File, pad.Kind, pad.Fixture);
        if (pad.Value == 0)
            continue;
        const LibraryPart* part = model.Library->Pick(pad.Value, 0);
        if (part == nullptr)
            throw TouchstoneReadError(0, "the part library holds no part of its kind", pad.File);
        model.Part = part->Part;
    }
    return models;
}

std::shared_ptr<const ElementModels> ResolvePortElements(const PortParts& parts, const PortModel& model) {
    const bool footprint = model.Circuit == FootprintCircuit;
    if (parts.Empty() && !footprint)
        return nullptr;
    auto elements =
        std::make_shared<ElementModels>(parts.Empty() ? ElementModels{} : ResolveElementModels(parts, model));
    if (footprint) {
        elements->Pads = model.Pads;
        elements->PadModels = ResolvePadModels(model.Pads);
    }
    return elements;
}

} // namespace zemra
