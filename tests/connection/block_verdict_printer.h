/*
 * gtest finds PrintTo through argument-dependent lookup in BlockProbe, so a failed comparison of
 * Verdict values prints one of these names in its message.
 */
#pragma once

#include "connection/block_probe.h"

#include <ostream>

namespace BlockProbe {
// For a failure's message.
inline void PrintTo(Verdict verdict, std::ostream* out)
{
    // Each case returns at once; a value outside the four listed prints nothing.
    switch (verdict) {
    case Verdict::ours:
        *out << "ours";
        return;
    case Verdict::oursSwitchedOff:
        *out << "ours, switched off";
        return;
    case Verdict::none:
        *out << "none";
        return;
    case Verdict::unknown:
        *out << "unknown";
        return;
    }
}
} // namespace BlockProbe
