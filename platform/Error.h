#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the handler it passes through; the window shows its text in one error box
// (as a toolkit's standard error report does) and the program goes on.
class PlodexError : public std::runtime_error {
public:
    explicit PlodexError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
