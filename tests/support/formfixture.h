#pragma once

#include "ui/mainwindow.h"
#include "windowdriver.h"

#include <memory>
#include <QStringList>
#include <QTemporaryDir>

// A main window whose program file lies in a fresh temporary folder (so its settings and log
// files do too), with error boxes recorded instead of shown, driven through its controls.
class FormFixture : public WindowDriver {
public:
    FormFixture();
    ~FormFixture();

    wavelo::ui::MainWindow& form() { return *m_form; }
    wavelo::ui::MainWindow* operator->() { return m_form.get(); }
    QString dir() const { return m_dir.path(); }
    QString programPath() const;

    // Texts of the error boxes shown so far.
    QStringList boxes;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<wavelo::ui::MainWindow> m_form;
};
