#pragma once

// The documents window's shots: a window model over the demo library at the shot moment
// (or over no library at all), held by the frame that shows it.

#include "ShotRegistry.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// System timers on a stopped clock; pauses after the first few can be held back, to catch a
// File All in the middle of its run.
class ShotTimers : public SystemWindowTimers
{
public:
    explicit ShotTimers(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    Ticket after(int milliseconds, QObject *context, std::function<void()> action) override
    {
        if (milliseconds == 0 && m_pausesLeft >= 0 && m_pausesLeft-- == 0)
            return 0;
        return SystemWindowTimers::after(milliseconds, context, std::move(action));
    }
    // Holds every pause after the next count.
    void holdPausesAfter(int count) { m_pausesLeft = count; }

private:
    QDateTime m_now;
    int m_pausesLeft = -1;
};

// Owns the model; its widgets go before it does.
class ShotFrame : public QWidget
{
public:
    // The demo library, no library, the demo library whose documents under review have
    // likely kinds, or the demo library with nothing left to file.
    enum class Library { demo, empty, guessed, allFiled };

    explicit ShotFrame(const ShotContext &context, Library library = Library::demo);
    ~ShotFrame() override;

    DocumentsModel &model() { return *m_model; }
    ShotTimers &timers() { return m_timers; }
    // Loads now; the shot's ready test waits for model().loaded().
    void load() { m_model->reload(false); }
    void setContent(QWidget *content) { m_layout->addWidget(content); }

private:
    ShotTimers m_timers;
    std::unique_ptr<DocumentsModel> m_model;
    QVBoxLayout *m_layout;
};

// The app's services over the demo library, shots acting on nothing.
DocumentsServices shotServices(const ShotContext &context, ShotFrame::Library library = ShotFrame::Library::demo);
