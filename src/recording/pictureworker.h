#pragma once

#include "recording/recordingview.h"

#include <memory>
#include <mutex>
#include <optional>
#include <QObject>
#include <QString>
#include <QThread>

namespace wavelo::recording {

// What the worker hands back: the picture of the span asked for, or why there is none.
struct PictureAnswer {
    quint64 request = 0;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int columns = 0;
    // Nothing when the recording could not be read; `failure` says why.
    std::shared_ptr<const ViewPicture> picture;
    QString failure;
};

// Computes a view's pictures in a thread of its own, from a reading of the recording of its
// own, so that the rows a fine zoom needs are read and parsed while the event loop goes on.
// Questions are answered newest first: one asked while another is being answered replaces any
// that waits, so a fast wheel or drag is never followed by a queue of stale pictures.
class PictureWorker : public QObject {
    Q_OBJECT
public:
    explicit PictureWorker(QObject* parent = nullptr);
    ~PictureWorker() override;

    // The recording the pictures are of (a file or what RecordingView opens); its index is
    // built in the worker where none can be read.
    void open(const QString& path);
    // The recording grew: the worker's reading follows before its next answer.
    void refresh();
    // Asks for the picture of [fromMs, toMs) over `columns` pixel columns; the number that
    // pictureReady will carry.
    quint64 request(qint64 fromMs, qint64 toMs, int columns);
    // The last number request() gave.
    quint64 lastRequest() const;

signals:
    // In the thread of the worker's owner; a newer request may already be under way.
    void pictureReady(const wavelo::recording::PictureAnswer& answer);

private:
    class Job;
    struct Question {
        quint64 request = 0;
        qint64 fromMs = 0;
        qint64 toMs = 0;
        int columns = 0;
    };
    std::optional<Question> takeQuestion();

    QThread m_thread;
    Job* m_job;
    mutable std::mutex m_mutex;
    std::optional<Question> m_waiting;
    quint64 m_lastRequest = 0;
};

} // namespace wavelo::recording

Q_DECLARE_METATYPE(wavelo::recording::PictureAnswer)
