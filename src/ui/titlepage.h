#pragma once

#include <QWidget>

class QLabel;

namespace wavelo::ui {

// The "&Wavelo" page: the product name, "Client", the edition line, the files in use and the
// home-page link.
class TitlePage : public QWidget {
    Q_OBJECT
public:
    explicit TitlePage(QWidget* parent = nullptr);

    static QString homePage();

    // The settings file and the log file this run uses.
    void showFiles(const QString& settings, const QString& log);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutFiles();

    QLabel* m_titleLabel;
    QLabel* m_clientLabel;
    QLabel* m_editionLabel;
    QLabel* m_homePageLink;
    QLabel* m_filesLabel;
    QString m_settingsFile;
    QString m_logFile;
};

} // namespace wavelo::ui
