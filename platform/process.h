#pragma once

// Child processes (plug-in programs) on POSIX.  A child is started from an
// argument vector, never through a shell; it inherits the standard
// descriptors and the descriptors it is handed, renumbered from
// PROCESS_FIRST_CHILD_FD, and nothing else of the editor.  Every child that
// is started is reaped by process_reap, so none is left as a zombie.

#include <glib.h>

#include <sys/types.h>
#include <sys/uio.h>

// The number the first handed descriptor has in the child; the next ones
// follow it.
inline constexpr int PROCESS_FIRST_CHILD_FD = 3;

// Ignores SIGPIPE in the editor, so that writing to a child that has gone
// fails with EPIPE instead of ending the editor.  Children start with the
// default disposition.
void process_ignore_sigpipe ();

// A pipe whose two ends are close-on-exec and numbered above the standard
// descriptors.  FALSE with errno set on failure.
gboolean process_pipe (int fds[2]);

// POSIX draws no line between text and binary descriptors.
void process_set_binary_mode (int fd);

// Makes reads and writes on fd fail with EAGAIN instead of blocking.
void process_set_nonblocking (int fd);

// Writes the parts to fd in order, in as few writes as the pipe takes,
// going on after partial writes and interrupted ones.  Where fd is full
// (EAGAIN), wait_for_room (fd, data) is asked; TRUE writes on, FALSE, or
// no function, fails.  TRUE when every byte went out.
gboolean process_write_parts (int fd, iovec *parts, int count,
                              gboolean (*wait_for_room) (int fd, void *data), void *data);

// Starts the program (a full path) with argv (NULL-terminated; argv[0] is
// the program) and the editor's environment, without waiting.  The child
// gets child_fds[i] as descriptor PROCESS_FIRST_CHILD_FD + i.  The child's
// pid, or -1 with errno set when the program cannot be run.
pid_t process_spawn (const char *program, char *const argv[], const int *child_fds,
                     int n_child_fds);

// Waits up to timeout_ms for the child to end; when it has not, kills it
// (SIGKILL) and waits for that.  The child is reaped either way.  TRUE when
// it ended by itself in time.
gboolean process_reap (pid_t pid, int timeout_ms);

// Sends SIGKILL.
void process_kill (pid_t pid);

// A short pause of the calling thread.
void process_sleep_us (int microseconds);
