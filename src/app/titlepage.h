#pragma once

#include <QWidget>

class QLabel;

// The "&Wavelo" page: the product name, "Client", the edition line and the home-page link.
class TitlePage : public QWidget {
    Q_OBJECT
public:
    explicit TitlePage(QWidget* parent = nullptr);

    static QString HomePage();

    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label9;
    QLabel* WebLabel1;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
