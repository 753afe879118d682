// Makes the app's library in a data folder, with the app's own migrations, and prints the
// library file's path. brenwick's tests compare its self-test fixture with this library.
//
//     AppLibraryHelper <data folder>

#include "HalvernCore/Database/HalvernDatabase.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    try {
        const HalvernDatabase library(QString::fromLocal8Bit(argv[1]), nullptr);
        std::printf("%s\n", QFile::encodeName(library.path()).constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
