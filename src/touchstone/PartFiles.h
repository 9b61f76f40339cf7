#pragma once

#include "model/ElementModels.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// Reads a part file with the DUT reader (a two-port) and takes its S21. A part whose |S11| or |S21|
// lies above 1 (with a margin for measurement) is refused. Throws TouchstoneReadError naming the file.
std::shared_ptr<const PartData> ReadPartFile(const std::string& fileName, PartFixture fixture);
// The same, read once: a file is read again only when its size or modification time changed.
std::shared_ptr<const PartData> CachedPartFile(const std::string& fileName, PartFixture fixture);

// The frequency a part's equivalent value is given at: its file's lowest frequency above 0 Hz (a
// reactance gives no value at 0 Hz); 0 for a file of 0 Hz alone.
double PartValueFrequency(const PartData& part);

// One part of a library: its file and its equivalent inductance or capacitance at its
// PartValueFrequency.
struct LibraryPart {
    std::shared_ptr<const PartData> Part;
    double Value = 0;
};

// A file of a library's folder that is not one of its parts, and why: "not a regular file", "line 3:
// not a number: \"x\"", "its reactance at 1e+07 Hz is not that of an inductor".
struct SkippedPart {
    std::string File;
    std::string Reason;
};

// A part library's own tolerance: `Tolerance` in percent, from 0 to below 100, in the [Library]
// section of this file in the library's folder. Section and key names are read in any case.
inline constexpr std::string_view LibrarySettingsFileName = "Zemra_PXI_Library.ini";

// A folder of part files of one kind, as a scale of values.
class PartLibrary {
public:
    // Reads every .s2p file of the folder (not its subfolders; the extension in any case), and the
    // library's own tolerance. A file that cannot be read (a FIFO or folder of that name included), or
    // whose reactance at its PartValueFrequency is not of the kind (0 or the other sign), is left out
    // and named in Skipped. Throws TouchstoneReadError when the folder cannot be listed.
    PartLibrary(const std::string& folder, ElementKind kind, PartFixture fixture);

    const std::string& Folder() const { return folder_; }
    // In ascending order of value.
    const std::vector<LibraryPart>& Parts() const { return parts_; }
    // The files left out, by name, and the same with the reason for each.
    const std::vector<std::string>& Skipped() const { return skipped_; }
    const std::vector<SkippedPart>& SkippedParts() const { return skippedParts_; }
    // The part nearest the value, moved by `steps` parts up or down and kept within the library;
    // nullptr for an empty library.
    const LibraryPart* Pick(double value, int steps) const;
    // The library's own tolerance as a share of the value; nullopt when the folder has no
    // LibrarySettingsFileName or the file no Tolerance. Only this figure fails when it cannot be used,
    // the parts serve all the same: throws FileReadError naming the file when the file cannot be read
    // (a FIFO, a folder or a link to nothing in its place included), or the figure is not a percentage
    // from 0 to below 100.
    std::optional<double> Tolerance() const;
    // What the settings file holds that is not read: "\"lib/Zemra_PXI_Library.ini\": Tolerence=20 is not
    // a key of the [Library] section (Tolerance is); it is not read".
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    std::string folder_;
    std::vector<LibraryPart> parts_;
    std::vector<std::string> skipped_;
    std::vector<SkippedPart> skippedParts_;
    std::optional<double> tolerance_;
    std::exception_ptr toleranceError_;
    std::vector<std::string> warnings_;
};

// A library scanned once: it is scanned again only when a file of the folder was added, removed, or
// changed its size or modification time.
std::shared_ptr<const PartLibrary> CachedPartLibrary(const std::string& folder, ElementKind kind,
                                                     PartFixture fixture);

// The part a slot stands for: its part file, or its library's part nearest `base` moved by `track`
// parts, with the library (no part for a base value of 0: the element is absent); both nullptr for a
// slot with neither. Throws TouchstoneReadError.
struct SlotPart {
    std::shared_ptr<const PartData> Part;
    std::shared_ptr<const PartLibrary> Library = nullptr;
    double LibraryValue = 0; // a library's part: its value in the library
};
SlotPart ResolveSlotPart(const SlotParts& stored, ElementSlot slot, double base, std::int32_t track);

// The models of a port's stored slots; part files are read through CachedPartFile. A Q that is not
// above 0 leaves the loss slot in use. A slot with a library and no part file is the library's part
// nearest the slot's base value, moved by its slider position through the parts, its files taken as
// measured through the slot's fixture; with a base value of 0 it is absent, as without the library.
// The model keeps the library. Throws TouchstoneReadError.
ElementModels ResolveElementModels(const PortParts& parts, const PortModel& model);
// The models of a footprint's pads (PadModel), a part file read through CachedPartFile and a
// library's part picked nearest the pad's value, with the library, as a slot's library part is (none
// for a value of 0: the element is absent). Throws TouchstoneReadError.
std::vector<ElementModel> ResolvePadModels(const Footprint& pads);
// nullptr when no slot of the port needs more than its values and the port is no footprint
// (FootprintCircuit); a footprint port's models have its pads and their models too.
std::shared_ptr<const ElementModels> ResolvePortElements(const PortParts& parts, const PortModel& model);

} // namespace zemra
