#pragma once

// Ends the event loop when the session asks the process to go (SIGTERM at logout, SIGHUP
// when its terminal closes, SIGINT from Ctrl+C), so the app quits the way its Quit command
// does: aboutToQuit runs and the core shuts down. One instance at a time; main thread.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    // Puts the default handlers back.
    ~QuitSignals() override;

signals:
    // Emitted on the main thread for each signal that arrived; the app's own instance is
    // connected to HalvernApp::quitWhateverIsOpen.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
