// SPDX-License-Identifier: MIT
// The process's resident memory, for the sections that show that a call's
// memory does not grow with its input or output. Linux only; -1 where a figure
// cannot be read.
#pragma once

namespace qarn::bench {

// Resident memory now, in KiB.
long ResidentKibibytes();

// The highest resident memory since the start, or since the last
// ResetPeakResident, in KiB.
long PeakResidentKibibytes();

// Sets the peak back to the resident memory now (Linux 4.0 on), so that a
// section's peak is its own; false where it cannot, and the peak then
// includes what came before.
bool ResetPeakResident();

}  // namespace qarn::bench
