// Temporary files in flight, removed if the process is interrupted, and those
// of processes that were killed outright, removed by the next writer.
//
// An atomic write creates a hidden file beside its destination and renames it
// into place. A SIGINT or SIGTERM (or SIGHUP when a terminal or ssh session
// goes away, SIGPIPE when the reader of the output does, SIGQUIT, SIGUSR1 as
// job engines send before a kill, SIGXFSZ past the file-size limit) between
// the two would leave that file behind; the handler installed by
// InstallInterruptCleanup unlinks every temporary still registered, then lets
// the signal end the process as it would have.
//
// A SIGKILL (kill -9, the out-of-memory killer, a scheduler's last word)
// leaves no chance to clean up. The temporary's name therefore says who wrote
// it, ".NAME.kestrova-HOST-PIDNS-PID-XXXXXXXXXXXX" (the host, the process-ID
// namespace and the process), and RemoveAbandonedTempFiles removes those of
// processes of this host and namespace that are gone.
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
// The prefix of a temporary for `base` in `folder` (empty, or ending in a
// slash): ".BASE.kestrova-HOST-PIDNS-PID-", within the file-name limit however
// long BASE and the host name are.
std::string TempFilePrefix(const std::string& folder, const std::string& base);
// Removes the temporaries in `folder` whose writer is gone: named as above by
// a process of this host and process-ID namespace that no longer runs (or
// whose number now belongs to a process started after the file was last
// written). Another host's files, and a live writer's, are left alone.
// Answers how many were removed.
int RemoveAbandonedTempFiles(const std::string& folder);
// Ends a registration (after the rename or the unlink); -1 is ignored.
void ForgetTempFile(int slot);
// Installs the handler for the signals above. Signals the process
// ignores stay ignored (a batch started under nohup keeps running).
void InstallInterruptCleanup();
// Temporary files registered right now (for tests).
int TrackedTempFileCount();
