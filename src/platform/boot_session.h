#pragma once

#include <QString>

// Which run of the system this is, since the machine last started: what a record kept on disk is
// known by, when what it records goes with a restart (the packet filter's rules do).
namespace BootSession {

// The same text in every process until the machine starts again, another one after; empty where
// the system does not tell.
QString current();

} // namespace BootSession
