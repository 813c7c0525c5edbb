#pragma once

#include "recordinggenerator.h"

#include <QString>
#include <QStringList>

namespace wavelo::generator {

struct GeneratorCommandLine {
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    GeneratorSetup setup;
    // With Error: what was wrong, for the user.
    QString error;
};

// `arguments` with the program's name first.
GeneratorCommandLine parseGeneratorCommandLine(const QStringList& arguments);
QString generatorHelp();

} // namespace wavelo::generator
