#pragma once
#include <QString>

#include <exception>

// An error that leaves an event handler unhandled cannot pass through Qt's event loop;
// the handler's boundary shows it the way the application's general error report does.
QString errorMessage(const std::exception &error);
void reportUnhandledError(const std::exception &error);
