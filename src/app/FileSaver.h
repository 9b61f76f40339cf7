#pragma once

#include "fileio/FileWriteQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zemra {

// The windows' writes of whole files (a picture, the curves, a report): each file's bytes are made
// and written on the write queue's thread, through the one safe replacement, so that neither a slow
// disk nor a FIFO in the file's place holds up the window. Every write is done or reported, in the
// order asked for; none gives way to a newer one.
class FileSaver : public QObject {
    Q_OBJECT
public:
    explicit FileSaver(QObject* parent = nullptr);
    // Writes what was asked for before it goes; outcomes not yet told are not told.
    ~FileSaver() override;

    // Writes `content()` as the file. `done` runs on the window's thread with an empty text once the
    // file is in place, or with the system's reason it is not ("cannot write file (No space left on
    // device)"), a name that is not text at all included; it does not run when `context` is gone.
    void Save(const QString& fileName, std::function<std::string()> content, QObject* context,
              std::function<void(const QString& reason)> done);
    // Waits for the writes asked for, and tells their outcomes.
    void WaitUntilDone();

private:
    struct Waiting {
        QPointer<QObject> Context;
        std::function<void(const QString&)> Done;
    };
    void Tell(std::uint64_t serial, const QString& reason);

    std::uint64_t serial_ = 0;
    std::map<std::uint64_t, Waiting> waiting_;
    FileWriteQueue queue_;
};

} // namespace zemra
