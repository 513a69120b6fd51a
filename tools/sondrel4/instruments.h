// The song's instruments, synthesised from scratch; every call gives the same samples.
#pragma once

#include "tools/s3m/s3m_writer.h"

namespace zf::sondrel4 {

// Drums sound as recorded when played at C-4.
s3m::Instrument Kick();
s3m::Instrument Snare();
s3m::Instrument ClosedHat();
s3m::Instrument OpenHat();
s3m::Instrument Crash();

// Tonal instruments play in tune: their C-4 is middle C.
s3m::Instrument Bass();
s3m::Instrument Pad();
s3m::Instrument Lead();
s3m::Instrument Bell();

}  // namespace zf::sondrel4
