#include "command_scanner.h"
#include "quarlin_simulator.h"
#include "sim_frame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

using namespace quarlinsim;

namespace {

// Long enough for loopback bytes to arrive if any were coming.
constexpr int QuietMs = 300;

// An empty field fails too, because mid() past the end of a frame yields one. The check comes
// before toInt() since that would also take a sign or blanks, such as "+012".
bool allDigits(const QByteArray& field) {
    return !field.isEmpty() &&
           std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty when `frame` is one answer of the wire layout with counts 0..255; else the first fault.
QString frameFault(const QByteArray& frame) {
    // The length goes first so that the fixed offsets below stay inside the frame: 2 for the
    // start, 13 for the time, three times a separator plus 4 digits, and 2 for the line end make
    // 32.
    if (frame.size() != FrameWireLength)
        return QStringLiteral("length %1").arg(frame.size());
    if (!frame.startsWith("]["))
        return QStringLiteral("no \"][\" at the start");
    if (!frame.endsWith("\r\n"))
        return QStringLiteral("no CR LF at the end");
    if (!allDigits(frame.mid(2, 13)))
        return QStringLiteral("time stamp %1").arg(QString::fromLatin1(frame.mid(2, 13)));
    // Each count starts one character after its separator. "0255" passes, "0256" fails on range
    // and "02a5" fails on its letter.
    for (int at : {16, 21, 26}) {
        const QByteArray field = frame.mid(at, 4);
        if (!allDigits(field) || field.toInt() > 255)
            return QStringLiteral("field at %1 is %2").arg(at).arg(QString::fromLatin1(field));
    }
    // Any non-digit passes as a separator here; the exact character is pinned down in
    // frameLayout().
    for (int at : {15, 20, 25}) {
        if (allDigits(frame.mid(at, 1)))
            return QStringLiteral("digit where a separator belongs, at %1").arg(at);
    }
    return {};
}

// Thirteen digits of milliseconds need 64 bits. Text that is no number gives 0, so the result
// means something only for a frame that frameFault() accepts.
qint64 timeStamp(const QByteArray& frame) {
    return frame.mid(2, 13).toLongLong();
}

// Reads the last of the three counts; "0005" gives 5, as the base is always 10. A short or damaged
// frame gives 0, which looks just like a device with no outputs set.
int inputsField(const QByteArray& frame) {
    return frame.mid(26, 4).toInt();
}

// A client on a real loopback socket that keeps every read apart.
struct Client {
    QTcpSocket socket;
    // One entry per readyRead, so the number of entries shows how the bytes were grouped on
    // arrival, while all() gives the stream regardless of grouping.
    QByteArrayList reads;

    // The handler is attached before the connect begins, so no byte can arrive unrecorded. It
    // captures this, so a Client has to stay at one address; connectClient() therefore hands out a
    // pointer.
    explicit Client(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { reads.append(socket.readAll()); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QByteArray all() const { return reads.join(); }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        // write() only queues the bytes; flush() passes what it can to the system at once instead
        // of leaving it to the next turn of the event loop.
        socket.flush();
    }
    // Runs the event loop for up to QuietMs and is true if nothing arrived meanwhile. The spy sees
    // new signals only, so expected bytes must have been collected before the call. Late bytes
    // still end up in reads.
    bool quiet() {
        QSignalSpy spy(&socket, &QTcpSocket::readyRead);
        return !spy.wait(QuietMs);
    }
};

} // namespace

class TestSimulator : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so counters and fault settings never carry over.
    void init();
    void cleanup();

    void scanner_data();
    void scanner();
    void frameLayout();
    void channelsMoveWithinRange();

    void answersEachRequestOnce_data();
    void answersEachRequestOnce();
    void ignoresOtherText();
    void outputsBecomeInputs();
    void servesSeveralClients();
    void closeEndsConnections();

    void splitFrameArrivesInTwoReads();
    void joinedFramesArriveInOneRead();
    void noiseBeforeFrames();
    void badFieldEveryNthFrame();
    void silentSendsNothing();
    void resetLeavesPartialFrame();
    void resetComesAfterEverythingWritten();
    void closeAfterFrame();
    void floodThenFrame();
    void dropLeavesEveryNthRequestUnanswered();
    void delayedAnswersKeepTheirOrder();
    void stampWhenRequestCameOrAnswerLeft_data();
    void stampWhenRequestCameOrAnswerLeft();
    void programSpeaksGerman_data();
    void programSpeaksGerman();

private:
    // Gives nullptr if the simulator does not report the connection in time. QVERIFY cannot be
    // used inside because it returns without a value, so callers check the pointer.
    std::unique_ptr<Client> connectClient();

    std::unique_ptr<QuarlinSimulator> m_sim;
};

void TestSimulator::init() {
    m_sim = std::make_unique<QuarlinSimulator>();
    // If a check fails here, Qt Test skips the test function itself, so the tests can take a
    // listening simulator for granted.
    QVERIFY(m_sim->listen());
    QVERIFY(m_sim->port() != 0);
}

void TestSimulator::cleanup() {
    // The clients are locals of the test functions and are gone by now, so the simulator is the
    // last end to close.
    m_sim.reset();
}

std::unique_ptr<Client> TestSimulator::connectClient() {
    // The spy exists before the connect starts, so the signal cannot slip past. Waiting for the
    // simulator's side means the connection is registered on return, which servesSeveralClients()
    // needs when it reads clientCount() straight away.
    QSignalSpy accepted(m_sim.get(), &QuarlinSimulator::clientConnected);
    auto client = std::make_unique<Client>(m_sim->port());
    if (!accepted.wait(testwaits::BoundMs))
        return nullptr;
    return client;
}

// Chunks are fed one by one; the expected list has "R:text" for a request, "O:value" for an
// output command.
void TestSimulator::scanner_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("A1 LF") << QByteArrayList{"A1\n"} << QStringList{"R:A1"};
    QTest::newRow("D1 CR") << QByteArrayList{"D1\r"} << QStringList{"R:D1"};
    // CR and LF each end a line on their own, yet the pair must not produce a second request.
    QTest::newRow("A1 CR LF") << QByteArrayList{"A1\r\n"} << QStringList{"R:A1"};
    // A request counts as soon as its two characters are there, so a client that never sends a
    // line end is still answered.
    QTest::newRow("no line end") << QByteArrayList{"A1"} << QStringList{"R:A1"};
    QTest::newRow("two without line end") << QByteArrayList{"A1D1"} << QStringList{"R:A1", "R:D1"};
    QTest::newRow("request cut over reads") << QByteArrayList{"A", "1"} << QStringList{"R:A1"};
    // The command is "O1" followed by exactly four digits: "O10005" is "O1" and "0005", hence 5.
    QTest::newRow("output") << QByteArrayList{"O10005\n"} << QStringList{"O:5"};
    QTest::newRow("output cut over reads")
        << QByteArrayList{"O1", "02", "55"} << QStringList{"O:255"};
    QTest::newRow("output then request, no line ends")
        << QByteArrayList{"O10005A1"} << QStringList{"O:5", "R:A1"};
    // Matching is case-sensitive, so "a1" is other text just like "hallo".
    QTest::newRow("other text") << QByteArrayList{"hallo\r\n", "a1\n", "X1\n"} << QStringList{};
    // A broken output command is dropped without a value, and the scanner must be ready again for
    // the next line.
    QTest::newRow("output with a letter")
        << QByteArrayList{"O1000x\n", "A1\n"} << QStringList{"R:A1"};
    // Only three digits follow "O1" before the line end. The line end must not be taken as the
    // fourth, nor may the following "D1" be swallowed.
    QTest::newRow("output too short") << QByteArrayList{"O1005\nD1\n"} << QStringList{"R:D1"};
    // The "A" cannot continue an output command, but it has to be looked at again as the start of
    // a request rather than thrown away with the "O".
    QTest::newRow("lone O then request") << QByteArrayList{"O", "A1"} << QStringList{"R:A1"};
}

void TestSimulator::scanner() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, expected);

    // One scanner takes all chunks of a row, because it keeps an unfinished command between calls.
    // A new one per chunk would lose the "A" of a request cut in two.
    CommandScanner scanner;
    QStringList found;
    for (const QByteArray& chunk : chunks) {
        for (const SimCommand& c : scanner.feed(chunk)) {
            found << (c.kind == SimCommand::Kind::Request
                          ? QStringLiteral("R:") + QString::fromLatin1(c.text)
                          : QStringLiteral("O:%1").arg(c.value));
        }
    }
    QCOMPARE(found, expected);
}

void TestSimulator::frameLayout() {
    // Small numbers are padded with zeros, so 999 fills 13 digits and each field keeps its
    // position.
    QCOMPARE(buildFrame(999, 12, 255, 5), QByteArray("][0000000000999;0012;0255;0005\r\n"));
    QCOMPARE(buildFrame(1734390000123, 0, 7, 255),
             QByteArray("][1734390000123;0000;0007;0255\r\n"));
    // Out-of-range values must not shift the fields.
    QCOMPARE(buildFrame(-1, -3, 12345, 0).size(), FrameWireLength);

    // Only the first count changes, from "0012" to "02a5". Length, start and end stay right, so a
    // reader notices the damage only by checking the digits.
    const QByteArray bad = withBadChannelA(buildFrame(999, 12, 255, 5));
    QCOMPARE(bad, QByteArray("][0000000000999;02a5;0255;0005\r\n"));
}

void TestSimulator::channelsMoveWithinRange() {
    QSet<int> seenA;
    QSet<int> seenB;
    // Channel B holds each value for 20 ms, so steps of 7 ms skip none. One round takes 256 * 20 =
    // 5120 ms, and the 20 seconds cover it more than three times.
    for (qint64 ms = 1734390000000; ms < 1734390000000 + 20000; ms += 7) {
        const int a = channelA(ms);
        const int b = channelB(ms);
        QVERIFY2(a >= 0 && a <= 255, qPrintable(QString::number(a)));
        QVERIFY2(b >= 0 && b <= 255, qPrintable(QString::number(b)));
        seenA.insert(a);
        seenB.insert(b);
    }
    // Both sweep the whole range over a few periods.
    QVERIFY(seenA.contains(0) && seenA.contains(255));
    // Together with the range check in the loop, 256 different values mean that each of 0 to 255
    // occurred.
    QCOMPARE(seenB.size(), 256);
    QCOMPARE(channelB(0), 0);
    // Channel B climbs and then jumps back: 5100 ms gives 255, and 5120 ms gives 0 again.
    QCOMPARE(channelB(20 * 255), 255);
    QCOMPARE(channelB(20 * 256), 0);
}

void TestSimulator::answersEachRequestOnce_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("A1 LF") << QByteArray("A1\n") << QByteArray("A1");
    QTest::newRow("D1 CR") << QByteArray("D1\r") << QByteArray("D1");
    QTest::newRow("A1 CR LF") << QByteArray("A1\r\n") << QByteArray("A1");
    QTest::newRow("A1 without line end") << QByteArray("A1") << QByteArray("A1");
}

void TestSimulator::answersEachRequestOnce() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, command);

    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy requests(m_sim.get(), &QuarlinSimulator::requestReceived);
    // The clock is read on both sides of the exchange, so the time stamp in the answer must lie
    // between the two readings, ends included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    client->send(request);
    QTRY_COMPARE(client->all().size(), FrameWireLength);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Reaching the right length does not rule out a second answer still on its way, for example
    // one for the LF after a CR.
    QVERIFY(client->quiet());

    const QByteArray frame = client->all();
    const QString fault = frameFault(frame);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(timeStamp(frame) >= before && timeStamp(frame) <= after);
    // No output command has been sent to this fresh simulator, so its inputs read 0.
    QCOMPARE(inputsField(frame), 0);
    QCOMPARE(requests.size(), 1);
    // The signal carries the bare command; the line end is not part of it.
    QCOMPARE(requests.at(0).at(0).toByteArray(), command);
    QCOMPARE(m_sim->requestsReceived(), 1);
    QCOMPARE(m_sim->framesSent(), 1);
}

void TestSimulator::ignoresOtherText() {
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy requests(m_sim.get(), &QuarlinSimulator::requestReceived);
    client->send("hallo\r\nB1\n");
    // The wait also gives the simulator time to read the text, without which the zero counts below
    // would prove nothing.
    QVERIFY(client->quiet());
    QCOMPARE(requests.size(), 0);
    QCOMPARE(m_sim->requestsReceived(), 0);
}

void TestSimulator::outputsBecomeInputs() {
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy outputs(m_sim.get(), &QuarlinSimulator::outputCommandReceived);
    client->send("O10005\n");
    // send() does not run the event loop, so the signal can only come during this wait, as wait()
    // requires.
    QVERIFY(outputs.wait(testwaits::BoundMs));
    QCOMPARE(outputs.at(0).at(0).toInt(), 5);
    QCOMPARE(m_sim->outputs(), 5);
    // The output command itself gets no answer.
    QVERIFY(client->quiet());
    QVERIFY(client->all().isEmpty());

    client->send("A1\n");
    QTRY_COMPARE(client->all().size(), FrameWireLength);
    QCOMPARE(inputsField(client->all()), 5);

    // Output and request travel together; the output must take effect before the request behind it
    // is answered.
    client->send("O10255\r\nA1\r\n");
    QTRY_COMPARE(client->all().size(), 2 * FrameWireLength);
    QCOMPARE(inputsField(client->all().mid(FrameWireLength)), 255);
}

void TestSimulator::servesSeveralClients() {
    auto first = connectClient();
    auto second = connectClient();
    QVERIFY(first && second);
    QCOMPARE(m_sim->clientCount(), 2);

    // Outputs belong to the device, not to one connection.
    first->send("O10003\n");
    // Nothing fixes the order between two connections, so this answer may carry 0 or 3 and only
    // its layout is checked. On the first connection the output precedes the request, so 3 is
    // certain there.
    second->send("D1\n");
    first->send("A1\n");
    QTRY_COMPARE(first->all().size(), FrameWireLength);
    QTRY_COMPARE(second->all().size(), FrameWireLength);
    QVERIFY(frameFault(first->all()).isEmpty());
    QVERIFY(frameFault(second->all()).isEmpty());
    QCOMPARE(inputsField(first->all()), 3);

    QSignalSpy gone(m_sim.get(), &QuarlinSimulator::clientDisconnected);
    first->socket.disconnectFromHost();
    QVERIFY(gone.wait(testwaits::BoundMs));
    QCOMPARE(m_sim->clientCount(), 1);
    // The remaining client must still be served after the other has left.
    second->send("A1\n");
    QTRY_COMPARE(second->all().size(), 2 * FrameWireLength);
}

void TestSimulator::closeEndsConnections() {
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy gone(m_sim.get(), &QuarlinSimulator::clientDisconnected);
    QSignalSpy ended(&client->socket, &QTcpSocket::disconnected);
    m_sim->close();
    // The simulator reports the lost client before close() returns. The client learns of it only
    // through its own event loop, hence the wait further down.
    QCOMPARE(gone.size(), 1);
    QVERIFY(!m_sim->isListening());
    QVERIFY(ended.wait(testwaits::BoundMs));

    QTcpSocket late;
    QSignalSpy refused(&late, &QTcpSocket::errorOccurred);
    late.connectToHost(QHostAddress::LocalHost, m_sim->port());
    QVERIFY(refused.wait(testwaits::BoundMs));
}

void TestSimulator::splitFrameArrivesInTwoReads() {
    m_sim->setSplitFrames(true);
    // The pause has to be long enough for the client to pick up the first part before the second
    // is written; otherwise both could arrive as one read.
    m_sim->setPauseMs(150);
    auto client = connectClient();
    QVERIFY(client);
    client->send("A1\n");
    QTRY_COMPARE(client->all().size(), FrameWireLength);
    // Exactly two entries show that the frame was cut once.
    QCOMPARE(client->reads.size(), 2);
    QVERIFY(client->reads.at(0).size() < FrameWireLength);
    QVERIFY(frameFault(client->all()).isEmpty());
    QCOMPARE(m_sim->framesSent(), 1);

    // A second request waits its turn behind the pause rather than overtaking it.
    client->send("A1\nA1\n");
    // Correct layout at offsets 32 and 64 shows that the parts of different frames did not mix.
    QTRY_COMPARE(client->all().size(), 3 * FrameWireLength);
    QVERIFY(frameFault(client->all().mid(FrameWireLength, FrameWireLength)).isEmpty());
    QVERIFY(frameFault(client->all().mid(2 * FrameWireLength)).isEmpty());
}

void TestSimulator::joinedFramesArriveInOneRead() {
    m_sim->setJoinFrames(true);
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy requests(m_sim.get(), &QuarlinSimulator::requestReceived);
    client->send("A1\n");
    QVERIFY(requests.wait(testwaits::BoundMs));
    // The request has been received but its answer is held back until there is a second one to
    // join it.
    QVERIFY(client->quiet());

    client->send("A1\n");
    QTRY_COMPARE(client->all().size(), 2 * FrameWireLength);
    // Both frames, 64 bytes, came in a single read, so a client must not assume one frame per
    // read.
    QCOMPARE(client->reads.size(), 1);
    QVERIFY(frameFault(client->all().left(FrameWireLength)).isEmpty());
    QVERIFY(frameFault(client->all().mid(FrameWireLength)).isEmpty());
    QCOMPARE(m_sim->framesSent(), 2);
}

void TestSimulator::noiseBeforeFrames() {
    m_sim->setNoiseBytes(400);
    auto client = connectClient();
    QVERIFY(client);
    client->send("A1\n");
    QTRY_COMPARE(client->all().size(), 400 + FrameWireLength);
    const QByteArray noise = client->all().left(400);
    // The noise contains the very characters that mark a frame's start and end, so a reader cannot
    // find frames by looking for a single one of them.
    QVERIFY(noise.contains('\r') && noise.contains('\n'));
    QVERIFY(noise.contains(']') && noise.contains('['));
    QVERIFY(frameFault(client->all().mid(400)).isEmpty());
}

void TestSimulator::badFieldEveryNthFrame() {
    m_sim->setBadFieldEvery(2);
    auto client = connectClient();
    QVERIFY(client);
    client->send("A1\nA1\nA1\nA1\n");
    QTRY_COMPARE(client->all().size(), 4 * FrameWireLength);
    for (int i = 0; i < 4; ++i) {
        const QByteArray frame = client->all().mid(i * FrameWireLength, FrameWireLength);
        // Counting starts at one, so frames 2 and 4 are damaged, which are indexes 1 and 3 here.
        if (i % 2 == 0) {
            QVERIFY2(frameFault(frame).isEmpty(), frame.constData());
        } else {
            QCOMPARE(frame.mid(16, 4), QByteArray("02a5"));
            QVERIFY(frame.startsWith("][") && frame.endsWith("\r\n"));
        }
    }
}

void TestSimulator::silentSendsNothing() {
    m_sim->setSilent(true);
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy requests(m_sim.get(), &QuarlinSimulator::requestReceived);
    client->send("A1\nO10005\n");
    // This returns at the first command; the output behind it may be handled later, which is why
    // outputs() is polled at the end.
    QVERIFY(requests.wait(testwaits::BoundMs));
    QVERIFY(client->quiet());
    QVERIFY(client->all().isEmpty());
    QCOMPARE(m_sim->framesSent(), 0);
    // Silent still listens: the outputs follow.
    QTRY_COMPARE(m_sim->outputs(), 5);
}

void TestSimulator::resetLeavesPartialFrame() {
    m_sim->setResetMidFrame(true);
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy ended(&client->socket, &QTcpSocket::disconnected);
    client->send("A1\n");
    QVERIFY(ended.wait(testwaits::BoundMs));
    const QByteArray partial = client->all();
    QVERIFY(!partial.isEmpty());
    QVERIFY(partial.size() < FrameWireLength);
    QVERIFY(partial.startsWith("]["));
    // A frame cut off by the reset is not counted as sent.
    QCOMPARE(m_sim->framesSent(), 0);
    // Each end notices the reset in its own time, so the simulator's count is polled.
    QTRY_COMPARE(m_sim->clientCount(), 0);
}

// A reset throws away what the device has not sent yet. It comes only once the client has taken
// every answer written before it, so each frame counted as sent arrives. The client here is a
// plain socket that reads nothing for a while, so that the answers fill every buffer on the way.
void TestSimulator::resetComesAfterEverythingWritten() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // The checks below return from the function when they fail; this closes the descriptor on
    // those paths too.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_sim->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QSignalSpy accepted(m_sim.get(), &QuarlinSimulator::clientConnected);
    // A blocking connect works here because the system completes the handshake for a listening
    // socket before the simulator accepts it.
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    QVERIFY(accepted.wait(testwaits::BoundMs));
    // From here on no call may block: the test has to keep returning to the event loop so that the
    // simulator can work.
    QCOMPARE(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    const auto sendAll = [fd](QByteArray bytes) {
        while (!bytes.isEmpty()) {
            // MSG_NOSIGNAL turns a write on a broken connection into an error instead of a SIGPIPE
            // that would end the test program.
            const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
            // send() may take only part of the bytes. When it takes none, the wait lets the
            // simulator read and so make room.
            if (n > 0)
                bytes.remove(0, n);
            else
                QTest::qWait(1);
        }
    };

    const int requests = 20000; // 640 kB of answers
    sendAll(QByteArray("A1\n").repeated(requests));
    QTRY_COMPARE(m_sim->requestsReceived(), requests);
    // Switched on only after the 20000 requests have been handled, so that the reset belongs to
    // the one request that follows.
    m_sim->setResetMidFrame(true);
    sendAll("A1\n");
    QTRY_COMPARE(m_sim->requestsReceived(), requests + 1);
    QTest::qWait(QuietMs); // the reset is due by now

    qint64 received = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        if (n > 0) {
            received += n;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break; // the end of the stream, or the reset
        // Reached only when nothing is waiting to be read, so a slow but steady stream does not
        // fail here.
        QVERIFY2(clock.elapsed() < testwaits::BoundMs, "the device neither sent nor reset");
        QTest::qWait(1);
    }
    QCOMPARE(m_sim->framesSent(), requests);
    // The 20000 whole frames are 640000 bytes, and the cut one adds 32 / 2 = 16. A reset that came
    // too early would leave the sum short.
    QCOMPARE(received, qint64(requests) * FrameWireLength + FrameWireLength / 2);
}

void TestSimulator::closeAfterFrame() {
    m_sim->setCloseAfterFrame(true);
    auto client = connectClient();
    QVERIFY(client);
    QSignalSpy ended(&client->socket, &QTcpSocket::disconnected);
    QSignalSpy gone(m_sim.get(), &QuarlinSimulator::clientDisconnected);
    client->send("A1\n");
    QVERIFY(ended.wait(testwaits::BoundMs));
    // The whole frame must arrive although the connection ends right behind it.
    QCOMPARE(client->all().size(), FrameWireLength);
    QVERIFY(frameFault(client->all()).isEmpty());
    QTRY_COMPARE(gone.size(), 1);

    // The device itself stays up for the next connection.
    auto again = connectClient();
    QVERIFY(again);
    again->send("D1\n");
    QTRY_COMPARE(again->all().size(), FrameWireLength);
}

void TestSimulator::floodThenFrame() {
    m_sim->setFloodMegabytes(2);
    auto client = connectClient();
    QVERIFY(client);
    client->send("A1\n");
    const int flood = 2 * 1024 * 1024;
    // The wait is given its own bound because two megabytes have to pass through the event loop in
    // many reads.
    QTRY_COMPARE_WITH_TIMEOUT(client->all().size(), flood + FrameWireLength, testwaits::BoundMs);
    QVERIFY(frameFault(client->all().mid(flood)).isEmpty());

    // Only the first answer of a connection comes after a flood.
    client->send("A1\n");
    QTRY_COMPARE(client->all().size(), flood + 2 * FrameWireLength);
}

// This main function has an event loop for the sockets but needs no display. The moc file is
// included because the Q_OBJECT class lives in a source file; test functions defined further down
// still run, as moc goes by the declarations.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"

void TestSimulator::dropLeavesEveryNthRequestUnanswered() {
    m_sim->setDropEvery(3);
    auto client = connectClient();
    QVERIFY(client);
    // Requests 3 and 6 go unanswered.
    client->send("A1\nD1\nA1\nA1\nO10007\nD1\nA1\nA1\n");
    // Seven requests less the third and sixth leave five answers.
    QTRY_COMPARE(m_sim->framesSent(), 5);
    QTRY_COMPARE(client->all().size(), 5 * FrameWireLength);
    QVERIFY(client->quiet());
    // Dropped requests still count as received, so this is 7 and not 5.
    QCOMPARE(m_sim->requestsReceived(), 7);
    QCOMPARE(m_sim->framesSent(), 5);
    // An output command is no request: it neither counts nor is dropped.
    QCOMPARE(m_sim->outputs(), 7);
}

void TestSimulator::delayedAnswersKeepTheirOrder() {
    m_sim->setDelayMs(150);
    // The jitter spreads wider than the 30 ms between requests, so a later request can fall due
    // before an earlier one, which is the case this test needs.
    m_sim->setJitterMs(100);
    auto client = connectClient();
    QVERIFY(client);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    qint64 firstAnswerMs = -1;
    connect(&client->socket, &QTcpSocket::readyRead, this, [&] {
        // Only the first arrival is recorded; -1 means that nothing has come yet.
        if (firstAnswerMs < 0)
            firstAnswerMs = sinceFirst.elapsed();
    });
    // Requests well apart, so each answer's time stamp tells which request it answers; a later
    // request may draw a shorter delay, but its answer must not overtake.
    constexpr int Requests = 8;
    for (int i = 0; i < Requests; ++i) {
        client->send("A1\n");
        QTest::qWait(30);
    }
    QTRY_COMPARE(client->all().size(), Requests * FrameWireLength);
    // Never sooner than the delay less the jitter.
    QVERIFY2(firstAnswerMs >= 50, qPrintable(QString::number(firstAnswerMs)));
    const QByteArray all = client->all();
    qint64 previous = 0;
    for (int i = 0; i < Requests; ++i) {
        const QByteArray frame = all.mid(i * FrameWireLength, FrameWireLength);
        QCOMPARE(frameFault(frame), QString());
        // Equal stamps are allowed, since two answers may fall into the same millisecond.
        QVERIFY2(timeStamp(frame) >= previous, frame.constData());
        previous = timeStamp(frame);
    }
}

void TestSimulator::stampWhenRequestCameOrAnswerLeft_data() {
    QTest::addColumn<bool>("atAnswer");
    QTest::addColumn<bool>("split");
    QTest::newRow("when the request came") << false << false;
    QTest::newRow("when the answer left") << true << false;
    QTest::newRow("when the answer left, split") << true << true;
}

// The two stamps differ by the delay: one taken before the delay began, one after it ended.
void TestSimulator::stampWhenRequestCameOrAnswerLeft() {
    QFETCH(bool, atAnswer);
    QFETCH(bool, split);
    constexpr qint64 DelayMs = 200;
    m_sim->setDelayMs(int(DelayMs));
    m_sim->setStampAtAnswer(atAnswer);
    m_sim->setSplitFrames(split);
    m_sim->setPauseMs(10);
    auto client = connectClient();
    QVERIFY(client);
    const qint64 sentMs = QDateTime::currentMSecsSinceEpoch();
    client->send("A1\n");
    QTRY_COMPARE_WITH_TIMEOUT(client->all().size(), FrameWireLength, testwaits::BoundMs);
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    const QByteArray frame = client->all();
    QCOMPARE(frameFault(frame), QString());
    const qint64 stamp = timeStamp(frame);
    QVERIFY2(stamp <= receivedMs, frame.constData());
    if (atAnswer)
        QVERIFY2(stamp >= sentMs + DelayMs, frame.constData());
    else
        QVERIFY2(stamp >= sentMs && stamp < sentMs + DelayMs, frame.constData());
}

void TestSimulator::programSpeaksGerman_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Aufruf: quarlin-sim [Optionen]\n";
    QTest::newRow("not a number")
        << QStringList{"--delay", "x"} << 1
        << "quarlin-sim: --delay braucht eine ganze Zahl ab 0, nicht \"x\"\n";
    QTest::newRow("unknown option") << QStringList{"--nope"} << 1
                                    << "quarlin-sim: unbekannte Option \"nope\"\n"
                                       "Hilfe: quarlin-sim --help\n";
    QTest::newRow("no value") << QStringList{"--drop"} << 1
                              << "quarlin-sim: eine Option ohne ihren Wert";
    QTest::newRow("stamp of a replay")
        << QStringList{"--stamp-at-answer", "--replay", "x.csv"} << 1
        << "quarlin-sim: --stamp-at-answer passt nicht zu --replay\n";
}

// As the window and the recorder do: German help and refusals, the option names as they are.
void TestSimulator::programSpeaksGerman() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QProcess program;
    program.start(QStringLiteral(QUARLIN_SIM_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(testwaits::BoundMs));
    QCOMPARE(program.exitCode(), status);
    const QString text = QString::fromUtf8(status == 0 ? program.readAllStandardOutput()
                                                       : program.readAllStandardError());
    QVERIFY2(text.startsWith(output), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Usage")) && !text.contains(QStringLiteral("Unknown")),
             qPrintable(text));
    if (status == 0) {
        for (const char* option : {"--stamp-at-answer", "--delay MS", "--replay DATEI"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }
}
