// Temporary files in flight, removed if the process is interrupted.
//
// An atomic write creates a hidden file beside its destination and renames it
// into place. A SIGINT or SIGTERM (or SIGHUP when a terminal or ssh session
// goes away, SIGPIPE when the reader of the output does) between the two
// would leave that file behind; the handler
// installed by InstallInterruptCleanup unlinks every temporary still
// registered, then lets the signal end the process as it would have.
//
// The registry is a fixed table of path buffers claimed with atomics, so the
// handler touches no lock and no allocation.
#pragma once

#include <string>

// Creates a new file named prefix + a random suffix (O_EXCL, mode 0600,
// close-on-exec), registered before it exists so that no moment is left in
// which it is on disk but unknown to the handler. Answers the descriptor, or
// -1 with errno set; *path receives the name and *slot the registration to
// pass to ForgetTempFile once the file is renamed or removed. When the table
// is full the file is still made, just not tracked (*slot is -1).
int CreateTrackedTempFile(const std::string& prefix, std::string* path, int* slot);
// Ends a registration (after the rename or the unlink); -1 is ignored.
void ForgetTempFile(int slot);
// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE. Signals the process
// ignores stay ignored (a batch started under nohup keeps running).
void InstallInterruptCleanup();
// Temporary files registered right now (for tests).
int TrackedTempFileCount();
