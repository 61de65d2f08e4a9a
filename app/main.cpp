#include <QCoreApplication>
#include <clocale>

#include "app/startup.h"
#include "system/descriptors.h"
#include "system/freedmemory.h"
#include "system/loaderpages.h"
#include "system/threads.h"

namespace {

// Set once for the whole process, after Qt has taken the user's locale and
// before any device exists. libmpv refuses to start under a numeric locale
// other than C (it parses and prints its options' numbers with the C
// library).
void SetNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(SetNumericLocale)

int main(int argc, char** argv) {
    // The loader is done with the libraries' tables: they need not stay
    // resident for the run.
    platform::DropLoaderPages();
    // Before anything opens a descriptor: the windows, libmpv and the
    // sound server must not run out of them.
    platform::RaiseDescriptorLimit();
    // Before the first threads start: a few malloc arenas serve the
    // decoders' threads, each one kept is memory.
    platform::FewerMallocArenas();
    // The windows are gone and the settings written; a thread left to end
    // by itself (a read stuck on a file system) does not hold the end up.
    return platform::EndProgram(RunPlayer(argc, argv));
}
