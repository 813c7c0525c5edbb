/*
 * Checks where a program keeps its settings and log files: beside itself if its folder can be
 * written, otherwise in the user's config and data folders. The tests build program folders in a
 * temporary folder and take the write permission away with chmod. Calls that depend on missing
 * permissions run inside asOrdinaryUser, which hands back a number that names the failed step,
 * with 0 for success. A locked folder gets its permissions back at the end of the test, so that
 * QTemporaryDir can delete what lies in it.
 */
#include "ordinaryuser.h"
#include "settings/filelocations.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace wavelo::settings;

namespace {

// chmod sets the mode exactly as given, whatever the umask is, which modes such as 0666 and 0777
// rely on.
bool chmodPath(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class FileLocationsTest : public QObject {
    Q_OBJECT

private slots:
    void besideAWritableProgram();
    void readOnlyProgramFolder_data();
    void readOnlyProgramFolder();
    void userFolders();
    void systemFolder();
};

// As unpacked into a folder of its own: the files lie beside the program, named like it.
void FileLocationsTest::besideAWritableProgram() {
    QTemporaryDir dir;
    // No file bench.v2 is ever created: only the path counts. The part after the last dot is
    // replaced, which gives bench.ini and bench.log.
    const FileLocations files = chooseFileLocations(dir.filePath(QStringLiteral("bench.v2")),
                                                    dir.filePath(QStringLiteral("config")),
                                                    dir.filePath(QStringLiteral("data")));
    QCOMPARE(files.settings, dir.filePath(QStringLiteral("bench.ini")));
    QCOMPARE(files.log, dir.filePath(QStringLiteral("bench.log")));
    QVERIFY(isFolderWritable(dir.path()));
    // The user folders are made only when they are needed, so here they must not appear.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("config"))));
    // The probe leaves nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// As installed under /usr/bin by someone else: the user's folders, made where missing, and the
// settings really written there.
void FileLocationsTest::readOnlyProgramFolder_data() {
    // An empty iniBeside means that no settings file is put beside the program, and iniMode is
    // then unused.
    QTest::addColumn<QByteArray>("iniBeside");
    QTest::addColumn<int>("iniMode");
    QTest::addColumn<bool>("settingsBeside");

    QTest::newRow("nothing beside") << QByteArray() << 0 << false;
    QTest::newRow("read-only settings beside") << QByteArray("[Net]\nIP=a\n") << 0444 << false;
    // A settings file the user may write keeps being used, as before.
    QTest::newRow("writable settings beside") << QByteArray("[Net]\nIP=a\n") << 0666 << true;
}

void FileLocationsTest::readOnlyProgramFolder() {
    QFETCH(QByteArray, iniBeside);
    QFETCH(int, iniMode);
    QFETCH(bool, settingsBeside);

    QTemporaryDir root;
    // QTemporaryDir makes its folder for the owner alone. Without this the ordinary user could not
    // even pass through it to the program folder.
    QVERIFY(chmodPath(root.path(), 0777)); // the ordinary user makes the user folders here
    const QString programDir = root.filePath(QStringLiteral("usr/bin"));
    QVERIFY(QDir().mkpath(programDir));
    const QString program = programDir + QStringLiteral("/wavelo");
    const QString iniBesidePath = programDir + QStringLiteral("/wavelo.ini");
    if (!iniBeside.isEmpty()) {
        QVERIFY(writeBytes(iniBesidePath, iniBeside));
        QVERIFY(chmodPath(iniBesidePath, mode_t(iniMode)));
    }
    // This has to come after the settings file is written, as the folder takes no new files from
    // here on.
    QVERIFY(chmodPath(programDir, 0555));
    // The destructor also runs when a failing check returns early. It is declared after root and
    // so destroyed before it, while the folder still exists.
    const struct Restore {
        QString dir;
        ~Restore() { chmodPath(dir, 0700); }
    } restore{programDir};

    const QString config = root.filePath(QStringLiteral("home/.config/Wavelo"));
    const QString data = root.filePath(QStringLiteral("home/.local/share/Wavelo"));
    const QString expectedSettings =
        settingsBeside ? iniBesidePath : config + QStringLiteral("/wavelo.ini");
    // The log is decided apart from the settings: it goes to the data folder even when a writable
    // wavelo.ini beside the program stays in use.
    const QString expectedLog = data + QStringLiteral("/wavelo.log");

    // Steps that can fail, numbered so the child's exit status tells which one did.
    const int result = asOrdinaryUser([&] {
        if (isFolderWritable(programDir))
            return 1; // the folder must really refuse a new file, or nothing is tested
        const FileLocations files = chooseFileLocations(program, config, data);
        if (files.settings != expectedSettings)
            return 2;
        if (files.log != expectedLog)
            return 3;
        // Nothing above has made this folder, so chooseFileLocations must have done it, including
        // the missing parents.
        if (!QFileInfo(data).isDir() || !isFolderWritable(data))
            return 4;
        // A path that only looks right is not enough, so a value is really written. The exception
        // is turned into a step number inside the lambda.
        try {
            IniFile(files.settings)
                .writeString(QStringLiteral("Net"), QStringLiteral("IP"), QStringLiteral("b"));
        } catch (const SettingsWriteError&) {
            return 5;
        }
        // The default is empty, so a key that was not stored cannot pass for "b".
        if (IniFile(files.settings).readString(QStringLiteral("Net"), QStringLiteral("IP"), {}) !=
            QStringLiteral("b"))
            return 6;
        return 0;
    });
    QCOMPARE(result, 0);
    // The config folder is made only if the settings go there. With a writable file beside the
    // program it must still be missing.
    QCOMPARE(QFileInfo::exists(config), !settingsBeside);
}

// The installed program: the user's folders as QStandardPaths names them for "Wavelo".
void FileLocationsTest::userFolders() {
    QTemporaryDir root;
    QVERIFY(chmodPath(root.path(), 0777));
    const QString programDir = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkdir(programDir));
    QVERIFY(chmodPath(programDir, 0555));
    // The variables apply to the whole process, so they are removed again for the tests that
    // follow.
    const struct Restore {
        QString dir;
        ~Restore() {
            chmodPath(dir, 0700);
            qunsetenv("XDG_CONFIG_HOME");
            qunsetenv("XDG_DATA_HOME");
        }
    } restore{programDir};
    // Both variables must be set before the call, so that QStandardPaths points into the temporary
    // folder and not to the real home folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    // QStandardPaths adds the application name to its folders, hence "Wavelo" in the expected
    // paths. The file names come from the program's path and stay in lower case.
    QCoreApplication::setApplicationName(QStringLiteral("Wavelo"));

    const QString settings = root.filePath(QStringLiteral("config/Wavelo/wavelo.ini"));
    const QString log = root.filePath(QStringLiteral("data/Wavelo/wavelo.log"));
    const int result = asOrdinaryUser([&] {
        // Without the two folder arguments the function finds the user folders by itself.
        const FileLocations files = chooseFileLocations(programDir + QStringLiteral("/wavelo"));
        if (files.settings != settings)
            return 1;
        if (files.log != log)
            return 2;
        if (!isFolderWritable(QFileInfo(settings).path()))
            return 3;
        return 0;
    });
    QCOMPARE(result, 0);
}

// Root can write to /usr/bin, but an installed program must not leave files there.
void FileLocationsTest::systemFolder() {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString data = dir.filePath(QStringLiteral("data"));
    // The expected result is the same for root and for anyone else, so no change of user is
    // needed. The path need not exist.
    const FileLocations files =
        chooseFileLocations(QStringLiteral("/usr/bin/wavelo"), config, data);
    QCOMPARE(files.settings, config + QStringLiteral("/wavelo.ini"));
    QCOMPARE(files.log, data + QStringLiteral("/wavelo.log"));
    QVERIFY(QFileInfo(config).isDir());
}

QTEST_GUILESS_MAIN(FileLocationsTest)
#include "tst_filelocations.moc"
