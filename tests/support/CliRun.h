#pragma once

// Runs of quenby-cli, or of a program that wraps it, as the tests make them: in the C locale, in
// which text outside ASCII must still arrive whole, as CI and services run it.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

struct CliRun
{
    int exitCode = -1; // -1 when it did not start, crashed, or was killed at its time limit
    QString out;
    QString err;
};

// How a run is started; an empty field leaves that part of the test's own environment as it is.
struct CliOptions
{
    QString locale = QStringLiteral("C"); // LC_ALL, with LANG removed
    QString temporaryFolder = {};         // TMPDIR (else the test's own, see TestFolder)
    QString searchPath = {};              // PATH
    QString workingFolder = {};
    // The run is killed after it; what it wrote until then is kept.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(2);
};

// The test's environment with options' locale, TMPDIR and PATH.
QProcessEnvironment cliEnvironment(const CliOptions& options = {});

// program with arguments; its output decoded as UTF-8.
CliRun runProgram(const QString& program, const QStringList& arguments, const CliOptions& options = {});

// The build's quenby-cli (QUENBY_CLI) with arguments.
CliRun runCli(const QStringList& arguments, const CliOptions& options = {});
