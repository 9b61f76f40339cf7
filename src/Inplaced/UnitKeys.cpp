#include "Inplaced/UnitKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <chrono>

namespace zemra {

TMillisecondClock UnitKeyClock = [] {
    return std::int64_t{std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count()};
};

namespace {

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

// A letter as typed, not a shortcut. Control with Alt is AltGr on some systems, which types letters.
bool IsTypedLetter(const QKeyEvent* e) {
    if (e->text().isEmpty() || !e->text().front().isLetter())
        return false;
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool ctrl = m.testFlag(Qt::ControlModifier);
    const bool alt = m.testFlag(Qt::AltModifier);
    return ctrl == alt && !m.testFlag(Qt::MetaModifier);
}

class UnitKeyFilter : public QObject {
public:
    explicit UnitKeyFilter(QObject* application) : QObject(application), last_(UnitKeyClock()) {
        application->installEventFilter(this);
    }
    void Restart() { last_ = UnitKeyClock(); }
    void End();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (IsModifierKey(key->key()))
                break;
            const std::int64_t now = UnitKeyClock();
            if (!IsTypedLetter(key) || now - last_ > UnitKeyPauseMs) {
                End();
                break;
            }
            // The override comes before its key press: both belong to the same key.
            if (e->type() == QEvent::KeyPress)
                last_ = now;
            e->accept();
            return true;
        }
        case QEvent::KeyRelease:
            // Keys overlap in fast typing: a release never ends swallowing, and only a letter's is taken.
            if (IsTypedLetter(static_cast<QKeyEvent*>(e)))
                return true;
            break;
        case QEvent::MouseButtonPress:
            End();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::int64_t last_;
};

QPointer<UnitKeyFilter> activeFilter;

// Deleting a filter inside its own call is not safe: it stops taking events at once and goes later.
void UnitKeyFilter::End() {
    parent()->removeEventFilter(this);
    deleteLater();
    if (activeFilter == this)
        activeFilter = nullptr;
}

} // namespace

void SwallowUnitKeys() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    if (activeFilter)
        activeFilter->Restart();
    else
        activeFilter = new UnitKeyFilter(application);
}

void StopSwallowingUnitKeys() {
    if (activeFilter)
        activeFilter->End();
}

bool SwallowingUnitKeys() {
    return !activeFilter.isNull();
}

} // namespace zemra
