#pragma once

#include <QMetaType>
#include <QString>

namespace wavelo::device {

// Where the link to the device stands, as the reconnect policy decided it: one value that the
// window, the connection page, the recorder's journal and status, and the publisher all read,
// instead of each piecing it together from the session's and the policy's news.
struct LinkState {
    enum class Phase {
        // No connection and none sought: at start, after a close, after the tries were stopped.
        Idle,
        // A host name is being looked up.
        Resolving,
        Connecting,
        Connected,
        // The device stopped answering and the connection was ended; it is not tried again.
        Silent,
        // A lost connection waits for its next try (tryNumber, in `seconds` s).
        Waiting,
        // An error ended the connection or the attempt and it is not tried again, or the port
        // text was no port and nothing started.
        Refused,
    };
    // What ended the last connection or attempt.
    enum class End {
        None,
        // The user's close.
        Closed,
        PeerClosed,
        Silent,
        Error,
        PortRefused,
        // The tries after a loss were switched off.
        TriesStopped,
    };

    explicit LinkState(Phase phase = Phase::Idle, End end = End::None, QString message = {})
        : phase(phase), end(end), message(std::move(message)) {}

    Phase phase = Phase::Idle;
    End end = End::None;
    // Resolving and Connecting: 0 for the user's own connect, else the try under way; Waiting:
    // the try waited for.
    int tryNumber = 0;
    // Waiting: the whole seconds left before the try.
    int seconds = 0;
    // The device's silence in s that ended the connection (Silent), or that lost the connection
    // being tried again (Waiting and its tries); else 0.
    int silentSeconds = 0;
    // Error: the socket's short text; PortRefused: why the port text is no port.
    QString message;

    // Whether a connection stands or is under way.
    bool live() const {
        return phase == Phase::Resolving || phase == Phase::Connecting || phase == Phase::Connected;
    }
    bool operator==(const LinkState&) const = default;
};

} // namespace wavelo::device

Q_DECLARE_METATYPE(wavelo::device::LinkState)
