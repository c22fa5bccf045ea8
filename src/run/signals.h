// The handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT (on Windows of the console's Ctrl-C,
// Ctrl-Break and closing): each records a stop request, which the run notices at its next check
// and ends through the common ending.
#pragma once

namespace run {

// Installs the handlers (without SA_RESTART), ignores SIGXFSZ, so that a file-size limit shows
// as a failed write, and ignores SIGPIPE, so that a standard error whose reader has gone does
// not end the run. A stop signal that is ignored when the program starts stays ignored. A
// change of the window's size (SIGWINCH) is noted for the redraw (text::WindowRedraw), the calls
// it interrupts restarted.
void installStopHandlers();
// The same for showing a bulletin, except that SIGPIPE stays as it is: a standard output whose
// reader has gone ends the showing, as it ends any filter.
void installShowHandlers();
// Sets the standard streams up for the program's bytes before anything is read or written: on
// Windows standard input, output and error in binary mode (the C runtime's text mode would make
// each LF a CR LF and end a read at a byte 26); nothing on POSIX.
void prepareStandardStreams();

}  // namespace run
