#pragma once

#include <QWidget>

class QLabel;

// The "&Wavelo" page: the product name, "Client", the edition line and the home-page link.
class TitlePage : public QWidget {
    Q_OBJECT
public:
    explicit TitlePage(QWidget* parent = nullptr);

    static QString HomePage();

    QLabel* titleLabel;
    QLabel* clientLabel;
    QLabel* editionLabel;
    QLabel* homePageLink;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
