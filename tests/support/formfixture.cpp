/*
 * Builds the window on a path in the temporary folder and routes its errors into boxes before the
 * settings are restored.
 */
#include "formfixture.h"

#include "ui/application.h"

#include <QCoreApplication>

using namespace wavelo::ui;

FormFixture::FormFixture() {
    m_form = std::make_unique<MainWindow>(programPath());
    bind(m_form.get());
    m_form->errors().setPresenter([this](const QString& text) { boxes.append(text); });
    if (auto* app = dynamic_cast<WaveloApplication*>(QCoreApplication::instance()))
        app->setErrorReporter(&m_form->errors());
    m_form->restoreSettings();
}

// Runs before m_form is destroyed, so the application keeps no pointer to its errors().
FormFixture::~FormFixture() {
    if (auto* app = dynamic_cast<WaveloApplication*>(QCoreApplication::instance()))
        app->setErrorReporter(nullptr);
}

QString FormFixture::programPath() const {
    return m_dir.filePath(QStringLiteral("wavelo"));
}
