#pragma once

#include "ui/application.h"

#include <QTest>

// Runs a Qt Test object inside the program's own application object, so that an error a
// handler raises reaches the error box path as it does in the program.
#define WAVELO_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char** argv) {                                                              \
        wavelo::ui::WaveloApplication app(argc, argv);                                             \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
