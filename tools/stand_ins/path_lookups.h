#pragma once

// The names the kernel looks up to reach a path: each folder on the way and the name looked up
// in it, the links met on the way followed as the kernel follows them. Where a path leads changes
// only when one of these names changes (a link an upgrade moves, a file replaced, a folder
// renamed), so they are what to watch to follow it.
#include <QList>
#include <QString>

namespace PathLookups {

struct Lookup {
    QString folder;
    QString name;

    friend bool operator==(const Lookup&, const Lookup&) = default;
};

// In the order looked up; the walk ends at a name that is not there (its coming is what to wait
// for), at a file that is no folder with names left to look up, and after as many links as the
// kernel follows. A relative path has none.
QList<Lookup> lookupsOf(const QString& path);

} // namespace PathLookups
