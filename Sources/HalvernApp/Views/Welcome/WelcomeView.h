#pragma once

// The first-run welcome window's content, 600 × 560: one step at a time over a
// WelcomeModel, always starting at hello. Each move builds the next step anew (the old
// one's state goes with it) and slides it in from the right going forward, from the left
// going back, fading the old one out. UI thread; the shell owns the window around it.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernApp/Welcome/FoldersStepModel.h"
#include "HalvernApp/Welcome/ReadingModel.h"
#include "HalvernApp/Welcome/WelcomeModel.h"

#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize{600, 560};
    static constexpr int slideMilliseconds = 450;

    // What the steps work with: the app's own unless tests and shots give theirs.
    struct Setup
    {
        WelcomeModel::Services services = WelcomeModel::Services::standard();
        SettingsStore *store = &SettingsStore::shared();
        FoldersStepModel::Sources folders = FoldersStepModel::Sources::standard();
        ReadingModel::Sources reading = ReadingModel::Sources::standard();
        bool animated = true; // slides and the hello entrance
    };

    // The app's own welcome.
    explicit WelcomeView(QWidget *parent = nullptr);
    explicit WelcomeView(Setup setup, QWidget *parent = nullptr);

    WelcomeModel &model() const { return *m_model; }
    // The step on screen, and the one sliding out (null once it has gone).
    QWidget *currentStep() const { return m_current; }
    QWidget *leavingStep() const { return m_leaving; }

private:
    QWidget *makeStep(WelcomeModel::Step step);
    void showStep(WelcomeModel::Step step, bool forward);
    void finishSlide();

    Setup m_setup;
    WelcomeModel *m_model;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_leaving;
    QParallelAnimationGroup *m_slide = nullptr;
};
