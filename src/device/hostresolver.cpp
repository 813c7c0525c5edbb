/*
 * Passes lookups to QHostInfo, whose ids also cancel them.
 */
#include "device/hostresolver.h"

namespace wavelo::device {

// As context object, a destroyed resolver gets no more answers.
int SystemResolver::lookUp(const QString& name, Answer answer) {
    return QHostInfo::lookupHost(name, this, std::move(answer));
}

void SystemResolver::cancel(int id) {
    QHostInfo::abortHostLookup(id);
}

} // namespace wavelo::device
