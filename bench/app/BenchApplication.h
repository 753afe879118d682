#pragma once

// The application a benchmark of the interface runs in: offscreen, on a temporary home of its
// own (the demo library's isolated folders), with the app's heap settings, named as the app
// is, and quiet unless TALLOWIN_BENCH_LOG is set.

#include "DemoLibrary.h"
#include "HalvernApp/Shell/HalvernApp.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

class BenchApplication
{
public:
    BenchApplication(int &argc, char **argv)
        : m_home(isolated(m_root))
        , m_application(argc, argv)
    {
        QApplication::setApplicationName(QStringLiteral("Tallowin"));
        QApplication::setOrganizationName(QStringLiteral("Tallowin"));
        QApplication::setQuitOnLastWindowClosed(false);
        if (qEnvironmentVariableIsEmpty("TALLOWIN_BENCH_LOG"))
            QLoggingCategory::setFilterRules(QStringLiteral("com.halvern.*=false"));
    }

private:
    // Before the application exists: Qt reads the platform and the folders as it starts.
    static QString isolated(const QTemporaryDir &root)
    {
        if (!root.isValid()) {
            std::fprintf(stderr, "no temporary folder for the home\n");
            std::exit(1);
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        DemoLibrary::isolateHome(root.path());
        HalvernApp::limitHeapArenas();
        return root.path();
    }

    QTemporaryDir m_root;
    QString m_home;
    QApplication m_application;
};
