#pragma once
#include <QString>
#include <stdexcept>

// The one error type of the data-access layer: an engine's or the layer's own message.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The connection went while a statement ran, so what the statement did is not known; the
// database connects again for the next one.
class EConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The statement was stopped because someone asked for it (QueryCancellation), not because it
// failed; whatever it was about to produce is not there.
class EQueryCancelled : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The server refused the statement because the login lacks a right for it (or the database
// takes no changes at all, as a readable secondary replica); the same statement by a login
// with that right would have run.
class ERightRefused : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};
