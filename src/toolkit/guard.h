#pragma once

#include "toolkit/platform.h"

#include <QString>

#include <exception>
#include <utility>

namespace tk {

// Runs one event handler so that no exception leaves it: a failure is
// reported (stderr line and message box naming the handler and the reason)
// and the program goes on with the next event.
template <typename F>
void guarded(const QString& handler, F&& body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        reportFault(handler + QStringLiteral(" failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        reportFault(handler + QStringLiteral(" failed"), QStringLiteral("unknown error"));
    }
}

} // namespace tk
