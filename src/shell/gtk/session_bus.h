// Asking the desktop something on the session bus while the game waits, before its window
// exists.
#pragma once

#include <gio/gio.h>

#include <string>

namespace mole {

// The session bus's address, empty where there is none. The session environment is settled
// at start-up, so this never launches a bus: without one the address names none
// ("disabled:").
std::string sessionBusAddress();

// Starts one exchange on a main context of its own, so that no window event is handled
// while the game waits: `context` becomes the thread's default, `deadline` calls
// `onDeadline` after `timeoutMs`, and a connection to `address` is asked for, handed to
// `onConnected`. The caller iterates `context` until it has its answer, then ends the rest.
void beginBusExchange(GMainContext*& context, GCancellable*& cancellable, GSource*& deadline,
                      const std::string& address, guint timeoutMs, GSourceFunc onDeadline,
                      GAsyncReadyCallback onConnected, gpointer data);

}  // namespace mole
