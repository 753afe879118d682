#pragma once

// What the Files settings page shows and does: reading and filing documents, their names,
// the filing habits learned from the person's folders, the document folders, synced drives,
// reminders and the lines that connect an AI tool to brenwick. Settings go through the
// store; the engine, the pipeline, the learner, the folder picker, the listing of folders,
// the reminders check and the clipboard are seams. Main thread; relearning alone runs on
// a pool thread.

#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Services/Migration/CloudFolders.h"
#include "HalvernApp/Settings/Reveal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class DocumentsSettingsModel : public QObject
{
    Q_OBJECT

public:
    // The modal picker of one folder with its accept button's title; the path in its "~"
    // form, or none.
    using FolderChooser = std::function<std::optional<QString>(const QString &prompt)>;

    struct Seams
    {
        std::function<void()> restartWatching;
        FolderChooser chooseFolder;
        // Runs on a pool thread over a copy of the settings; saves and returns the profile.
        std::function<FilingProfile(const AppSettings &settings)> relearn;
        std::function<void(bool force)> rereadIfRulesChanged;
        std::function<bool()> remindersBlocked;
        // Whether the contents of an existing folder can be listed.
        std::function<bool(const QString &fullPath)> canList;
        std::function<void(const QString &text)> copyText;
        // How long a pressed copy button says "Copied" before it offers to copy again.
        int copiedMilliseconds = 2500;
        Revealer revealer; // none: the desktop's file manager
        QString programFolder; // where the tallowin executable lies
    };

    // The app's own: the engine, the pipeline, the learner, the reminders file, the real
    // listing and the clipboard. The folder picker is the caller's.
    static Seams systemSeams(FolderChooser chooseFolder);

    static constexpr int shownRuleLimit = 12;

    DocumentsSettingsModel(SettingsStore &store, Seams seams, QList<CloudFolders::Drive> drives,
                           std::optional<FilingProfile> profile, QObject *parent = nullptr);
    // The drives found in the home folder and the app's profile, read now.
    DocumentsSettingsModel(SettingsStore &store, Seams seams, QObject *parent = nullptr);

    AppSettings settings() const { return m_store.settings(); }

    // Names
    // "Like <name>. Words in braces: …", made with the stored pattern and date switch.
    QString patternExample() const;
    // The second line of the date switch.
    QString dateExample() const;

    // Your System
    const std::optional<FilingProfile> &profile() const { return m_profile; }
    bool learning() const { return m_learning; }
    // The first rules of the profile, at most shownRuleLimit.
    QList<LearnedRule> shownRules() const;
    // The rule's folder in the "~" form, with "/year" where it files by year.
    static QString ruleFolderText(const LearnedRule &rule);
    // The profile's style differs from the default's, so the switch is offered.
    bool offersNameStyle() const;
    QString nameStyleLine() const;
    // "Reading your folders…" while learning, else the no-habits text.
    QString noRulesText() const;
    // Learning and document folders that exist but cannot be listed, first occurrence only.
    QStringList blockedFolders() const;
    static QString blockedText(const QString &fullPath);
    void revealFolder(const QString &fullPath) const;
    // Relearns on a pool thread, then shows the new profile and asks for a forced re-read,
    // which is asked for even when the page has closed meanwhile.
    void learnAgain();

    // Folders
    QStringList documentFolders() const;
    // The line shown under a folder the watcher cannot watch ("Not watched: it is a link to
    // /media/disk/Downloads, which is missing."); none for a folder it can.
    static std::optional<QString> notWatchedText(const QString &folder);
    // Picks a folder and appends it unless that exact text is listed; restarts watching.
    void addFolder();
    // Removes every entry equal to path: one save, one restart.
    void removeFolder(const QString &path);
    QString filedIntoText() const;

    // Synced drives
    const QList<CloudFolders::Drive> &drives() const { return m_drives; }
    bool isSynced(const CloudFolders::Drive &drive) const;
    // Drops every entry of the drive's path, then appends it once when on; restarts watching.
    void setSynced(const CloudFolders::Drive &drive, bool on);
    static QString noDrivesText();

    // Reminders
    static QString daysText(qint64 days);
    bool showsRemindersWarning() const;
    static QString remindersWarningText();
    // Shows the library folder, where the reminders file lies.
    void revealRemindersFolder() const;

    // AI tools
    QString serverPath() const;
    static QString commandLine(const QString &serverPath);
    static QString configurationEntry(const QString &serverPath);
    // "code" or "json": the line copied last, or none.
    const std::optional<QString> &copied() const { return m_copied; }
    QString copyTitle(const QString &id) const;
    void copy(const QString &line, const QString &id);

signals:
    void changed();

private:
    static QCoro::Task<> relearnInBackground(QPointer<DocumentsSettingsModel> model, Seams seams, AppSettings settings);
    void show(const QString &fullPath) const;

    SettingsStore &m_store;
    Seams m_seams;
    QList<CloudFolders::Drive> m_drives;
    std::optional<FilingProfile> m_profile;
    bool m_learning = false;
    std::optional<QString> m_copied;
    QTimer m_copiedShown;
};
