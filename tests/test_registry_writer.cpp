// Helper of test_registry: writes settings in a loop, as a second running
// player would. Usage:
//   test_registry_writer FILE NAME COUNT   writes NAME = 1..COUNT (COUNT 0: forever)
// It prints "ready" once the first write is done. Exit status 0 on success,
// 1 when a write raised (the text goes to stderr).
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "settings/registry.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE NAME COUNT\n", argv[0]);
        return 2;
    }
    TRegistry reg(HKEY_CURRENT_USER, QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    const long count = std::strtol(argv[3], nullptr, 10);
    try {
        reg.OpenKey(QStringLiteral("\\Software\\Orvid's Software\\Orvid's Media Player"), true);
        // A bulky value makes each replacement of the file take a while.
        reg.WriteValue(
            {name + QStringLiteral("-bulk"), regfile::REG_BINARY, QByteArray(20000, 'x')});
        for (long i = 1; count == 0 || i <= count; ++i) {
            reg.WriteInteger(name, int32_t(i));
            if (i == 1) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            if (count != 0) {
                ::usleep(500);  // give the other writer a turn at the lock
            }
        }
    } catch (const EError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
