#pragma once

#include "gui/app/mainwindow.h"
#include "gui/widgets/prompter.h"

#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the program's message boxes and questions in tests, and remembers what was shown.
class FakePrompter final : public Prompter {
public:
    FakePrompter() { setPrompter(this); }
    ~FakePrompter() override { setPrompter(nullptr); }

    void showMessage(QWidget*, const QString& text, const QString& title, Icon icon) override {
        messages << text;
        lastTitle = title;
        lastIcon = icon;
        if (onMessage)
            onMessage(text);
    }
    bool askYesNo(QWidget*, const QString& text) override {
        questions << text;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int askChoice(QWidget*, const QString& text, const QStringList& offered) override {
        questions << text;
        choiceOffers.push_back(offered);
        if (choices.empty())
            return -1;
        const int answer = choices.front();
        choices.pop_front();
        return answer;
    }
    std::optional<QString> askPassword(QWidget*, const QString& text) override {
        questions << text;
        if (passwords.empty())
            return std::nullopt;
        const QString answer = passwords.front();
        passwords.pop_front();
        return answer;
    }
    // Takes the next of `texts`; none left accepts what was proposed.
    std::optional<QString> askText(QWidget*, const QString& text, const QString& proposed) override {
        questions << text;
        if (texts.empty())
            return proposed;
        const std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    QString askOpenFile(QWidget*, const FileRequest&) override { return openAnswer; }
    // Takes the next of `saveAnswers` (a prompt after the last is cancelled) and completes it with
    // the default suffix, as the file dialog does.
    QString askSaveFile(QWidget*, const FileRequest& request, QString* chosenFilter) override {
        saveFilters << request.filter;
        saveRequests.push_back(request);
        if (chosenFilter)
            *chosenFilter = saveFilterAnswer;
        if (saveAnswers.empty())
            return {};
        QString answer = saveAnswers.front();
        saveAnswers.pop_front();
        if (!answer.isEmpty() && !request.defaultSuffix.isEmpty() && QFileInfo(answer).suffix().isEmpty())
            answer += QLatin1Char('.') + request.defaultSuffix;
        return answer;
    }

    QStringList messages;
    QStringList saveFilters;
    std::vector<FileRequest> saveRequests;
    std::deque<QString> saveAnswers; // the files "chosen" in save prompts, in turn
    QString saveFilterAnswer;
    QString openAnswer;
    QStringList questions;
    std::deque<bool> answers;
    std::deque<int> choices; // the answers to askChoice, as indexes; none left closes the box
    std::vector<QStringList> choiceOffers;
    std::deque<QString> passwords;            // the answers to askPassword; none left cancels
    std::deque<std::optional<QString>> texts; // the answers to askText
    QString lastTitle;
    Icon lastIcon = Icon::Information;
    std::function<void(const QString&)> onMessage; // sees each message as it is shown
};

template <typename T> T* child(const QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no child named ") + name);
    return found;
}

// Clears the profile so each test starts from the defaults.
void resetSettings();

// The login as bob with the password "pw", as the login dialog gives it.
bool loginAsBob(Ledger& ledger, QWidget* parent);

// The main window on bob's ledger in `dataDir`, logged in and initialised (and so shown).
std::unique_ptr<MainWindow> openBobsWindow(const std::string& programDir, const std::string& dataDir);
