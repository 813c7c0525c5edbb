#include "recording/pictureworker.h"

#include <atomic>
#include <QMetaObject>

namespace wavelo::recording {

// Lives in the worker's thread and owns the reading there; nothing of it is touched from
// elsewhere but through queued calls and the worker's guarded question.
class PictureWorker::Job : public QObject {
    Q_OBJECT
public:
    explicit Job(PictureWorker* worker) : m_worker(worker) {}

    void open(const QString& path) {
        m_view = std::make_unique<RecordingView>();
        if (m_view->open(path) == RecordingView::OpenResult::NeedsIndex) {
            while (!m_stopping && !m_view->buildStep())
                ;
        }
    }
    void refresh() {
        // All that was added since, at once: this thread may take its time.
        if (m_view && m_view->ready())
            m_view->refresh(qint64(1) << 40);
    }
    void answer() {
        const auto question = m_worker->takeQuestion();
        if (!question)
            return;
        PictureAnswer out;
        out.request = question->request;
        out.fromMs = question->fromMs;
        out.toMs = question->toMs;
        out.columns = question->columns;
        if (!m_view || !m_view->ready()) {
            out.failure = m_view ? m_view->message() : QString();
        } else {
            m_view->setColumns(question->columns);
            m_view->setSpan(question->fromMs, question->toMs);
            if (auto picture = m_view->picture())
                out.picture = std::make_shared<const ViewPicture>(std::move(*picture));
            else
                out.failure = m_view->message();
        }
        emit answered(out);
    }
    std::atomic<bool> m_stopping = false;

signals:
    void answered(const wavelo::recording::PictureAnswer& answer);

private:
    PictureWorker* m_worker;
    std::unique_ptr<RecordingView> m_view;
};

PictureWorker::PictureWorker(QObject* parent) : QObject(parent), m_job(new Job(this)) {
    qRegisterMetaType<PictureAnswer>();
    m_job->moveToThread(&m_thread);
    connect(m_job, &Job::answered, this, &PictureWorker::pictureReady, Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("recording pictures"));
    m_thread.start();
}

PictureWorker::~PictureWorker() {
    m_job->m_stopping = true;
    m_thread.quit();
    m_thread.wait();
    delete m_job;
}

void PictureWorker::open(const QString& path) {
    QMetaObject::invokeMethod(m_job, [job = m_job, path] { job->open(path); });
}

void PictureWorker::refresh() {
    QMetaObject::invokeMethod(m_job, [job = m_job] { job->refresh(); });
}

quint64 PictureWorker::request(qint64 fromMs, qint64 toMs, int columns) {
    quint64 number = 0;
    bool queued = false;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_lastRequest;
        queued = m_waiting.has_value();
        m_waiting = Question{number, fromMs, toMs, columns};
    }
    // A question already waiting has its call queued; this one takes its place.
    if (!queued)
        QMetaObject::invokeMethod(m_job, [job = m_job] { job->answer(); });
    return number;
}

quint64 PictureWorker::lastRequest() const {
    std::lock_guard lock(m_mutex);
    return m_lastRequest;
}

std::optional<PictureWorker::Question> PictureWorker::takeQuestion() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, std::nullopt);
}

} // namespace wavelo::recording

#include "pictureworker.moc"
