/*
 * Writes files on a queue's thread and reports back on the thread of this object. Save keeps the
 * context and callback under a serial number, the queue's result is posted as a queued call, and
 * Tell looks the serial up, removes it and runs the callback. A callback whose context is gone is
 * dropped.
 */
#include "app/FileSaver.h"

#include "app/NativeNames.h"

#include <QCoreApplication>
#include <optional>
#include <utility>

namespace zemra {

FileSaver::FileSaver(QObject* parent) : QObject(parent) {}

FileSaver::~FileSaver() = default;

void FileSaver::Save(const QString& fileName, std::function<std::string()> content, QObject* context,
                     std::function<void(const QString& reason)> done) {
    const std::uint64_t serial = ++serial_;
    waiting_.emplace(serial, Waiting{context, std::move(done)});
    const std::optional<std::filesystem::path> named = PathFromName(fileName);
    if (!named) {
        // Queued like a real outcome, so `done` does not run before Save has returned.
        QMetaObject::invokeMethod(
            this, [this, serial] { Tell(serial, UnnamedText); }, Qt::QueuedConnection);
        return;
    }
    queue_.Submit({*named, std::move(content), [this, serial](const std::string& reason) {
                       QMetaObject::invokeMethod(
                           this, [this, serial, text = FromLocal8Bit(reason)] { Tell(serial, text); },
                           Qt::QueuedConnection);
                   }});
}

void FileSaver::Tell(std::uint64_t serial, const QString& reason) {
    const auto found = waiting_.find(serial);
    if (found == waiting_.end())
        return;
    // Taken out of the map before the call, since the callback may itself call Save and change the
    // map.
    const Waiting waiting = std::move(found->second);
    waiting_.erase(found);
    if (waiting.Context && waiting.Done)
        waiting.Done(reason);
}

void FileSaver::WaitUntilDone() {
    queue_.WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace zemra
