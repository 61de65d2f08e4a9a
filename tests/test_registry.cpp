// The settings store: the file format (every type, round trips, what is
// kept as it was), the reads and writes with their failures, damaged files,
// an unwritable folder, and two processes writing at once or one killed in
// the middle of a write. Every case works in a fresh folder of its own under
// the test's private XDG_CONFIG_HOME.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>

#include "settings/registry.h"
#include "settings/settingstable.h"

using regfile::RegDocument;
using regfile::RegValue;

// Registers RegValue with Qt's meta-type system, so that addColumn can store it in a table of test
// rows and QFETCH can take it out again.
Q_DECLARE_METATYPE(RegValue)

namespace {

// The key as TRegistry takes it. The leading backslash makes the path start at the root handle,
// whatever key is open, and the root's own name is left out. The parser's document wants that name
// in front, so a direct lookup joins "HKEY_CURRENT_USER" and this constant.
const QString kKey = QStringLiteral("\\Software\\Orvid's Software\\Orvid's Media Player");
// The same key as it stands in the file: root name included, in brackets. The two constants must
// change together, because files built with this one are read back through kKey.
const QString kSection =
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]");
// First line of a store file. It ends in one newline, so the blank line before the first section
// has to be added by the code that uses it.
const QString kHeaderLine = QStringLiteral("Windows Registry Editor Version 5.00\n");

// Raw bytes of a text value: UTF-16 in little-endian order with no mark and no closing zero, so
// "x" becomes 78 00.
QByteArray utf16(const QString& s) {
    return RegDocument::Utf16Data(s);
}

// Raw bytes of a 32-bit value, low byte first on a machine of either byte order: 10 becomes 0a 00
// 00 00. Negative settings are passed as their unsigned pattern, -1 as 0xffffffff.
QByteArray dword(uint32_t v) {
    QByteArray d(4, Qt::Uninitialized);
    qToLittleEndian(v, d.data());
    return d;
}

// A file that can't be opened gives the same empty result as an empty one. Cases where that
// difference matters check with QFileInfo::exists as well.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The store's folder does not exist at the start of a case, since init() makes just the temporary
// home around it. It is therefore created here before the file is opened.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file holding the header, the settings key and these value lines.
QByteArray settingsFile(const QString& valueLines) {
    return (kHeaderLine + u'\n' + kSection + u'\n' + valueLines + QStringLiteral("\n\n")).toUtf8();
}

// Turns an exception into a string that a QCOMPARE can show. A call that succeeds gives "(no
// error)", which the tests also compare with to prove success. Exceptions of other types pass
// through and fail the test.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Like errorOf, but takes the underlying reason that the exception carries, not the message that
// names the setting.
QString causeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.cause();
    }
    return QStringLiteral("(no error)");
}

// Makes at path what the store must never be opened as.
bool makeSpecial(const QString& how, const QString& path, const QString& beside) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The system calls below need the path in the file system's own encoding, and the byte array
    // must live as long as the pointers taken from it.
    const QByteArray native = QFile::encodeName(path);
    if (how == u"fifo") {
        return ::mkfifo(native.constData(), 0600) == 0;
    }
    if (how == u"symlink to a fifo") {
        // The FIFO itself is made at the second path and just a link to it goes where the store
        // belongs, so the test can tell whether the link or its target was moved.
        const QByteArray target = QFile::encodeName(beside);
        return ::mkfifo(target.constData(), 0600) == 0 &&
               ::symlink(target.constData(), native.constData()) == 0;
    }
    if (how == u"device") {
        // A link to an existing device stands in for a device node, which an ordinary user may not
        // create. Reading /dev/zero gives bytes without end, so a store that tried to read it
        // whole would not finish.
        return ::symlink("/dev/zero", native.constData()) == 0;
    }
    if (how == u"socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A socket path has a small fixed size. The comparison is "greater or equal" so that at
        // least one byte is left over: the address was zeroed above, and that byte ends the path
        // after the copy.
        if (fd < 0 || size_t(native.size()) >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Bound and listening, never accepting: a connect would be answered.
        return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd, 1) == 0;
    }
    return false;
}

// Runs f on a thread of its own and fails the test when it has not ended
// within 10 s; release() then frees what it blocks on so it can be joined.
bool endsInTime(const std::function<void()>& f, const std::function<void()>& release) {
    // The future returned by std::async joins its thread when destroyed. A call that stays blocked
    // would thus hang the whole test run on return, which is why release() has to come before the
    // wait on the slow path.
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        // Taking the result rethrows on the test's thread whatever f threw; the wait alone would
        // swallow it.
        done.get();
        return true;
    }
    release();
    done.wait();
    return false;
}

}  // namespace

// Qt Test runs the private slots as test cases. A slot whose name ends in _data fills the table
// for the slot of the same name, which then runs once per row, with init() before and cleanup()
// after each run. The cases share no state beyond home and file, and both are set anew by init().
class TestRegistry : public QObject {
    Q_OBJECT

private:
    // Owns the case's folder; destroying it deletes the folder with the store, the copies set
    // aside and whatever else the case left there.
    std::unique_ptr<QTemporaryDir> home;
    // Path of the store for the running case. Nothing exists there until a case writes it, and a
    // case may point it elsewhere, because init() sets it again.
    QString file;

    // Gives a registry object with the settings key open for writing. Opening with create touches
    // no file yet, so a caller can still check that the first write makes it. Used as
    // open()->Write..., the object is gone at the end of the statement, and what is read
    // afterwards comes from the disk.
    std::unique_ptr<TRegistry> open() {
        auto reg = std::make_unique<TRegistry>(HKEY_CURRENT_USER, file);
        reg->OpenKey(kKey, true);
        return reg;
    }

    // Names, without their folder, of the damaged files that were set aside. The filter lists
    // regular files and would miss FIFOs and sockets, so the case for those makes a wider list of
    // its own.
    QStringList asideFiles() const {
        return QFileInfo(file).absoluteDir().entryList({QStringLiteral("registry.reg.corrupt-*")},
                                                       QDir::Files);
    }

private slots:
    void init() {
        // The parent folder comes from the environment, so a test that changes XDG_CONFIG_HOME
        // must put it back before the next case starts. The X's are replaced with a unique suffix.
        home = std::make_unique<QTemporaryDir>(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                               QStringLiteral("/case-XXXXXX"));
        QVERIFY(home->isValid());
        file = home->path() + QStringLiteral("/orvids-media-player/registry.reg");
    }
    void cleanup() { home.reset(); }

    void defaultFileFollowsXdgConfigHome() {
        // Kept because init() builds the following cases' folders from this variable.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home->path().toUtf8());
        QCOMPARE(TRegistry::DefaultFileName(),
                 home->path() + QStringLiteral("/orvids-media-player/registry.reg"));
        // The XDG rules accept absolute paths alone. A relative one must act as if the variable
        // were unset, which leads to .config in the home folder.
        qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
        QCOMPARE(TRegistry::DefaultFileName(),
                 qEnvironmentVariable("HOME") +
                     QStringLiteral("/.config/orvids-media-player/registry.reg"));
        qputenv("XDG_CONFIG_HOME", saved);
    }

    // Each type written, the line it makes, and the value read back.
    void roundTrip_data() {
        QTest::addColumn<RegValue>("value");
        QTest::addColumn<QString>("line");
        using namespace regfile;
        // The plain form shows the number, not the stored bytes: the data is 0a 00 00 00, the line
        // says 0000000a.
        QTest::newRow("dword") << RegValue{"CD", REG_DWORD, dword(10)} << "\"CD\"=dword:0000000a";
        QTest::newRow("dword -1") << RegValue{"CD", REG_DWORD, dword(0xffffffff)}
                                  << "\"CD\"=dword:ffffffff";
        QTest::newRow("quotes and backslashes")
            << RegValue{"filename", REG_SZ, utf16("/m/a \"b\" \\c\\.mp3")}
            << "\"filename\"=\"/m/a \\\"b\\\" \\\\c\\\\.mp3\"";
        QTest::newRow("unicode") << RegValue{"filename", REG_SZ, utf16("/m/ñ€ 🎵.mp3")}
                                 << "\"filename\"=\"/m/ñ€ 🎵.mp3\"";
        QTest::newRow("empty text") << RegValue{"filename", REG_SZ, {}} << "\"filename\"=\"\"";
        // A zero or a newline can't be shown inside a quoted line, so such text falls back to its
        // bytes under the type number, hex(1) for REG_SZ. Here a, zero, b gives three units of two
        // bytes each.
        QTest::newRow("text with a zero")
            << RegValue{"s", REG_SZ, utf16(QStringLiteral("a") + QChar(0) + "b")}
            << "\"s\"=hex(1):61,00,00,00,62,00";
        QTest::newRow("text with a newline")
            << RegValue{"s", REG_SZ, utf16("a\nb")} << "\"s\"=hex(1):61,00,0a,00,62,00";
        // Three bytes are no whole number of UTF-16 units. They must come back as three bytes, so
        // they are written as hex and not decoded.
        QTest::newRow("odd bytes as text")
            << RegValue{"s", REG_SZ, QByteArray("abc")} << "\"s\"=hex(1):61,62,63";
        QTest::newRow("expand") << RegValue{"e", REG_EXPAND_SZ, utf16("%HOME%")}
                                << "\"e\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00";
        QTest::newRow("binary") << RegValue{"b", REG_BINARY, QByteArray("\x00\xff\x10", 3)}
                                << "\"b\"=hex:00,ff,10";
        QTest::newRow("empty binary") << RegValue{"b", REG_BINARY, {}} << "\"b\"=hex:";
        // A type with no name in the format is kept through its number in hexadecimal, 0xb as
        // hex(b), and its data is left uninterpreted.
        QTest::newRow("qword") << RegValue{"q", 0xb, QByteArray(8, '\x01')}
                               << "\"q\"=hex(b):01,01,01,01,01,01,01,01";
        // The dword form stands for exactly four bytes. Two bytes under that type are written as
        // hex(4), because padding them would change the data.
        QTest::newRow("short dword")
            << RegValue{"d", REG_DWORD, QByteArray(2, '\x07')} << "\"d\"=hex(4):07,07";
        // An empty name means the key's default value, which the format writes as a bare @ without
        // quotes.
        QTest::newRow("default value") << RegValue{"", REG_SZ, utf16("x")} << "@=\"x\"";
        // The first line takes 8 characters for the name and type, 23 bytes at 3 characters each
        // and the backslash, 78 in all; a 24th byte would make 81. The other 7 bytes follow on a
        // line indented by two spaces.
        QTest::newRow("long binary wraps")
            << RegValue{"b", REG_BINARY, QByteArray(30, '\x2a')}
            << "\"b\"=hex:2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,2a,\\\n"
               "  2a,2a,2a,2a,2a,2a,2a";
    }
    void roundTrip() {
        QFETCH(RegValue, value);
        QFETCH(QString, line);
        // The whole file is compared, not just the value line, so this also pins the header, the
        // blank lines and the section line of a store made from nothing.
        open()->WriteValue(value);
        QCOMPARE(QString::fromUtf8(readFile(file)),
                 kHeaderLine + u'\n' + kSection + u'\n' + line + u'\n' + u'\n');
        // A second object does the reading, so that nothing the writer holds in memory can stand
        // in for what reached the disk.
        TRegistry other(HKEY_CURRENT_USER, file);
        QVERIFY(other.OpenKey(kKey, false));
        const auto back = other.ReadValue(value.name);
        QVERIFY(back);
        QCOMPARE(back->type, value.type);
        QCOMPARE(back->data, value.data);
    }

    // A hand-edited file: every line the write does not touch stays byte
    // for byte; a new value goes after the key's last value.
    void writeKeepsTheRestOfTheFile() {
        // The sample mixes what a rewrite could easily lose: comments, a foreign key, a type the
        // player does not use, an indented value continued on a second line, a number with one
        // digit and Windows line ends.
        const QByteArray before =
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; my settings\r\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
            "\"x\"=hex(7):41,00,00,00,00,00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]\r\n"
            "  \"Unknown\"=hex:01,02,\\\r\n"
            "    03\r\n"
            "\"CD\"=dword:1\r\n"
            "; about the list\r\n"
            "\"filelist\"=dword:00000000\r\n"
            "\r\n"
            "; the end\r\n";
        writeFile(file, before);
        auto reg = open();
        // The file has the name as "CD", so this must replace that line and keep its spelling, not
        // add a second value. The short dword:1 comes out with eight digits since its line is
        // written anew.
        reg->WriteInteger(QStringLiteral("cd"), 2);
        reg->WriteBool(QStringLiteral("autostart"), true);
        // The line ends are the one difference in the untouched lines: CRLF becomes a plain
        // newline throughout. The new autostart goes after filelist and before the blank line, so
        // it stays inside its section.
        const QByteArray after =
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "; my settings\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\n"
            "\"x\"=hex(7):41,00,00,00,00,00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]\n"
            "  \"Unknown\"=hex:01,02,\\\n"
            "    03\n"
            "\"CD\"=dword:00000002\n"
            "; about the list\n"
            "\"filelist\"=dword:00000000\n"
            "\"autostart\"=dword:00000001\n"
            "\n"
            "; the end\n";
        QCOMPARE(readFile(file), after);
        // Parsing the result shows that the continued value still means the same: bytes 01 02 from
        // the first line and 03 from the second, found under a name in another letter case.
        const auto doc = RegDocument::Parse(after, nullptr);
        QVERIFY(doc);
        const auto unknown =
            doc->Value(QStringLiteral("HKEY_CURRENT_USER") + kKey, QStringLiteral("unknown"));
        QVERIFY(unknown);
        QCOMPARE(unknown->type, regfile::REG_BINARY);
        QCOMPARE(unknown->data, QByteArray("\x01\x02\x03"));
    }

    // Reads from a file holding one value line: the result or the error.
    void reads_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("op");  // int, bool, string
        QTest::addColumn<QString>("name");
        // Either the value as text or the message of the exception; reads() puts both into one
        // string, so a row can expect one or the other.
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << "\"CD\"=dword:00000002"
                                 << "int"
                                 << "CD"
                                 << "2";
        QTest::newRow("negative") << "\"CD\"=dword:ffffffff"
                                  << "int"
                                  << "CD"
                                  << "-1";
        QTest::newRow("any non-zero is true") << "\"loop\"=dword:00000005"
                                              << "bool"
                                              << "loop"
                                              << "true";
        QTest::newRow("zero is false") << "\"loop\"=dword:00000000"
                                       << "bool"
                                       << "loop"
                                       << "false";
        QTest::newRow("other letter case") << "\"AutoStart\"=dword:00000001"
                                           << "bool"
                                           << "autostart"
                                           << "true";
        // A missing number or switch is an error, unlike missing text below, which reads as empty.
        // Callers can thus fall back to a default when nothing is stored.
        QTest::newRow("integer absent") << "\"x\"=dword:00000001"
                                        << "int"
                                        << "CD"
                                        << "Failed to get data for 'CD'";
        QTest::newRow("bool absent") << ""
                                     << "bool"
                                     << "filelist"
                                     << "Failed to get data for 'filelist'";
        QTest::newRow("integer from text") << "\"CD\"=\"2\""
                                           << "int"
                                           << "CD"
                                           << "Invalid data type for 'CD'";
        // The type decides before the length does: these four bytes would make a valid number, but
        // they are marked as binary and are refused.
        QTest::newRow("bool from binary") << "\"tray\"=hex:01,00,00,00"
                                          << "bool"
                                          << "tray"
                                          << "Invalid data type for 'tray'";
        // The type is right here and the length is wrong, so the message is the one for missing
        // data, not the one for a wrong type.
        QTest::newRow("dword of 2 bytes") << "\"CD\"=hex(4):01,00"
                                          << "int"
                                          << "CD"
                                          << "Failed to get data for 'CD'";
        QTest::newRow("text") << "\"filename\"=\"/a/b.mp3\""
                              << "string"
                              << "filename"
                              << "/a/b.mp3";
        QTest::newRow("text absent") << ""
                                     << "string"
                                     << "filename"
                                     << "";
        QTest::newRow("text from dword") << "\"filename\"=dword:00000001"
                                         << "string"
                                         << "filename"
                                         << "Invalid data type for 'filename'";
        QTest::newRow("text from multi-string") << "\"filename\"=hex(7):41,00,00,00,00,00"
                                                << "string"
                                                << "filename"
                                                << "Invalid data type for 'filename'";
        // The bytes spell %HOME%/a and a closing zero. The variable name stays unexpanded and the
        // zero is not part of the result.
        QTest::newRow("expand taken as stored")
            << "\"filename\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,61,00,00,00"
            << "string"
            << "filename"
            << "%HOME%/a";
        // The units are /, a, zero, b. Reading stops at the zero and gives "/a", while ReadValue
        // would still return the bytes behind it, as the round trip of a text with a zero shows.
        QTest::newRow("text ends at a zero") << "\"filename\"=hex(1):2f,00,61,00,00,00,62,00"
                                             << "string"
                                             << "filename"
                                             << "/a";
        QTest::newRow("name in capitals") << "\"FILENAME\"=\"/x\""
                                          << "string"
                                          << "filename"
                                          << "/x";
        QTest::newRow("continued hex") << "\"filename\"=hex(2):2f,00,\\\n  61,00"
                                       << "string"
                                       << "filename"
                                       << "/a";
    }
    void reads() {
        QFETCH(QString, line);
        QFETCH(QString, op);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        writeFile(file, settingsFile(line));
        TRegistry reg(HKEY_CURRENT_USER, file);
        // The key is opened in capitals although the file has it in mixed case, so every row also
        // proves that key names match without regard to case.
        QVERIFY(reg.OpenKey(kKey.toUpper(), false));
        QString got;
        try {
            if (op == u"int") {
                got = QString::number(reg.ReadInteger(name));
            } else if (op == u"bool") {
                got = reg.ReadBool(name) ? QStringLiteral("true") : QStringLiteral("false");
            } else {
                got = reg.ReadString(name);
            }
        } catch (const ERegistryException& e) {
            got = e.message();
        }
        QCOMPARE(got, expected);
    }

    void keys() {
        TRegistry reg(HKEY_CURRENT_USER, file);
        // No file exists yet. That counts as an empty store: looking for a key says no and does
        // not throw. Reading or writing with no key open does throw, with the same messages as for
        // missing data.
        QVERIFY(!reg.KeyExists(kKey));
        QVERIFY(!reg.OpenKey(kKey, false));
        QCOMPARE(errorOf([&] { reg.ReadInteger(QStringLiteral("CD")); }),
                 QStringLiteral("Failed to get data for 'CD'"));
        QCOMPARE(errorOf([&] { reg.WriteInteger(QStringLiteral("CD"), 1); }),
                 QStringLiteral("Failed to set data for 'CD'"));
        // Opening with create makes the key with the first write only.
        QVERIFY(reg.OpenKey(kKey, true));
        QVERIFY(!QFileInfo::exists(file));
        reg.WriteInteger(QStringLiteral("CD"), 1);
        reg.CloseKey();
        QVERIFY(reg.KeyExists(kKey));
        QVERIFY(reg.KeyExists(kKey.toLower()));
        // The parent has no section line of its own in the file; it exists because a key below it
        // does. The next check shows that a match must end at a backslash: "Orvid's" is just the
        // beginning of a name.
        QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Orvid's Software")));
        QVERIFY(!reg.KeyExists(QStringLiteral("\\Software\\Orvid's")));
        // Closing forgets the path, so the next relative open would start from the root again.
        QVERIFY(reg.CurrentPath().isEmpty());
        // A path without "\" is relative to the open key.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), false));
        QVERIFY(reg.OpenKey(QStringLiteral("orvid's software\\orvid's media player"), false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("cd")), 1);
    }

    void writeKeepsTheStoredNameCase() {
        writeFile(file, settingsFile(QStringLiteral("\"FileName\"=\"/old\"")));
        // The lookup ignores case and finds "FileName"; the new text goes in under the spelling
        // already stored, without a second line.
        open()->WriteString(QStringLiteral("filename"), QStringLiteral("/new"));
        QCOMPARE(readFile(file), settingsFile(QStringLiteral("\"FileName\"=\"/new\"")));
    }

    void writeStringHasNoTerminatingZero() {
        open()->WriteString(QStringLiteral("filename"), QStringLiteral("/a/b.mp3"));
        TRegistry reg(HKEY_CURRENT_USER, file);
        reg.OpenKey(kKey, false);
        // Eight characters must give exactly 16 bytes. A closing zero would make it 18 and would
        // also force the hex form in the file.
        QCOMPARE(reg.ReadValue(QStringLiteral("filename"))->data,
                 utf16(QStringLiteral("/a/b.mp3")));
    }

    // A damaged file: reported with its path and line, renamed aside before
    // anything is written, never overwritten; the next write starts afresh.
    void damaged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software]\n") << 1;
        QTest::newRow("bad dword") << settingsFile(QStringLiteral("\"CD\"=dword:zz")) << 4;
        QTest::newRow("unclosed quote")
            << settingsFile(QStringLiteral("\"CD\"=dword:0\n\"filename\"=\"/a")) << 5;
        QTest::newRow("stray text") << settingsFile(QStringLiteral("CD=1")) << 4;
        QTest::newRow("bad escape") << settingsFile(QStringLiteral("\"filename\"=\"C:\\x\"")) << 4;
        QTest::newRow("value before key")
            << QByteArray("Windows Registry Editor Version 5.00\n\"CD\"=dword:0\n") << 2;
        // Trimming removes the final newlines, so the backslash that promises another line is the
        // last byte of the file.
        QTest::newRow("continuation at end")
            << settingsFile(QStringLiteral("\"b\"=hex:01,\\")).trimmed() << 4;
        QTest::newRow("not UTF-8")
            << settingsFile(QStringLiteral("\"filename\"=\"x\"")).replace("x", "\xff") << 4;
        QTest::newRow("UTF-16 with a lone surrogate")
            << QByteArray("\xff\xfe") +
                   RegDocument::Utf16Data(
                       QStringLiteral("Windows Registry Editor Version "
                                      "5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"") +
                       QChar(0xd800) + QStringLiteral("\"\n"))
            << 3;
        // The format allows "=-" in a file meant for import, to delete a value. A store has
        // nothing to delete, so the line counts as damage.
        QTest::newRow("a deletion") << settingsFile(QStringLiteral("\"CD\"=-")) << 4;
    }
    void damaged() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        writeFile(file, bytes);
        TRegistry reg(HKEY_CURRENT_USER, file);
        // Merely asking for a key loads the file, so the first look at the store is what reports
        // the damage and moves the file away.
        const QString error = errorOf([&] { reg.KeyExists(kKey); });
        QVERIFY2(
            error.startsWith(QStringLiteral("The settings file \"%1\" cannot be read: line %2: ")
                                 .arg(file)
                                 .arg(line)),
            qPrintable(error));
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QVERIFY2(error.endsWith(QStringLiteral("It was kept as \"%1\"")
                                    .arg(QFileInfo(file).absolutePath() + u'/' + aside[0])),
                 qPrintable(error));
        // The copy must hold the original bytes, not a repaired or converted text, so that the
        // user can still recover settings from it.
        QCOMPARE(readFile(QFileInfo(file).absolutePath() + u'/' + aside[0]), bytes);
        QVERIFY(!QFileInfo::exists(file));

        // The store is empty now; a write makes a fresh file and the copy stays.
        QVERIFY(!reg.KeyExists(kKey));
        open()->WriteInteger(QStringLiteral("CD"), 0);
        QCOMPARE(readFile(file), settingsFile(QStringLiteral("\"CD\"=dword:00000000")));
        // The same list as before means that the fresh file was not taken for damaged and that no
        // second copy was made.
        QCOMPARE(asideFiles(), aside);
    }

    // A write that meets a damaged file keeps it aside and writes its own
    // value into a fresh file: the options dialog's five writes all land.
    void damagedFileMetByAWrite_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad value")
            << settingsFile(QStringLiteral("\"CD\"=dword:00000001\n\"loop\"=oops"));
        // As a REGEDIT-format writer saves: UTF-16LE with its mark, CRLF lines.
        const QString exported =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") + kSection +
            QStringLiteral(
                "\r\n\"CD\"=dword:00000001\r\n\"filename\"=\"/home/u/a song.mp3\"\r\n"
                "\"filelist\"=dword:00000001\r\n\r\n");
        const QByteArray utf16Export = QByteArray("\xff\xfe") + utf16(exported);
        // The cut falls before the s of "song", on a character boundary. The decoding works and
        // the missing quote is what shows the damage.
        QTest::newRow("UTF-16 export cut inside a text")
            << utf16Export.left(utf16Export.indexOf(utf16(QStringLiteral("song"))));
        // The search text ends in an empty line, so it matches the last dword and not the first.
        // From there 13 bytes are kept: 12 for the six characters of "dword:" and one half of the
        // next, which leaves an odd length.
        QTest::newRow("UTF-16 export cut inside a character") << utf16Export.left(
            utf16Export.indexOf(utf16(QStringLiteral("dword:00000001\r\n\r\n"))) + 13);
        QTest::newRow("UTF-16 export, a line of garbage")
            << QByteArray("\xff\xfe") +
                   utf16(QString(exported).replace(QStringLiteral("\"filelist\""),
                                                   QStringLiteral("filelist")));
    }
    void damagedFileMetByAWrite() {
        QFETCH(QByteArray, bytes);
        writeFile(file, bytes);
        // Guards the table itself: a row that happened to parse would make the rest of the test
        // prove nothing.
        QVERIFY(!RegDocument::Parse(bytes, nullptr));
        auto reg = open();
        const QStringList names{"CD", "autostart", "loop", "tray", "remfile"};
        for (int i = 0; i < names.size(); ++i) {
            // The first write meets the damage and the other four find the new file. None may
            // throw, because the user's choices would be lost at that point.
            QCOMPARE(errorOf([&] { reg->WriteInteger(names[i], i + 1); }),
                     QStringLiteral("(no error)"));
        }
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QFileInfo(file).absolutePath() + u'/' + aside[0]), bytes);
        // Nothing is carried over from the damaged file: the filename that could still be read in
        // some rows is absent, and the five values stand in the order they were written.
        QCOMPARE(readFile(file),
                 settingsFile(QStringLiteral("\"CD\"=dword:00000001\n\"autostart\"=dword:00000002\n"
                                             "\"loop\"=dword:00000003\n\"tray\"=dword:00000004\n"
                                             "\"remfile\"=dword:00000005")));
    }

    // Something that is not a regular file where the store should be: never
    // opened blocking, set aside as a damaged file is, by a read at start-up
    // and by the close's write alike; the write then lands in a fresh file.
    void notARegularFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("write");
        for (const bool write : {false, true}) {
            const char* op = write ? "write" : "read";
            QTest::addRow("fifo, %s", op) << "fifo"
                                          << "a FIFO" << write;
            QTest::addRow("symlink to a fifo, %s", op) << "symlink to a fifo"
                                                       << "a FIFO" << write;
            QTest::addRow("device, %s", op) << "device"
                                            << "a device" << write;
            QTest::addRow("socket, %s", op) << "socket"
                                            << "a socket" << write;
        }
    }
    void notARegularFile() {
        QFETCH(QString, how);
        QFETCH(QString, kind);
        QFETCH(bool, write);
        // Lies outside the store's folder, so it is not among the entries listed there later.
        const QString fifo = home->path() + QStringLiteral("/elsewhere.fifo");
        QVERIFY(makeSpecial(how, file, fifo));
        QString error;
        TRegistry reg(HKEY_CURRENT_USER, file);
        // The call runs on another thread because opening a FIFO for reading blocks until a writer
        // comes. The string it fills is read after the thread has ended, on both ways out of
        // endsInTime.
        const bool ended = endsInTime(
            [&] {
                error = errorOf([&] {
                    if (write) {
                        reg.OpenKey(kKey, true);
                        reg.WriteInteger(QStringLiteral("CD"), 2);
                    } else {
                        reg.KeyExists(kKey);
                    }
                });
            },
            [&] {
                // A writer frees a reader blocked in the open; its close
                // ends the reader's read.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                const int fd2 = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
                ::close(fd);
                ::close(fd2);
            });
        QVERIFY2(ended, "the store was opened blocking");
        // FIFOs, sockets and links without a target are listed with the System flag, which plain
        // file filters leave out.
        const QStringList aside = QFileInfo(file).absoluteDir().entryList(
            {QStringLiteral("registry.reg.corrupt-*")}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QString kept = QFileInfo(file).absolutePath() + u'/' + aside[0];
        if (write) {
            QCOMPARE(error, QStringLiteral("(no error)"));
            QCOMPARE(readFile(file), settingsFile(QStringLiteral("\"CD\"=dword:00000002")));
        } else {
            QCOMPARE(error,
                     QStringLiteral("The settings file \"%1\" is not a regular file but %2. It was "
                                    "kept as \"%3\"")
                         .arg(file, kind, kept));
            // Both checks are needed: exists() follows a link and says no for one whose target is
            // gone, so a dangling link left behind would go unseen without the second.
            QVERIFY(!QFileInfo(file).exists() && !QFileInfo(file).isSymLink());
            QVERIFY(!reg.KeyExists(kKey));
        }
        // What was there is kept as it was: a symlink stays a symlink.
        QCOMPARE(QFileInfo(kept).isSymLink(), how == u"symlink to a fifo" || how == u"device");
    }

    // The reads' and writes' errors carry the file and the system's reason.
    void errorsCarryTheSystemsReason() {
        // A folder in the file's place gives an error that file permissions can't hide, even from
        // root.
        QVERIFY(QDir().mkpath(file));
        TRegistry reg(HKEY_CURRENT_USER, file);
        reg.OpenKey(kKey, true);
        // The text is asked from the system and not written out, since it depends on the C library
        // and the language set.
        const QString isDir = QString::fromLocal8Bit(std::strerror(EISDIR));
        QCOMPARE(causeOf([&] { reg.ReadInteger(QStringLiteral("CD")); }),
                 QStringLiteral("%1: %2").arg(file, isDir));
        // The folder is still there after the failed read, since the write meets the same error.
        // Unlike a FIFO or a device, it is not moved aside.
        QCOMPARE(causeOf([&] { reg.WriteInteger(QStringLiteral("CD"), 1); }),
                 QStringLiteral("%1: %2").arg(file, isDir));
    }

    void emptyFileIsAnEmptyStore() {
        // A file of no bytes lacks the header too, but it holds nothing to lose. It is taken as a
        // store without keys and not as damage.
        writeFile(file, {});
        TRegistry reg(HKEY_CURRENT_USER, file);
        QVERIFY(!reg.KeyExists(kKey));
        QVERIFY(asideFiles().isEmpty());
    }

    // The folder cannot be made (its parent is a regular file: this fails
    // for root too), or the file's place is taken by a folder.
    void unwritable_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("parent is a file") << "parent";
        QTest::newRow("file is a folder") << "folder";
    }
    void unwritable() {
        QFETCH(QString, how);
        if (how == u"parent") {
            writeFile(home->path() + QStringLiteral("/blocker"), "x");
            // The path now leads through a regular file, so creating the folder fails whatever
            // rights the user has. Taking away write permission would not stop root.
            file = home->path() + QStringLiteral("/blocker/orvids-media-player/registry.reg");
        } else {
            QVERIFY(QDir().mkpath(file));
        }
        TRegistry reg(HKEY_CURRENT_USER, file);
        // The lookup and the open both pass although nothing can be stored here. The failure
        // appears at the first read or write, where the message can name the setting.
        QVERIFY(!reg.KeyExists(kKey));
        QVERIFY(reg.OpenKey(kKey, true));
        QCOMPARE(errorOf([&] { reg.WriteInteger(QStringLiteral("CD"), 0); }),
                 QStringLiteral("Failed to set data for 'CD'"));
        QCOMPARE(
            errorOf([&] { reg.WriteString(QStringLiteral("filename"), QStringLiteral("/a")); }),
            QStringLiteral("Failed to set data for 'filename'"));
        QCOMPARE(errorOf([&] { reg.ReadInteger(QStringLiteral("CD")); }),
                 QStringLiteral("Failed to get data for 'CD'"));
    }

    // Two players on one store, each with what it read: a close writes the
    // values its player changed over what the store holds now, and the rest
    // unless the other player has written them since.
    void twoPlayersKeepEachOthersChanges() {
        writeFile(file, settingsFile(
                            QStringLiteral("\"CD\"=dword:00000000\n\"autostart\"=dword:00000000\n"
                                           "\"remfile\"=dword:00000000\n\"filename\"=\"/a.mp3\"")));
        // Two objects with a record each of what was read play the two processes. Both must read
        // before either writes, otherwise the second would already have seen the first one's
        // changes.
        TRegistry one(HKEY_CURRENT_USER, file);
        TRegistry two(HKEY_CURRENT_USER, file);
        settings::Known knownOne;
        settings::Known knownTwo;
        for (auto [reg, known] : {std::pair{&one, &knownOne}, std::pair{&two, &knownTwo}}) {
            QVERIFY(reg->OpenKey(kKey, false));
            QString missing;
            settings::ReadOrFallback(*reg, settings::CD, missing, known);
            settings::ReadOrFallback(*reg, settings::autostart, missing, known);
            settings::ReadOrFallback(*reg, settings::remfile, missing, known);
            settings::ReadOrFallback(*reg, settings::filename, missing, known);
            settings::ReadOrFallback(*reg, settings::tray, missing, known);
            // The file has no tray, so its name is noted as missing for both players, while the
            // four stored values leave no note.
            QCOMPARE(missing, QStringLiteral("tray"));
        }
        // One ticks Autostart, the other Remember Filename, and both close.
        for (auto [reg, known, autostart, remember] :
             {std::tuple{&one, &knownOne, true, false}, std::tuple{&two, &knownTwo, false, true}}) {
            known->Write(*reg, settings::CD, 0);
            // For the second player autostart is false as it was when read, but the store now says
            // true. That value was changed by someone else and not by this player, so it is left
            // alone. Remfile works the other way round: the second player changed it from false to
            // true, so its write goes through.
            known->Write(*reg, settings::autostart, autostart);
            known->Write(*reg, settings::remfile, remember);
            known->Write(*reg, settings::filename, QStringLiteral("/a.mp3"));
            known->Write(*reg, settings::tray, false);
        }
        QCOMPARE(one.ReadBool(QStringLiteral("autostart")), true);
        QCOMPARE(one.ReadBool(QStringLiteral("remfile")), true);
        // What neither saw stored was written by the first close, as alone.
        QCOMPARE(one.ReadBool(QStringLiteral("tray")), false);
        // A value both changed: the later close's.
        knownOne.Write(one, settings::filename, QStringLiteral("/one.mp3"));
        knownTwo.Write(two, settings::filename, QStringLiteral("/two.mp3"));
        QCOMPARE(one.ReadString(QStringLiteral("filename")), QStringLiteral("/two.mp3"));
        // One that is lost from the store (the file removed here) is written
        // again by the next close, changed or not.
        QVERIFY(QFile::remove(file));
        knownOne.Write(one, settings::CD, 0);
        knownOne.Write(one, settings::autostart, true);
        QVERIFY(one.OpenKey(kKey, false));
        QCOMPARE(one.ReadInteger(QStringLiteral("CD")), 0);
        QCOMPARE(one.ReadBool(QStringLiteral("autostart")), true);
    }

    // A write unless someone else wrote the value since it was seen: made
    // when the store holds what was seen or nothing, the file left as it is
    // when it holds another value (names compare without case).
    void writeUnlessChanged() {
        auto reg = open();
        const RegValue seen{QStringLiteral("CD"), regfile::REG_DWORD, dword(1)};
        // The seen value is 1 and the store is still empty. Nothing stored does not count as
        // someone else's change, so 2 is written and the call returns true.
        QVERIFY(reg->WriteValueUnlessChanged({QStringLiteral("CD"), regfile::REG_DWORD, dword(2)},
                                             seen));
        QCOMPARE(reg->ReadInteger(QStringLiteral("CD")), 2);
        const QByteArray before = readFile(file);
        // The store holds 2 and the caller last saw 1, so 5 must not be written. The false result
        // tells the caller, and the file is compared byte for byte below.
        QVERIFY(!reg->WriteValueUnlessChanged({QStringLiteral("cd"), regfile::REG_DWORD, dword(5)},
                                              seen));
        QCOMPARE(reg->ReadInteger(QStringLiteral("CD")), 2);
        QCOMPARE(readFile(file), before);
        // Now the seen value matches the stored 2. The name is spelled in three ways, "CD", "cd"
        // and "Cd", and still means one value.
        QVERIFY(reg->WriteValueUnlessChanged({QStringLiteral("cd"), regfile::REG_DWORD, dword(5)},
                                             {QStringLiteral("Cd"), regfile::REG_DWORD, dword(2)}));
        QCOMPARE(reg->ReadInteger(QStringLiteral("CD")), 5);
    }

    // Two players writing at once keep each other's values.
    void twoWritersKeepBoth() {
        // The build or test setup passes the path of a small helper program here. Separate
        // processes are needed, because threads of one process would not test the locking between
        // players.
        const QString writer = qEnvironmentVariable("OMP_REGISTRY_WRITER");
        QVERIFY(QFileInfo(writer).isExecutable());
        QProcess a;
        QProcess b;
        a.start(writer, {file, QStringLiteral("first"), QStringLiteral("300")});
        b.start(writer, {file, QStringLiteral("second"), QStringLiteral("300")});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
        TRegistry reg(HKEY_CURRENT_USER, file);
        QVERIFY(reg.OpenKey(kKey, false));
        // Both counters must reach their last number. A save replaces the whole file, so a writer
        // that worked from an old copy would take the other's values away or set them back.
        QCOMPARE(reg.ReadInteger(QStringLiteral("first")), 300);
        QCOMPARE(reg.ReadInteger(QStringLiteral("second")), 300);
        QVERIFY(reg.ReadValue(QStringLiteral("first-bulk")));
        QVERIFY(reg.ReadValue(QStringLiteral("second-bulk")));
    }

    // A writer killed at any moment leaves the old file or the new one,
    // whole; the next write goes on from it.
    void killedWriterLeavesAWholeFile() {
        const QString writer = qEnvironmentVariable("OMP_REGISTRY_WRITER");
        {
            // Stored before the first kill and not touched by the writers' arguments, this value
            // shows in each round that a broken-off save did not cost older settings.
            auto reg = open();
            reg->WriteString(QStringLiteral("filename"), QStringLiteral("/keep/me.mp3"));
        }
        for (int round = 0; round < 25; ++round) {
            QProcess p;
            p.start(writer, {file, QStringLiteral("count"), QStringLiteral("0")});
            QVERIFY(p.waitForStarted(30000));
            // The kill has to wait for a sign that the writer is at work, since the check below
            // expects count to have been stored at least once.
            QVERIFY(p.waitForReadyRead(60000));
            // A pause of 0 to 39 ms makes the kill land at a different point of the write in each
            // of the 25 rounds.
            QTest::qSleep(int(QRandomGenerator::global()->bounded(40)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(30000));
            // Confirms that the writer died by the signal. Had it ended by itself first, the round
            // would not have tested a broken-off write.
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);

            regfile::RegParseError error;
            // The bytes are parsed directly before a TRegistry touches the file, because opening
            // the store would set a damaged one aside and hide what the kill left behind.
            const auto doc = RegDocument::Parse(readFile(file), &error);
            QVERIFY2(doc, qPrintable(QStringLiteral("round %1: line %2: %3")
                                         .arg(round)
                                         .arg(error.line)
                                         .arg(error.reason)));
            TRegistry reg(HKEY_CURRENT_USER, file);
            QVERIFY(reg.OpenKey(kKey, false));
            QVERIFY(reg.ReadInteger(QStringLiteral("count")) >= 1);
            QCOMPARE(reg.ReadString(QStringLiteral("filename")), QStringLiteral("/keep/me.mp3"));
        }
        // Killed writers may leave temporary files next to the store. One normal write must
        // succeed after them, and when it is done none may remain. No copy set aside means that no
        // round produced a file the store called damaged.
        open()->WriteInteger(QStringLiteral("CD"), 1);
        const QStringList left = QFileInfo(file).absoluteDir().entryList(
            {QStringLiteral("registry.reg.tmp-*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        QVERIFY(asideFiles().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
