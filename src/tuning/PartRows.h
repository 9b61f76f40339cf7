#pragma once

#include "model/ElementModels.h"
#include "model/PortModel.h"
#include "touchstone/PartFiles.h"
#include "tuning/CurveWorker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zemra {

// The value rows of a port whose element is a part file or a library's part: what each row shows is
// read from the files, away from the window's thread.
struct PartRowRequest {
    struct Row {
        ElementSlot Slot = ElementSlot::L;
        SlotParts Stored;
        // The slot's base value and slider position, which pick a library's part.
        double Base = 0;
        std::int32_t Track = 0;
    };
    std::uint64_t Serial = 0;
    int Port = 0;
    // Where the equivalent values are shown, in hertz.
    double Frequency = 0;
    std::vector<Row> Rows;
};

struct PartRowResult {
    struct Row {
        ElementSlot Slot = ElementSlot::L;
        std::string FileName; // the part's file; empty when it could not be read
        bool Covers = false;  // whether the part reaches the frequency
        double Value = 0;     // its equivalent inductance or capacitance there
        double LibraryValue = 0; // a library's part: its value in the library
        std::string Error;    // why the part or the library could not be read
        // A library's members left out, each with its reason, and what is wrong with its settings
        // file: a key that is not read, a tolerance that cannot be used. Empty for a part file.
        std::vector<SkippedPart> Skipped;
        std::vector<std::string> LibraryNotes;
    };
    std::uint64_t Serial = 0;
    int Port = 0;
    std::vector<Row> Rows;
};

PartRowResult DescribePartRows(const PartRowRequest& request);
// The result of a request whose reading threw: each row with the reason as its error.
PartRowResult PartRowsFailed(const PartRowRequest& request, const std::string& reason);

class PartRowWorker : public LatestRequestWorker<PartRowRequest, PartRowResult> {
public:
    explicit PartRowWorker(std::function<void(PartRowResult)> done)
        : LatestRequestWorker(DescribePartRows, std::move(done), PartRowsFailed) {}
};

} // namespace zemra
