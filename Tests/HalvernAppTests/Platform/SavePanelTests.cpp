/*
 * Checks SavePanel both ways: with Qt's own file dialog where there is no bus, and through the
 * desktop's file chooser portal where one runs. choose() returns only once there is an answer, so
 * each test arranges the answer beforehand: a queued timer that rejects the dialog, or a fake
 * portal that sends its Response signal. The fake lives in the same thread, so it can answer only
 * while choose() runs the event loop.
 */
#include "HalvernApp/Platform/SavePanel.h"

#include "PrivateBus.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The desktop's file chooser portal: records what SaveFile was asked and answers on the
// request's path, as a portal does once the person has chosen.
class FakeChooser : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit FakeChooser(QDBusConnection server)
        : m_server(server)
    {
    }

    uint response = 0;
    QStringList uris;
    QVariantMap asked;

public slots:
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &options)
    {
        asked = options;
        // The request's path is built from the caller's bus name and token: ":1.42" loses its
        // colon and becomes "1_42", giving ".../request/1_42/" and then the token. The caller can
        // work out the same path.
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
        // Put off to the next turn of the event loop, so the method's reply leaves before the
        // signal.
        QTimer::singleShot(0, this, [this, request] {
            QDBusMessage answer = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            answer << response << QVariantMap{{QStringLiteral("uris"), uris}};
            m_server.send(answer);
        });
        return QDBusObjectPath(request);
    }

private:
    QDBusConnection m_server;
};

}

TEST(SavePanel, opensInTheDocumentsFolderNotWhereTheAppWasStarted)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(SavePanel::startFolder(), documents);
    // Were the two folders the same, the test could not tell which one the dialog had opened in.
    ASSERT_NE(QDir::currentPath(), documents);

    QString openedIn;
    // Queued before choose() blocks, this fires inside the dialog's event loop. It notes the
    // folder, then rejects the dialog, which lets choose() return without a path.
    QTimer::singleShot(0, [&openedIn] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                openedIn = dialog->directory().absolutePath();
                dialog->reject();
            }
        }
    });
    const std::optional<QString> chosen = SavePanel::choose(nullptr, QStringLiteral("Spending.csv"),
                                                            QStringLiteral("CSV (*.csv)"),
                                                            QDBusConnection(QStringLiteral("no-bus")),
                                                            SavePanel::startFolder());

    EXPECT_FALSE(chosen);
    EXPECT_EQ(openedIn, documents);
}

TEST(SavePanel, asksTheDesktopsFileChooserWhereItRuns)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "needs dbus-daemon";
    QDBusConnection server = bus.connect(QStringLiteral("portal-side"));
    FakeChooser chooser(server);
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QTemporaryDir folder;
    const QDBusConnection app = bus.connect(QStringLiteral("app-side"));

    struct Case
    {
        const char *name;
        uint response;
        QStringList uris;
        std::optional<QString> chosen;
    };
    const QString path = folder.filePath(QStringLiteral("Spending 2026.csv"));
    // Response 0 carries the chosen address, which must come back as a local path; 1 is a cancel
    // and gives nullopt.
    const Case cases[] = {
        {"a choice", 0, {QUrl::fromLocalFile(path).toString()}, path},
        {"a cancel", 1, {}, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        chooser.response = test.response;
        chooser.uris = test.uris;

        const std::optional<QString> chosen
            = SavePanel::choose(nullptr, QStringLiteral("Spending 2026.csv"), QStringLiteral("CSV (*.csv)"), app,
                                folder.path());

        EXPECT_EQ(chosen, test.chosen);
        EXPECT_EQ(chooser.asked.value(QStringLiteral("current_name")).toString(), QStringLiteral("Spending 2026.csv"));
        // The portal takes the folder as bytes with a closing zero, not as a string: "/tmp/x" goes
        // out as seven bytes.
        EXPECT_EQ(chooser.asked.value(QStringLiteral("current_folder")).toByteArray(),
                  QFile::encodeName(folder.path()) + '\0');
    }
}

#include "SavePanelTests.moc"
