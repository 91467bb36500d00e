#pragma once
#include <QString>

#include <optional>

// Where the database password comes from: the file named by --password-file, else the
// environment variable the host uses too. Never the command line, where every user of
// the machine could read it in the process list.
inline constexpr const char *PasswordVariable = "TERVALO_DB_PASSWORD";

struct PasswordResult {
    std::optional<QString> password; // nullopt: refused, see error
    QString error;                   // names the file and what is wrong, never the content
};

// The first line of the file, without its line end. Refused unless the file is a regular
// file that neither group nor others may read or write (chmod 600 or 400).
PasswordResult readPasswordFile(const QString &path);

PasswordResult passwordFromEnvironment();
