// How the batch tool's memory is kept between files.
#pragma once

namespace pixveil::batch {

// Has the C library keep the memory of freed buffers in the process for the next ones instead
// of handing it back to the system. Each file needs the same large buffers as the one before
// (the decoded picture, the JPEG coefficients, the encoder's output); served fresh from the
// system, their pages are found and zeroed by the kernel again for every file, which took a
// third of the processor time of a batch of JPEGs. The threads' own heaps keep what they
// freed, so each worker reuses its own buffers. Called once, before any thread starts.
void keep_freed_memory_for_reuse();

}  // namespace pixveil::batch
