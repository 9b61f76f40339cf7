/*
 * Turns each requested row into a shown row by resolving its stored part or library and reading
 * the part's value at the request's frequency. The rows keep the request's order, and a part that
 * cannot be read leaves its error in its own row while the others are still described. When the
 * whole call throws, the second function answers with the same rows, all carrying one reason.
 */
#include "tuning/PartRows.h"

#include "fileio/FileNames.h"
#include "fileio/FileReadError.h"
#include "touchstone/PartFiles.h"

#include <exception>

namespace zemra {
namespace {

// What a row says of its library beside its part: the members left out and the settings file's faults.
void NoteLibrary(const PartLibrary& library, PartRowResult::Row& shown) {
    shown.Skipped = library.SkippedParts();
    shown.LibraryNotes = library.Warnings();
    // The tolerance is asked for only to see whether it throws; its value is dropped. A settings
    // fault becomes a note here, so the row still goes on to show its part.
    try {
        library.Tolerance();
    } catch (const FileReadError& e) {
        shown.LibraryNotes.push_back(e.what());
    }
}

} // namespace

PartRowResult DescribePartRows(const PartRowRequest& request) {
    PartRowResult result;
    result.Serial = request.Serial;
    result.Port = request.Port;
    for (const PartRowRequest::Row& row : request.Rows) {
        PartRowResult::Row& shown = result.Rows.emplace_back();
        shown.Slot = row.Slot;
        const ElementKind kind = KindOf(row.Slot) == SlotKind::Inductance ? ElementKind::Inductor : ElementKind::Capacitor;
        // Caught row by row: what was filled in before the throw, such as the skipped members,
        // stays in the row beside the error.
        try {
            // The library first: one whose members were all left out holds no part to pick, and says why.
            if (row.Stored.Part.empty() && !row.Stored.Library.empty())
                NoteLibrary(*CachedPartLibrary(row.Stored.Library, kind,
                                               row.Stored.Fixture == 1 ? PartFixture::ShuntThru
                                                                       : PartFixture::SeriesThru),
                            shown);
            const SlotPart part = ResolveSlotPart(row.Stored, row.Slot, row.Base, row.Track);
            if (!part.Part)
                continue;
            shown.FileName = part.Part->FileName();
            shown.LibraryValue = part.LibraryValue;
            // Value stays 0 when the part does not reach the frequency, so a reader has to look at
            // Covers first.
            shown.Covers = part.Part->Covers(request.Frequency);
            if (shown.Covers)
                shown.Value = EquivalentValue(*part.Part, kind, request.Frequency);
        } catch (const std::exception& e) {
            shown.Error = e.what();
        }
    }
    return result;
}

PartRowResult PartRowsFailed(const PartRowRequest& request, const std::string& reason) {
    PartRowResult result;
    result.Serial = request.Serial;
    result.Port = request.Port;
    for (const PartRowRequest::Row& row : request.Rows) {
        PartRowResult::Row& shown = result.Rows.emplace_back();
        shown.Slot = row.Slot;
        shown.Error = reason;
    }
    return result;
}

} // namespace zemra
