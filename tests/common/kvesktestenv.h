#pragma once

#include "kveskara/kveskapplication.h"
#include "orvlite/kxloggerlite.h"

#include <QString>
#include <QtTest>

// Gives the test program a home of its own before anything reads a path: temporary XDG config,
// data and cache folders (the settings store and the office data folder live there), removed
// when the program ends. Nothing a test does reaches the user's files.
namespace KveskTestEnv {

void init();
QString homeDir();
QString configDir();
QString dataDir();

// Texts of this module's host-log lines kept since the last KxLoggerLite::clearLines(): of
// every level, or of one.
QStringList moduleLines();
QStringList moduleLines(KxLoggerLite::Level level);

// Empties the settings store and the office data folder between test functions.
void resetStores();

// The office data folder and the module's data folder below it.
QString officeDataDir();
QString pluginDataDir();

} // namespace KveskTestEnv

// QTEST_MAIN with the host's application object and a private home.
#define KVESK_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        KveskTestEnv::init();                                                                      \
        KVeskApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
