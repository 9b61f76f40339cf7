/*
 * Passes each timeout of the QTimer on to the handler, if one is set.
 */
#include "analyzer/QtDeferralTimer.h"

namespace zemra {

QtDeferralTimer::QtDeferralTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        if (handler_) {
            handler_();
        }
    });
}

} // namespace zemra
