/*
 * Turns what a port stores for its inductor and capacitor slots (a measured part file, a part
 * library folder or a Q) into element models, and computes impedances, admittances and losses from
 * them. ResolveElementModels goes through ResolveSlotPart to the two caches, which read files into
 * PartData and folders into PartLibrary. Evaluation then runs from PositionalAdmittance or
 * ElementImmittance down to PartData::S21At, which interpolates S21 before it is converted. The
 * caches are the only state shared between calls, each behind its own mutex, and they hand out
 * pointers to const objects, so evaluation takes no lock. CoverageProblem and ComputationProblem
 * report as text what would otherwise surface during a sweep, where S21At throws outside a part's
 * range.
 */
#include "ElementModels.h"

#include "FileNames.h"
#include "TouchstoneReader.h"
#include "ValueRanges.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>

namespace zemra {

namespace {

constexpr double TwoPi = 6.283185307179586;

std::string ShownName(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

// a / b in plain arithmetic, which Apply pays for at every point of a part: the library's complex
// division guards against overflows that the S21 of a part (|S21| <= 1 and 1 - S21 both far from
// 1e154) never reaches. A divisor whose square underflows gives no finite number, which the
// computation refuses.
TComplex Quotient(TComplex a, TComplex b) {
    // Multiplies by the conjugate of b and divides by |b|^2: 1 / 2i has d = 4 and gives (0, -2 /
    // 4) = -0.5i.
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
}

} // namespace

bool IsValueSlot(ElementSlot slot) {
    return std::find(ValueSlots.begin(), ValueSlots.end(), slot) != ValueSlots.end();
}

bool PortParts::Empty() const {
    return std::all_of(Slots.begin(), Slots.end(), [](const SlotParts& s) { return s.Empty(); });
}

// Solves the fixture's transmission for the part. S21 = 0.5 gives 2 * z0 in series and z0 / 2 as a
// shunt. The divisor vanishes at S21 = 0 in series and at S21 = 1 as a shunt, and the PartData
// constructor rejects such samples.
TComplex PartImpedance(TComplex s21, PartFixture fixture) {
    const double z0 = ReferenceOhms;
    if (fixture == PartFixture::SeriesThru)
        return Quotient(2.0 * z0 * (1.0 - s21), s21);
    return Quotient(z0 * s21, 2.0 * (1.0 - s21));
}

// The frequencies must rise strictly, because S21At bisects them and divides by the step between
// neighbours. The arguments have been moved from by the time the body runs, so the checks and
// messages read the members.
PartData::PartData(std::string fileName, PartFixture fixture, std::vector<double> frequencies,
                   std::vector<TComplex> s21)
    : fileName_(std::move(fileName)), fixture_(fixture), frequencies_(std::move(frequencies)),
      s21_(std::move(s21)) {
    if (frequencies_.empty() || frequencies_.size() != s21_.size())
        throw TouchstoneReadError(0, "the part file holds no frequency", fileName_);
    // Checks each sample once here. Only the impedance is tested: a series part with S21 = 1 is
    // accepted with an impedance of 0, although its admittance is not finite, and
    // PositionalAdmittance allows for that.
    for (std::size_t k = 0; k < s21_.size(); ++k) {
        const TComplex z = PartImpedance(s21_[k], fixture_);
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            throw TouchstoneReadError(0,
                                      "S21 at " + NumberText(frequencies_[k]) + " Hz gives the part no finite "
                                      "impedance through a " +
                                          (fixture_ == PartFixture::SeriesThru ? "series" : "shunt") +
                                          "-thru fixture",
                                      fileName_);
    }
}

// Shared by S21At, which throws this text, and CoverageProblem, which returns it, so both word the
// problem alike.
std::string PartData::RangeProblem(double frequency) const {
    return "the part file " + ShownName(fileName_) + " covers " + NumberText(Lowest()) + ".." +
           NumberText(Highest()) + " Hz, not " + NumberText(frequency) + " Hz";
}

// The reciprocal of PartImpedance, written out so that it costs one division instead of two: S21 =
// 0.5 gives 1 / (2 * z0) in series and 2 / z0 as a shunt.
TComplex PartAdmittance(TComplex s21, PartFixture fixture) {
    const double z0 = ReferenceOhms;
    if (fixture == PartFixture::SeriesThru)
        return Quotient(s21, 2.0 * z0 * (1.0 - s21));
    return Quotient(2.0 * (1.0 - s21), z0 * s21);
}

// S21 is interpolated and then converted, which differs from interpolating impedances: halfway
// between S21 = 0.5 and S21 = 1 in series, 0.75 gives 2 * z0 / 3, while the mean of the two
// impedances would be z0.
TComplex PartData::ImpedanceAt(double frequency, std::size_t& cursor) const {
    return PartImpedance(S21At(frequency, cursor), fixture_);
}

TComplex PartData::AdmittanceAt(double frequency, std::size_t& cursor) const {
    return PartAdmittance(S21At(frequency, cursor), fixture_);
}

// The caller owns the cursor, so one const part can serve several sweeps or threads at once, each
// with its own cursor. A cursor is only a hint: one too large for this part restarts at the first
// interval.
TComplex PartData::S21At(double frequency, std::size_t& cursor) const {
    if (!Covers(frequency))
        throw PartRangeError(RangeProblem(frequency));
    const std::size_t n = frequencies_.size();
    // A single sample has no interval, so its value is returned as it is and the cursor stays
    // untouched.
    if (n == 1)
        return s21_[0];
    // The interval [k, k + 1] holding the frequency: walked on from the last one while the sweep
    // rises, searched for otherwise.
    std::size_t k = cursor < n - 1 ? cursor : 0;
    // The sweep went back. With samples at 1, 2, 4 and 8 and a frequency of 3, upper_bound finds
    // index 2, the first sample above, so k = 1 and the interval is [2, 4]. The subtraction needs
    // a frequency not below the first sample, hence the range check at the top.
    if (frequency < frequencies_[k]) {
        k = static_cast<std::size_t>(std::upper_bound(frequencies_.begin(), frequencies_.end(), frequency) -
                                     frequencies_.begin()) -
            1;
    } else {
        // Stops at k = n - 2 so that k + 1 stays a valid index. The last sample's frequency
        // therefore falls at t = 1 of the last interval, while an inner sample's frequency starts
        // its own interval at t = 0; lerp returns the stored value exactly in both cases.
        while (k + 2 < n && frequency >= frequencies_[k + 1])
            ++k;
    }
    cursor = k;
    const double t = (frequency - frequencies_[k]) / (frequencies_[k + 1] - frequencies_[k]);
    const TComplex a = s21_[k], b = s21_[k + 1];
    return {std::lerp(a.real(), b.real(), t), std::lerp(a.imag(), b.imag(), t)};
}

// For a single lookup. Each call walks from the first interval, so a sweep should keep a cursor
// and use the other overload.
TComplex PartData::ImpedanceAt(double frequency) const {
    std::size_t cursor = 0;
    return ImpedanceAt(frequency, cursor);
}

// Only the frequencies and S21 are kept, moved out of the local data; the other S parameters are
// dropped.
std::shared_ptr<const PartData> ReadPartFile(const std::string& fileName, PartFixture fixture) {
    DutData dut = ReadTouchstoneFile(fileName);
    if (dut.Ports != 2)
        throw TouchstoneReadError(0, "a part file must be a two-port (.s2p) file", fileName);
    return std::make_shared<const PartData>(fileName, fixture, std::move(dut.Frequencies), std::move(dut.S.S21));
}

// A cached part is reused while the file's size and modification time are unchanged. The fixture
// belongs to the key because PartData stores it and checks its samples against it. A read that
// throws leaves the cache as it was.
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
    // A successful last_write_time would clear the error left by file_size, so it is called only
    // when that succeeded. With an error the cache is bypassed, and the read itself has to report
    // the trouble.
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
    // Size and time were taken before the read. If the file changed in between, the entry carries
    // the older stamp, so the next call sees a difference and reads again. Two threads that miss
    // together both read, and the later one replaces the entry; the part already handed out lives
    // on through its shared pointer.
    if (!error) {
        const std::lock_guard lock(mutex);
        cache[key] = Entry{size, time, part};
    }
    return part;
}

// Looks only at the two value slots the topology uses, so a model in another slot does not count.
// An unknown topology gives false.
bool ElementModels::Shapes(std::int32_t topology) const {
    const TopologyLayout* layout = TopologyOf(topology);
    return layout != nullptr && (!(*this)[layout->First.Value].Nominal() || !(*this)[layout->Second.Value].Nominal());
}

// A part covers one unbroken range, so testing the lowest and highest frequency is enough. They
// are searched for, so the list need not be sorted. An unknown topology or an empty list is no
// problem, and the empty case must leave before the iterators are dereferenced.
std::string ElementModels::CoverageProblem(std::int32_t topology, const std::vector<double>& frequencies) const {
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || frequencies.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(frequencies.begin(), frequencies.end());
    for (const CircuitElement* element : {&layout->First, &layout->Second}) {
        const std::shared_ptr<const PartData>& part = (*this)[element->Value].Part;
        if (!part)
            continue;
        if (!part->Covers(*lowest))
            return part->RangeProblem(*lowest);
        if (!part->Covers(*highest))
            return part->RangeProblem(*highest);
    }
    return {};
}

std::string ElementModels::ComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                              const std::vector<double>& frequencies) const {
    if (std::string problem = CoverageProblem(topology, frequencies); !problem.empty())
        return problem;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || frequencies.empty())
        return {};
    // The loss grows with the frequency under both laws: the highest one decides.
    const double highest = *std::max_element(frequencies.begin(), frequencies.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    for (const CircuitElement* element : {&layout->First, &layout->Second}) {
        const ElementModel& model = (*this)[element->Value];
        // A part takes precedence over Q, as in ElementImmittance, so its Q is not tested. The
        // negated comparison also skips a Q that is not a number.
        if (model.Part || !(model.Q > 0))
            continue;
        const double loss = LossFromQ(model, values[CodeOf(element->Value)], std::fabs(highest));
        if (!ElementValueInRange(element->Loss, loss))
            return ElementRangeProblem("the loss of " + std::string(SlotNames[CodeOf(element->Value)]) + " from its Q at " +
                                           NumberText(std::fabs(highest)) + " Hz",
                                       element->Loss, loss);
    }
    return {};
}

// Only a folder that cannot be listed makes this throw. A file that cannot be used as a part is
// noted in skipped_ and the scan goes on.
PartLibrary::PartLibrary(const std::string& folder, ElementKind kind, PartFixture fixture) : folder_(folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        std::string extension = NativeFromPath(it->path().extension());
        // Folds ASCII letters only, independent of the locale, so ".S2P" is found too.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (extension == ".s2p" && it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (error)
        throw TouchstoneReadError(0, "the part library cannot be listed: " + error.message(), folder);
    // Directory order is unspecified. Sorting by path here, followed by the stable sort by value,
    // gives parts of equal value a repeatable order, which Pick's steps depend on.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = NativeFromPath(file);
        try {
            std::shared_ptr<const PartData> part = ReadPartFile(name, fixture);
            // The value is taken at the lowest frequency of the part's own data. A part of the
            // other kind has the wrong sign of reactance there, gets 0 and is skipped.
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
}

// Finds the part nearest to value, then moves by steps through the sorted list and stops at its
// ends. With parts 1, 2 and 4, a value of 3 lies midway and takes 2; one step gives 4, and so do
// five. Null is returned only for an empty library.
const LibraryPart* PartLibrary::Pick(double value, int steps) const {
    if (parts_.empty())
        return nullptr;
    const auto above = std::lower_bound(parts_.begin(), parts_.end(), value,
                                        [](const LibraryPart& p, double v) { return p.Value < v; });
    // Equals the list's size when all parts are smaller than value. The next condition tests that
    // first, before it reads parts_[nearest].
    std::size_t nearest = static_cast<std::size_t>(above - parts_.begin());
    // Of two parts at the same distance the smaller one is taken, as the scales do.
    if (nearest == parts_.size() || (nearest > 0 && value - parts_[nearest - 1].Value <= parts_[nearest].Value - value))
        nearest = nearest == 0 ? 0 : nearest - 1;
    // Signed arithmetic, because steps may lead below 0, which would wrap around in size_t before
    // the clamp.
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
    // Takes in all regular files, not just .s2p, so a change to an unrelated file also causes a
    // new scan.
    for (fs::directory_iterator it(PathFromNative(folder), error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::uintmax_t size = it->file_size(error);
        const fs::file_time_type time = error ? fs::file_time_type{} : it->last_write_time(error);
        // A file that vanishes between listing and query leaves the folder without a signature;
        // the library is then scanned without being cached.
        if (error)
            return std::nullopt;
        signature.files.push_back({it->path().filename().native(), size, time});
    }
    if (error)
        return std::nullopt;
    // Signatures are compared position by position, so without a fixed order an unchanged folder
    // could look changed.
    std::sort(signature.files.begin(), signature.files.end(),
              [](const FolderSignature::File& a, const FolderSignature::File& b) { return a.name < b.name; });
    return signature;
}

} // namespace

// Each call lists the folder to build its signature, but part files are read only on a miss. Kind
// and fixture are in the key because both decide the parts' values and which files are skipped.
std::shared_ptr<const PartLibrary> CachedPartLibrary(const std::string& folder, ElementKind kind,
                                                     PartFixture fixture) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, ElementKind, PartFixture>,
                    std::pair<FolderSignature, std::shared_ptr<const PartLibrary>>>
        cache;
    // Taken before the scan, so a change during the scan leaves an outdated signature and the next
    // call scans again.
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

// A part file wins over a library, and with neither the result is empty. A stored fixture of 1
// means shunt; other values mean series.
SlotPart ResolveSlotPart(const SlotParts& stored, ElementSlot slot, double base, std::int32_t track) {
    const PartFixture fixture = stored.Fixture == 1 ? PartFixture::ShuntThru : PartFixture::SeriesThru;
    if (!stored.Part.empty())
        return {CachedPartFile(stored.Part, fixture), nullptr};
    if (stored.Library.empty())
        return {};
    // Whatever is not an inductance counts as a capacitor, so slot must be a value slot.
    const ElementKind kind = KindOf(slot) == SlotKind::Inductance ? ElementKind::Inductor : ElementKind::Capacitor;
    std::shared_ptr<const PartLibrary> library = CachedPartLibrary(stored.Library, kind, fixture);
    // A base value of 0 is the absent element, as in every other slot; the slot keeps its library.
    if (base == 0)
        return {nullptr, std::move(library)};
    const LibraryPart* part = library->Pick(base, track);
    if (part == nullptr)
        throw TouchstoneReadError(0, "the part library holds no part of its kind", stored.Library);
    // part points into the library. The braces evaluate left to right, so part->Value is read
    // after the move, which is valid because the result's pointer now keeps the library alive.
    return {part->Part, std::move(library), part->Value};
}

// A slot with nothing stored keeps its default model. Errors from reading a part or library pass
// through to the caller.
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
            // Law 2 is the skin effect; other stored values fall back to constant Q.
            model.Law = stored.QLaw == 2 ? LossLaw::SkinEffect : LossLaw::ConstantQ;
        }
    }
    return models;
}

// Null means the port stores no parts at all, so callers must test the pointer before using it.
std::shared_ptr<const ElementModels> ResolvePortElements(const PortParts& parts, const PortModel& model) {
    if (parts.Empty())
        return nullptr;
    return std::make_shared<const ElementModels>(ResolveElementModels(parts, model));
}

// Needs Q > 0, which the callers check, and the skin effect also needs a positive QFrequency. For
// a value of 1e-8 and Q = 50 at 1e9 Hz the loss is about 1.26. At 4e9 Hz constant Q gives four
// times that, 5.03, while the skin effect with QFrequency = 1e9 gives twice, 2.51.
double LossFromQ(const ElementModel& model, double value, double frequency) {
    if (model.Law == LossLaw::SkinEffect)
        return TwoPi * model.QFrequency * value / model.Q * std::sqrt(frequency / model.QFrequency);
    return TwoPi * frequency * value / model.Q;
}

// The loss comes from the first source present: the measured part, then Q, then the stored loss
// value, which is ignored when Q is set. frequency and omega must describe the same point, since
// parts and Q use the first and OwnImmittance the second.
TComplex ElementImmittance(const CircuitElement& element, const std::array<double, SlotCount>& values,
                           const ElementModel& model, double frequency, double omega, std::size_t& cursor) {
    if (model.Part) {
        // A capacitor's own immittance is its admittance, taken from S21 in one step.
        return element.Kind == ElementKind::Inductor ? model.Part->ImpedanceAt(frequency, cursor)
                                                     : model.Part->AdmittanceAt(frequency, cursor);
    }
    const double value = values[CodeOf(element.Value)];
    if (model.Q > 0)
        return OwnImmittance(value, LossFromQ(model, value, frequency), omega);
    return OwnImmittance(value, values[CodeOf(element.Loss)], omega);
}

TComplex PositionalAdmittance(const CircuitElement& element, const std::array<double, SlotCount>& values,
                              const ElementModel& model, double frequency, double omega, std::size_t& cursor) {
    // An inductor's part gives its admittance from S21 in one step; only one whose impedance may count
    // as zero (below 1e-11 ohm: the thru in series, nothing as a shunt) goes through its impedance.
    if (model.Part && element.Kind == ElementKind::Inductor) {
        const TComplex y = model.Part->AdmittanceAt(frequency, cursor);
        // Compares squares to save a root: |y| < 1e11 siemens means an impedance above 1e-11 ohm.
        // A y that is not a number, as from S21 = 1 in series, fails the test too and takes the
        // impedance path, where the cursor already stands at the right interval.
        if (y.real() * y.real() + y.imag() * y.imag() < 1e22)
            return y;
    }
    return PositionalOf(element, ElementImmittance(element, values, model, frequency, omega, cursor));
}

// Reads the value from the reactance alone: omega * L for an inductor, -1 / (omega * C) for a
// capacitor. At 1e9 Hz, 62.83 ohm gives 1e-8 H and -159.15 ohm gives 1e-12 F. A reactance of 0 or
// of the wrong sign gives 0, which PartLibrary takes as not of this kind.
double EquivalentValue(const PartData& part, ElementKind kind, double frequency) {
    const double x = part.ImpedanceAt(frequency).imag();
    const double omega = TwoPi * frequency;
    if (kind == ElementKind::Inductor)
        return x > 0 ? x / omega : 0.0;
    return x < 0 ? -1.0 / (omega * x) : 0.0;
}

} // namespace zemra
