#pragma once

// A folder picker scripted with the answers it gives in turn (none: Cancel), recording the
// prompts it was asked with.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

struct ScriptedFolderChooser
{
    std::deque<std::optional<QString>> choices;
    QStringList prompts;

    std::function<std::optional<QString>(const QString &)> chooser()
    {
        return [this](const QString &prompt) -> std::optional<QString> {
            prompts.append(prompt);
            if (choices.empty())
                return std::nullopt;
            const std::optional<QString> choice = choices.front();
            choices.pop_front();
            return choice;
        };
    }
};
