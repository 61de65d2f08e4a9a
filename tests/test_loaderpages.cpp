// The pages the loader read to start the program, handed back at the start
// of main(): the symbol and hash tables and relocations of the libraries
// are no longer resident, and everything still runs, what the loader wrote
// (RELRO: the global offset tables, vtables) included.
#include <dlfcn.h>

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <stdexcept>
#include <string>

#include "system/loaderpages.h"

namespace {

// kB resident in the read-only, non-executable mappings of the file whose
// path holds name.
long ReadOnlyResident(const QByteArray& name) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    long kb = 0;
    bool counted = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            counted = fields.size() >= 6 && fields[1] == "r--p" && fields[5].contains(name);
        } else if (counted && fields.size() >= 2 && fields[0] == "Rss:") {
            kb += fields[1].toLong();
        }
    }
    return kb;
}

long gBefore = 0;
long gAfter = 0;

}  // namespace

class TestLoaderPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Core's tables were read to relocate it and the libraries that
    // need it; most of them go.
    void dropped() {
        QVERIFY2(gBefore > 0, "libQt6Core's read-only mappings were not resident at start");
        QVERIFY2(
            gAfter * 2 < gBefore,
            qPrintable(
                QStringLiteral("%1 kB resident before, %2 kB after").arg(gBefore).arg(gAfter)));
    }

    // Code reached through the offset tables, vtables, exceptions thrown
    // across libraries (their unwind tables read again), and a library
    // loaded after, whose symbols are looked up in those dropped.
    void runsOn() {
        QCOMPARE(QString::number(42).repeated(2), QStringLiteral("4242"));
        const QRegularExpression digits(QStringLiteral("(\\d+)"));
        QCOMPARE(digits.match(QStringLiteral("track 12")).captured(1), QStringLiteral("12"));
        bool caught = false;
        try {
            (void)std::stoi(std::string("not a number"));
        } catch (const std::invalid_argument&) {
            caught = true;
        }
        QVERIFY(caught);
        void* soxr = dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(soxr, dlerror());
        using Version = const char* (*)();
        const auto version = reinterpret_cast<Version>(dlsym(soxr, "soxr_version"));
        QVERIFY(version);
        QVERIFY(QByteArray(version()).startsWith("libsoxr-"));
        dlclose(soxr);
    }
};

int main(int argc, char** argv) {
    gBefore = ReadOnlyResident("/libQt6Core.so");
    platform::DropLoaderPages();
    gAfter = ReadOnlyResident("/libQt6Core.so");
    QCoreApplication app(argc, argv);
    TestLoaderPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_loaderpages.moc"
