/*
 * Opens the preview panel on real files and checks which kind of view it settles on, what its text
 * view holds, what its button opens and how it closes. Requests to open something go through a
 * recorder instead of the desktop, so a test can tell exactly which URLs were asked for. Kinds are
 * mostly checked after loading, since a picture that fails to decode changes to the plain icon
 * view.
 */
#include "HalvernApp/Views/PreviewPanel.h"

#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace PreviewFixtures;

// Stands in for the desktop: it notes each URL and reports success. The callback holds a pointer
// to this object, so the recorder must stay in place and outlive the panels using its actions.
struct RecordingOpener
{
    QList<QUrl> opened;
    FileActions actions{[this](const QUrl &url) {
                            opened.append(url);
                            return true;
                        },
                        QDBusConnection(QStringLiteral("no-bus"))};
};

TEST(PreviewPanel, showsEachKindOfFile)
{
    TestFolder folder;
    RecordingOpener desktop;
    const struct {
        QString path;
        PreviewPanel::Kind kind;
    } cases[] = {
        {picture(folder.filePath("shot.png"), QSize(1200, 800)), PreviewPanel::Kind::picture},
        {pdf(folder.filePath("bill.pdf")), PreviewPanel::Kind::pdf},
        {folder.write("notes.md", "# Notes\nbuy milk\n"), PreviewPanel::Kind::text},
        {folder.write("photomixer.deb", "!<arch>\n"), PreviewPanel::Kind::other},
    };
    for (const auto &entry : cases) {
        PreviewPanel panel(entry.path, desktop.actions);
        panel.show();
        EXPECT_TRUE(waitUntil([&] { return panel.isLoaded(); })) << entry.path.toStdString();
        EXPECT_EQ(panel.kind(), entry.kind) << entry.path.toStdString();
    }
    // Showing a file must not open it, whatever its kind.
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST(PreviewPanel, showsOnlyTheStartOfALongTextFile)
{
    TestFolder folder;
    RecordingOpener desktop;
    // One-byte characters make the byte count equal the character count, so exactly the 5000 past
    // the limit must be missing.
    const QString path = folder.write("log.txt", QByteArray(PreviewPanel::textLimit + 5000, 'x'));
    PreviewPanel panel(path, desktop.actions);

    const QPlainTextEdit *text = panel.findChild<QPlainTextEdit *>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText().size(), PreviewPanel::textLimit);
}

TEST(PreviewPanel, revealsAnInstallerFromItsOpenButtonAndRunsNothing)
{
    TestFolder folder;
    RecordingOpener desktop;
    // The length is given because the data has a zero byte in the middle, where a plain C string
    // would end: 8 + 13 + 1 + 1 bytes and the literal's terminator make 24.
    const QString installer = folder.write("PhotoMixer-Setup-2.4.deb", QByteArray("!<arch>\ndebian-binary\0\x7f", 24));
    QFile::setPermissions(installer, QFile::permissions(installer) | QFileDevice::ExeOwner);
    PreviewPanel panel(installer, desktop.actions);
    ASSERT_EQ(panel.kind(), PreviewPanel::Kind::other);

    QPushButton *open = panel.findChild<QPushButton *>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Open"));
    open->click();

    // The URL is the folder that holds the installer, not the installer itself, even though its
    // executable bit is set.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    EXPECT_FALSE(QFile::exists(folder.filePath("ran")));
}

TEST(PreviewPanel, fallsBackToTheIconForAPictureThatCannotBeRead)
{
    TestFolder folder;
    RecordingOpener desktop;
    PreviewPanel panel(damagedJpeg(folder.filePath("broken.jpg")), desktop.actions);
    panel.show();
    // The kind is read only after loading, because the failure to decode is what turns it into
    // other.
    EXPECT_TRUE(waitUntil([&] { return panel.isLoaded(); }));
    EXPECT_EQ(panel.kind(), PreviewPanel::Kind::other);
}

TEST(PreviewPanel, tellsItsCallerWhenEscapeClosesIt)
{
    TestFolder folder;
    RecordingOpener desktop;
    PreviewPanel panel(folder.write("notes.txt", "words"), desktop.actions);
    QSignalSpy closed(&panel, &PreviewPanel::closed);
    panel.show();

    QTest::keyClick(&panel, Qt::Key_Escape);

    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(panel.isVisible());
}

}
