#include "tuning/PartRows.h"
#include "touchstone/PartFiles.h"

#include <exception>

namespace zemra {

PartRowResult DescribePartRows(const PartRowRequest& request) {
    PartRowResult result;
    result.Serial = request.Serial;
    result.Port = request.Port;
    for (const PartRowRequest::Row& row : request.Rows) {
        PartRowResult::Row& shown = result.Rows.emplace_back();
        shown.Slot = row.Slot;
        try {
            const SlotPart part = ResolveSlotPart(row.Stored, row.Slot, row.Base, row.Track);
            if (!part.Part)
                continue;
            shown.FileName = part.Part->FileName();
            shown.LibraryValue = part.LibraryValue;
            shown.Covers = part.Part->Covers(request.Frequency);
            if (shown.Covers)
                shown.Value = EquivalentValue(*part.Part,
                                              KindOf(row.Slot) == SlotKind::Inductance ? ElementKind::Inductor
                                                                                       : ElementKind::Capacitor,
                                              request.Frequency);
        } catch (const std::exception& e) {
            shown.Error = e.what();
        }
    }
    return result;
}

} // namespace zemra
