// A Secret Service that owns its bus name and never answers: every method call sent to it is
// dropped unanswered, so a client waits for its own D-Bus time-out. Writes a line to the file
// given as its argument once it owns the name, then runs until it is killed.
#include <gio/gio.h>

#include <cstdio>

namespace {

GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_path(message), "/org/freedesktop/DBus") != 0) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

void on_name(GDBusConnection*, const char*, gpointer ready_file) {
  if (FILE* ready = std::fopen(static_cast<const char*>(ready_file), "w")) {
    std::fputs("ready\n", ready);
    std::fclose(ready);
  }
}

void on_lost(GDBusConnection*, const char*, gpointer) {
  std::fputs("silent_secret_service: lost or never got org.freedesktop.secrets\n", stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <ready-file>\n", argv[0]);
    return 64;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "silent_secret_service: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_add_filter(bus, drop_calls, nullptr, nullptr);
  g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_name, on_lost, argv[1], nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
