#pragma once

// How every part of the pfctl stand-in gives up: a Failure thrown ends the command, its message on
// standard error and exit code 1; what does not end it is said with printError alone.
#include <QString>

#include <cstdio>

namespace Pf {

struct Failure {
    QString message;
};

inline void printError(const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

} // namespace Pf
