/*
 * Reads the session bus address, treating a "disabled:" one as none, and starts one asynchronous
 * bus connection that races a timeout, both on a fresh main context the caller iterates.
 */
#include "shell/gtk/session_bus.h"

namespace mole {

std::string sessionBusAddress() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string found = address != nullptr ? address : "";
    g_free(address);
    return g_str_has_prefix(found.c_str(), "disabled:") ? std::string() : found;
}

void beginBusExchange(GMainContext*& context, GCancellable*& cancellable, GSource*& deadline,
                      const std::string& address, guint timeoutMs, GSourceFunc onDeadline,
                      GAsyncReadyCallback onConnected, gpointer data) {
    context = g_main_context_new();
    cancellable = g_cancellable_new();
    // Pushed before the connection is requested, so GIO delivers onConnected on this context
    // rather than the default one; it stays the thread's default until popped.
    g_main_context_push_thread_default(context);
    deadline = g_timeout_source_new(timeoutMs);
    g_source_set_callback(deadline, onDeadline, data, nullptr);
    g_source_attach(deadline, context);
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, onConnected, data);
}

}  // namespace mole
