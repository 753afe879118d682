#pragma once

// The welcome's second step: which folders to tidy, one row per offered folder with its
// icon, name, count and switch, over a FoldersStepModel of its own. Back returns without
// saving; Continue saves the choice and moves on. UI thread.

#include "HalvernApp/Views/Welcome/StepFrame.h"
#include "HalvernApp/Welcome/FoldersStepModel.h"

#include <QList>

class QLabel;
class SwitchButton;
class WelcomeBox;

class FoldersStep : public StepFrame
{
    Q_OBJECT

public:
    FoldersStep(SettingsStore &store, FoldersStepModel::Sources sources, std::function<void()> back,
                std::function<void()> next, QWidget *parent = nullptr);

    FoldersStepModel &model() const { return *m_model; }
    // The rows' switches and detail lines, in list order.
    QList<SwitchButton *> switches() const { return m_switches; }
    QStringList details() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Parts
    {
        QWidget *content;
        WelcomeBox *list;
    };
    static Parts buildContent();
    FoldersStep(Parts parts, SettingsStore &store, FoldersStepModel::Sources sources, std::function<void()> back,
                std::function<void()> next, QWidget *parent);
    void showChoices();

    FoldersStepModel *m_model;
    WelcomeBox *m_list;
    QList<SwitchButton *> m_switches;
    QList<QLabel *> m_details;
};
