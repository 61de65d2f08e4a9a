// The local socket of the hand-over, against itself: what one side writes
// arrives whole and in order at the other, also when it is more than the
// socket holds at once (the rest goes from the loop), and a close after a
// write loses nothing of it; a connection to no one fails at once.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "system/localsocket.h"

using platform::LocalServer;
using platform::LocalSocket;

class TestLocalSocket : public QObject {
    Q_OBJECT

private slots:
    void bytesArriveWholeAndInOrder_data() {
        QTest::addColumn<int>("bytes");
        QTest::newRow("a line") << 3;
        QTest::newRow("more than the socket holds") << 4 * 1024 * 1024;
    }
    void bytesArriveWholeAndInOrder() {
        QFETCH(int, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s"));
        LocalServer server;
        QVERIFY2(server.listen(path), qPrintable(server.errorString()));
        QCOMPARE(QFileInfo(path).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
        LocalSocket client;
        QVERIFY(client.connectTo(path, 1000));
        QSignalSpy connected(&server, &LocalServer::newConnection);
        QVERIFY(connected.wait(5000));
        LocalSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        QVERIFY(!server.hasPendingConnections());

        QByteArray sent(bytes, '\0');
        for (int i = 0; i < bytes; ++i) {
            sent[i] = char('a' + i % 26);
        }
        sent.back() = '\n';
        // The server's side writes and closes from the loop; the client
        // reads with its blocking waits.
        accepted->write(sent);
        accepted->disconnectFromServer();
        QByteArray received;
        QElapsedTimer took;
        took.start();
        while (received.size() < sent.size() && took.elapsed() < 10000) {
            QCoreApplication::processEvents();
            client.waitForReadyRead(10);
            received += client.readAll();
        }
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        // Then the end.
        QTRY_VERIFY_WITH_TIMEOUT(!accepted->connected(), 5000);
        QVERIFY(!client.waitForReadyRead(1000));
        QVERIFY(!client.connected());

        server.close();
        QVERIFY(!QFileInfo::exists(path));
    }

    // A request in parts, as the player reads it: readyRead for each, and
    // the line once whole; the answer back through the blocking waits.
    void aLineInParts() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s"));
        LocalServer server;
        QVERIFY(server.listen(path));
        LocalSocket client;
        QVERIFY(client.connectTo(path, 1000));
        QSignalSpy connected(&server, &LocalServer::newConnection);
        QVERIFY(connected.wait(5000));
        LocalSocket* accepted = server.nextPendingConnection();
        QSignalSpy ready(accepted, &LocalSocket::readyRead);
        client.write("half");
        QVERIFY(client.waitForBytesWritten(1000));
        QVERIFY(ready.wait(5000));
        QVERIFY(!accepted->canReadLine());
        client.write(" and the rest\n");
        QVERIFY(client.waitForBytesWritten(1000));
        QTRY_VERIFY_WITH_TIMEOUT(accepted->canReadLine(), 5000);
        QCOMPARE(accepted->readLine(), QByteArray("half and the rest\n"));
        accepted->write("ok\n");
        accepted->flush();
        QVERIFY(client.waitForReadyRead(1000));
        QVERIFY(client.canReadLine());
        QCOMPARE(client.readLine(), QByteArray("ok\n"));
        QSignalSpy gone(accepted, &LocalSocket::disconnected);
        client.disconnectFromServer();
        QVERIFY(gone.wait(5000));
    }

    void nobodyListens() {
        QTemporaryDir dir;
        LocalSocket client;
        QVERIFY(!client.connectTo(dir.filePath(QStringLiteral("none")), 1000));
        // A socket file left behind, with nobody listening on it.
        const QString left = dir.filePath(QStringLiteral("left"));
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(left);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            QVERIFY(QFileInfo::exists(left));
        }
        QVERIFY(!client.connectTo(left, 1000));
        QVERIFY(!client.connected());
        // A name longer than a socket's address.
        LocalServer server;
        QVERIFY(!server.listen(dir.filePath(QString(200, u'x'))));
        QVERIFY(!server.errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLocalSocket)
#include "test_localsocket.moc"
