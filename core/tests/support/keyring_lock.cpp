/*
 * Locks and unlocks the session keyring's default collection over the D-Bus secret service. Each
 * public function opens the session bus, reads the object path behind the "default" alias, then
 * makes its own calls: Lock to lock, or OpenSession with the "plain" algorithm followed by the
 * keyring daemon's UnlockWithMasterPassword to unlock. A failure travels as text in one string;
 * once it is set, the later steps are skipped. Once the bus was obtained, its reference is dropped
 * on every path.
 */
#include "support/keyring_lock.hpp"

#include <gio/gio.h>

#include <string_view>

namespace tess::test {

namespace {

constexpr const char* kBus = "org.freedesktop.secrets";
constexpr const char* kService = "/org/freedesktop/secrets";
constexpr std::string_view kPassword = "tess-test-keyring";  // the one keyring-session.sh unlocks with

// Calls a method of the keyring daemon; empty when it answered, else its error.
std::string call(GDBusConnection* bus, const char* interface, const char* method, GVariant* args,
                 GVariant** reply = nullptr) {
  GError* error = nullptr;
  // Blocks for up to 30000 ms; the reply's type is not checked, so a caller that reads it must use
  // the format the method answers with.
  GVariant* answer = g_dbus_connection_call_sync(bus, kBus, kService, interface, method, args, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  // The message is copied into the string before the GError is freed, so the returned text
  // outlives the error.
  if (answer == nullptr) {
    std::string text = error != nullptr ? error->message : "no answer";
    if (error != nullptr) g_error_free(error);
    return text;
  }
  // A returned reply belongs to the caller, who must unref it; without a reply slot the answer is
  // released here.
  if (reply != nullptr) {
    *reply = answer;
  } else {
    g_variant_unref(answer);
  }
  return {};
}

GDBusConnection* session_bus(std::string& failure) {
  GError* error = nullptr;
  // The connection comes back with a reference that the caller releases with g_object_unref.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    failure = error != nullptr ? error->message : "no session bus";
    if (error != nullptr) g_error_free(error);
  }
  return bus;
}

// The object path of the default collection.
std::string default_collection(GDBusConnection* bus, std::string& failure) {
  GVariant* reply = nullptr;
  failure = call(bus, "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), &reply);
  if (!failure.empty()) return {};
  const char* path = nullptr;
  // "&o" borrows the path from the reply, so it is copied into a std::string before the reply is
  // released.
  g_variant_get(reply, "(&o)", &path);
  std::string collection = path;
  g_variant_unref(reply);
  // ReadAlias answers "/" when no collection has the alias; that is reported as a failure.
  if (collection == "/") failure = "the keyring has no default collection";
  return collection;
}

}  // namespace

std::string lock_default_keyring() {
  std::string failure;
  GDBusConnection* bus = session_bus(failure);
  if (bus == nullptr) return failure;
  const std::string collection = default_collection(bus, failure);
  if (failure.empty()) {
    // Lock takes an array of object paths; here it holds only the default collection.
    const char* objects[] = {collection.c_str()};
    failure = call(bus, "org.freedesktop.Secret.Service", "Lock",
                   g_variant_new("(@ao)", g_variant_new_objv(objects, 1)));
  }
  g_object_unref(bus);
  return failure;
}

std::string unlock_default_keyring() {
  std::string failure;
  GDBusConnection* bus = session_bus(failure);
  if (bus == nullptr) return failure;
  const std::string collection = default_collection(bus, failure);
  // The password travels in a "plain" session of this connection.
  GVariant* opened = nullptr;
  if (failure.empty()) {
    failure = call(bus, "org.freedesktop.Secret.Service", "OpenSession",
                   g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened);
  }
  if (failure.empty()) {
    const char* session = nullptr;
    // The reply is (output, session path); the plain session's output is skipped with nullptr, and
    // the borrowed session path stays valid because opened is released only after the unlock call.
    g_variant_get(opened, "(v&o)", nullptr, &session);
    // The secret's value is the password's bytes without a trailing NUL; a plain session sends it
    // with empty parameters.
    GVariant* password = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword.data(), kPassword.size(), 1);
    GVariant* no_parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
    // The secret struct is (session, parameters, value, content type), matching "(o@ay@ays)";
    // g_variant_new takes over the floating byte arrays.
    failure = call(bus, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                   g_variant_new("(o(o@ay@ays))", collection.c_str(), session, no_parameters, password, "text/plain"));
    g_variant_unref(opened);
  }
  g_object_unref(bus);
  return failure;
}

}  // namespace tess::test
