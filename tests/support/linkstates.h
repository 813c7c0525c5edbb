#pragma once

// The link states that a reconnect policy or a bench tells, kept in order, and the steps the
// suites ask about read from them: a silent device, a countdown, an end.
#include "device/linkstate.h"

#include <algorithm>
#include <functional>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QTimer>

class LinkStates {
public:
    using LinkState = wavelo::device::LinkState;

    template <typename Teller> explicit LinkStates(Teller* teller) {
        // By value: a listener's close may replace the teller's state while this one is told.
        QObject::connect(teller, &Teller::linkStateChanged, &m_context, [this](LinkState state) {
            m_states.append(std::move(state));
            if (m_heard)
                m_heard();
        });
    }

    const QList<LinkState>& all() const { return m_states; }

    // The states that told a silent device losing the connection: Silent, or with the tries on
    // the first of its countdown. The countdown told again each second keeps the reason and is
    // no new silence.
    QList<LinkState> silences() const {
        QList<LinkState> found;
        LinkState::End before = LinkState::End::None;
        for (const LinkState& state : m_states) {
            if (state.end == LinkState::End::Silent && before != LinkState::End::Silent)
                found.append(state);
            before = state.end;
        }
        return found;
    }
    // Every state of a countdown to a try, told again each second.
    QList<LinkState> countdowns() const {
        QList<LinkState> found;
        for (const LinkState& state : m_states) {
            if (state.phase == LinkState::Phase::Waiting)
                found.append(state);
        }
        return found;
    }
    qsizetype count(LinkState::Phase phase, LinkState::End end) const {
        return std::count_if(m_states.begin(), m_states.end(), [&](const LinkState& state) {
            return state.phase == phase && state.end == end;
        });
    }

    // As QSignalSpy::wait: true once a further silence is told, false after `timeoutMs`. The
    // loop ends in the listener, so a time read after it is the time it was told.
    bool waitForSilence(int timeoutMs) {
        const qsizetype before = silences().size();
        const auto told = [&] {
            return silences().size() > before;
        };
        QEventLoop loop;
        m_heard = [&] {
            if (told())
                loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_heard = nullptr;
        return told();
    }

private:
    QObject m_context;
    QList<LinkState> m_states;
    std::function<void()> m_heard;
};
