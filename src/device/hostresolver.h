#pragma once

#include <functional>
#include <QHostInfo>
#include <QObject>
#include <QString>

namespace wavelo::device {

// Looks host names up for the socket client without holding up the window: a name server that
// does not answer must not freeze the event loop. Tests put a resolver of their own in its
// place to make a lookup as slow as they like.
class HostResolver : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(const QHostInfo& info)>;

    explicit HostResolver(QObject* parent = nullptr) : QObject(parent) {}

    // Starts looking the name up and returns an id for cancel(). The answer comes later from the
    // event loop, never during this call; an unknown name answers with no address.
    virtual int lookUp(const QString& name, Answer answer) = 0;
    // The lookup is no longer wanted; its answer may still come and is then to be ignored.
    virtual void cancel(int id) = 0;
};

// The system's resolver, run on Qt's lookup threads.
class SystemResolver : public HostResolver {
    Q_OBJECT
public:
    using HostResolver::HostResolver;

    int lookUp(const QString& name, Answer answer) override;
    void cancel(int id) override;
};

} // namespace wavelo::device
