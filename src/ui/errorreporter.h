#pragma once

#include <functional>
#include <QObject>
#include <QString>

namespace wavelo::ui {

// Shows error boxes captioned "Wavelo", never more than one at a time: a burst of errors while
// a box waits for the user (timer ticks and socket events still run inside it) would otherwise
// pile up boxes without end. Errors that come while a box is open are counted, not shown.
class ErrorReporter {
public:
    // Shows one modal box and returns when the user has confirmed it.
    using Presenter = std::function<void(const QString& text)>;

    ErrorReporter();

    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    // The text of an error raised by a handler: a full stop is added when its last character
    // sorts after ".".
    static QString withFullStop(const QString& text);

    // Shows the text unless a box is already open.
    void show(const QString& text);
    // Runs a handler and shows what it raises. Handlers run from widget signals must not let an
    // exception reach the widget code, which is built without exception support and would
    // unwind without cleaning up.
    template <typename Handler> void run(Handler&& handler) {
        try {
            handler();
        } catch (...) {
            showCurrentException();
        }
    }
    // The box text of the exception being handled.
    static QString currentExceptionText();
    bool isShowing() const { return m_showing; }
    int suppressed() const { return m_suppressed; }

private:
    void showCurrentException();

    Presenter m_presenter;
    bool m_showing = false;
    int m_suppressed = 0;
};

// Connects a signal to a handler of `receiver` through the reporter: what the handler raises is
// shown in the box right there and goes no further, since it would otherwise unwind through
// the emitting widget's code.
template <typename Sender, typename Signal, typename Receiver, typename... Args>
QMetaObject::Connection connectGuarded(ErrorReporter& errors, const Sender* sender, Signal signal,
                                       Receiver* receiver, void (Receiver::*handler)(Args...)) {
    return QObject::connect(sender, signal, receiver, [&errors, receiver, handler](Args... args) {
        errors.run([&] { (receiver->*handler)(args...); });
    });
}

} // namespace wavelo::ui
