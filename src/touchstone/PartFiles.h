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

// One part of a library: its file and its equivalent inductance or capacitance at the file's lowest
// frequency.
struct LibraryPart {
    std::shared_ptr<const PartData> Part;
    double Value = 0;
};

// A part library's own tolerance: `Tolerance` in percent, from 0 to below 100, in the [Library]
// section of this file in the library's folder.
inline constexpr std::string_view LibrarySettingsFileName = "Zemra_PXI_Library.ini";

// A folder of part files of one kind, as a scale of values.
class PartLibrary {
public:
    // Reads every .s2p file of the folder (not its subfolders), and the library's own tolerance. A
    // file that cannot be read, or whose reactance at its lowest frequency is not of the kind (0 or
    // the other sign), is left out and named in Skipped. Throws TouchstoneReadError when the folder
    // cannot be listed.
    PartLibrary(const std::string& folder, ElementKind kind, PartFixture fixture);

    const std::string& Folder() const { return folder_; }
    // In ascending order of value.
    const std::vector<LibraryPart>& Parts() const { return parts_; }
    const std::vector<std::string>& Skipped() const { return skipped_; }
    // The part nearest the value, moved by `steps` parts up or down and kept within the library;
    // nullptr for an empty library.
    const LibraryPart* Pick(double value, int steps) const;
    // The library's own tolerance as a share of the value; nullopt when the folder has no
    // LibrarySettingsFileName or the file no Tolerance. Only this figure fails when it cannot be used,
    // the parts serve all the same: throws TouchstoneReadError naming the file when the figure is not
    // a percentage from 0 to below 100, and EIniFileError when the file cannot be read.
    std::optional<double> Tolerance() const;

private:
    std::string folder_;
    std::vector<LibraryPart> parts_;
    std::vector<std::string> skipped_;
    std::optional<double> tolerance_;
    std::exception_ptr toleranceError_;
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
// nullptr when no slot of the port needs more than its values.
std::shared_ptr<const ElementModels> ResolvePortElements(const PortParts& parts, const PortModel& model);

} // namespace zemra
