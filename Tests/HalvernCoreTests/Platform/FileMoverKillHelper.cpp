// Moves one file the way the app moves a person's file (a note, the move, the path reached)
// and dies by SIGKILL just before its k-th system call, so a test can look at what a kill at
// that step leaves behind. With a fifth argument, that folder acts as a mount of its own.
//
//     FileMoverKillHelper <notes> <from> <to> <k> [<folder>]

#include "FakeFileSystemCalls.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/MovesInFlight.h"

#include <QUuid>

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <notes> <from> <to> <k> [<folder>]\n", argv[0]);
        return 2;
    }
    const QString notesPath = QString::fromLocal8Bit(argv[1]);
    const QString from = QString::fromLocal8Bit(argv[2]);
    const QString to = QString::fromLocal8Bit(argv[3]);
    const int killAt = QByteArray(argv[4]).toInt();

    FakeFileSystemCalls calls;
    if (argc == 6)
        calls.addDevice(QString::fromLocal8Bit(argv[5]));
    int made = 0;
    calls.setScript([&](FileSystemCalls::Call, const char *, const char *) {
        if (++made == killAt)
            std::raise(SIGKILL);
        return 0;
    });

    try {
        MovesInFlight notes(notesPath, &calls);
        const FileMover mover(&calls);
        const QUuid note = notes.begin(QUuid::createUuid(), MovesInFlight::Action::move, from, to);
        mover.move(from, to, [&](const QString &temporaryPath) { notes.copying(note, temporaryPath); });
        notes.reached(note, to);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
