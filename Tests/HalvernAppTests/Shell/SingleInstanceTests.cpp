/*
 * Exercises the handover between launches over a local socket: the first SingleInstance to claim a
 * path listens there, and a later one sends its arguments to it and reports handedOver. Each
 * socket lies in a test folder of its own, so the tests meet neither each other nor a running app.
 * Both sides live in one process, and waiting on a QSignalSpy runs the event loop in which the
 * first instance can read what was sent. Raw bytes and a hand-made socket file stand for senders
 * and leftovers that the class would not produce itself.
 */
#include "HalvernApp/Shell/SingleInstance.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Numbers in a message are four bytes, highest first: 5 is sent as 00 00 00 05. A message is the
// count of arguments, then for each its length in bytes and the bytes themselves.
QByteArray number(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// Sends raw bytes, as a launch of another build (or any program of the same user) might.
void sendRaw(const QString &path, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
}

// A socket file nobody listens on, as a crashed instance leaves it.
void leaveStaleSocket(const QString &path)
{
    // Made with plain system calls, because QLocalServer removes its socket file when it closes.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    // Strictly less, so that a zero byte of the cleared struct still ends the path.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(descriptor);
    // Closing a descriptor does not remove the file that bind created, and nothing answers behind
    // it any more.
    ASSERT_TRUE(QFileInfo(path).exists());
}

TEST(SingleInstance, aLaterLaunchHandsItsArgumentsToTheFirst)
{
    const TestFolder folder;
    const QString path = folder.filePath("instance");
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);
    ASSERT_TRUE(first.isListening());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    QSignalSpy bare(&first, &SingleInstance::launchedWithoutArguments);

    SingleInstance second(path);
    // The accented letter takes two bytes in UTF-8, so a length counted in characters would cut
    // the argument short.
    EXPECT_EQ(second.claim({ "tallowin://files", QString::fromUtf8("tallowin://settings/caf\xC3\xA9") }),
        SingleInstance::Role::handedOver);
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).toStringList(),
        (QStringList{ "tallowin://files", QString::fromUtf8("tallowin://settings/caf\xC3\xA9") }));

    SingleInstance third(path);
    EXPECT_EQ(third.claim({}), SingleInstance::Role::handedOver);
    ASSERT_TRUE(bare.wait(3000));
    // The bare launch raised its own signal and did not come as an empty list of arguments.
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, keepsToTheFirstEightArgumentsAndLeavesOutOverLongOnes)
{
    const TestFolder folder;
    const QString path = folder.filePath("instance");
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    QSignalSpy bare(&first, &SingleInstance::launchedWithoutArguments);

    QStringList many;
    for (int index = 0; index < 10; ++index)
        many.append(QStringLiteral("tallowin://files/%1").arg(index));
    SingleInstance second(path);
    second.claim(many);
    ASSERT_TRUE(received.wait(3000));
    // Of the links numbered 0 to 9, those from 0 to 7 arrive, in their order.
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), many.mid(0, 8));

    const QString longest = "tallowin://" + QString(SingleInstance::maximumArgumentBytes - 11, u'a');
    const QString overLong = longest + "a";
    SingleInstance third(path);
    // An over-long argument on either side shows that leaving one out neither ends the list nor
    // moves its neighbour.
    third.claim({ overLong, longest, overLong });
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), QStringList{ longest });

    SingleInstance fourth(path);
    fourth.claim({ overLong });
    ASSERT_TRUE(received.wait(3000));
    EXPECT_TRUE(received.takeFirst().at(0).toStringList().isEmpty()) << "nothing to act on, and no bare launch";
    EXPECT_TRUE(bare.isEmpty());
}

TEST(SingleInstance, dropsMessagesThatBreakTheFormat)
{
    const TestFolder folder;
    const QString path = folder.filePath("instance");
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    QSignalSpy bare(&first, &SingleInstance::launchedWithoutArguments);

    sendRaw(path, number(9) + QByteArray(9 * 5, 'x'));                          // too many arguments
    sendRaw(path, number(1) + number(5) + "files" + "trailing");                // bytes after the message
    // A length this close to the 32-bit limit wraps to a small number when 16 or more is added to
    // it in 32 bits.
    sendRaw(path, number(1) + number(0xFFFFFFF0) + QByteArray(64 * 1024, 'x')); // a length no launch sends
    // Announces 20 bytes and sends 5 before it disconnects.
    sendRaw(path, number(1) + number(20) + "short");                            // ends early
    QTest::qWait(300); // ample for a bad message to be taken, were one
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(bare.isEmpty());

    sendRaw(path, SingleInstance::encode({ "tallowin://menu" }));
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{ "tallowin://menu" }) << "the server still listens";
}

TEST(SingleInstance, itsSocketIsReachableByItsOwnerOnly)
{
    const TestFolder folder;
    const QString path = folder.filePath("instance");
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);

    const QFileInfo socket(path);
    ASSERT_TRUE(socket.exists());
    // Linux asks for write permission on the socket file before it lets a process connect, so none
    // of these bits may be set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(socket.permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(socket.ownerId(), ::getuid());
}

TEST(SingleInstance, replacesASocketLeftByACrash)
{
    const TestFolder folder;
    const QString path = folder.filePath("instance");
    leaveStaleSocket(path);

    SingleInstance first(path);
    // The file alone does not count as a running instance. The launch becomes the first even
    // though it has arguments it could have handed over.
    EXPECT_EQ(first.claim({ "tallowin://files" }), SingleInstance::Role::first);
    ASSERT_TRUE(first.isListening());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    SingleInstance second(path);
    EXPECT_EQ(second.claim({ "tallowin://menu" }), SingleInstance::Role::handedOver);
    ASSERT_TRUE(received.wait(3000));
}

TEST(SingleInstance, theDefaultSocketLiesInTheRuntimeFolder)
{
    // Only the folder is compared; the name of the socket is left open.
    EXPECT_EQ(QFileInfo(SingleInstance::defaultSocketPath()).absolutePath(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

}
