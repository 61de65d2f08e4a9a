// GIO, loaded on first use (see libgio.h). Every function below is
// resolved when the library is opened; unless all are there, every call
// answers as a failure.
#define G_SETTINGS_ENABLE_BACKEND
#include "cd/libgio.h"

#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "system/lazylibrary.h"
#include "system/threads.h"

// Every function forwarded: return type, name, parameters, arguments, and
// what it answers when the library cannot be used.
#define OMP_GIO_FUNCTIONS(X, V)                                                                    \
    V(g_object_unref, (gpointer object), (object))                                                 \
    X(const gchar*, g_type_name, (GType type), (type), "")                                         \
    X(GSettingsBackend*, g_settings_backend_get_default, (void), (), nullptr)                      \
    X(GSettingsSchemaSource*, g_settings_schema_source_get_default, (void), (), nullptr)           \
    X(GSettingsSchema*, g_settings_schema_source_lookup,                                           \
      (GSettingsSchemaSource * source, const gchar* schema_id, gboolean recursive),                \
      (source, schema_id, recursive), nullptr)                                                     \
    X(gboolean, g_settings_schema_has_key, (GSettingsSchema * schema, const gchar* name),          \
      (schema, name), FALSE)                                                                       \
    X(GSettingsSchemaKey*, g_settings_schema_get_key,                                              \
      (GSettingsSchema * schema, const gchar* name), (schema, name), nullptr)                      \
    X(const GVariantType*, g_settings_schema_key_get_value_type, (GSettingsSchemaKey * key),       \
      (key), nullptr)                                                                              \
    V(g_settings_schema_key_unref, (GSettingsSchemaKey * key), (key))                              \
    V(g_settings_schema_unref, (GSettingsSchema * schema), (schema))                               \
    X(GSettings*, g_settings_new_full,                                                             \
      (GSettingsSchema * schema, GSettingsBackend * backend, const gchar* path),                   \
      (schema, backend, path), nullptr)                                                            \
    X(gboolean, g_settings_get_boolean, (GSettings * settings, const gchar* key), (settings, key), \
      FALSE)                                                                                       \
    X(gboolean, g_settings_set_boolean, (GSettings * settings, const gchar* key, gboolean value),  \
      (settings, key, value), FALSE)                                                               \
    V(g_settings_sync, (void), ())

namespace {

#define OMP_GIO_INDEX(ret, name, params, args, ...) k_##name,
#define OMP_GIO_INDEX_VOID(name, params, args) k_##name,
enum Function : size_t { OMP_GIO_FUNCTIONS(OMP_GIO_INDEX, OMP_GIO_INDEX_VOID) };

platform::LazyLibrary& Library() {
#define OMP_GIO_NAME(ret, name, params, args, ...) #name,
#define OMP_GIO_NAME_VOID(name, params, args) #name,
    // Never destroyed: a thread left to end by itself may still use it
    // while the program ends.
    static auto* const library = new platform::LazyLibrary(
        "libgio-2.0.so.0", "libgio-2.0.so", {OMP_GIO_FUNCTIONS(OMP_GIO_NAME, OMP_GIO_NAME_VOID)});
    return *library;
}

}  // namespace

namespace platform {

void GioPageOut() {
    // Away from the windows: finding the pages reads the whole of smaps.
    StartLeftThread([] { Library().pageOut(); });
}

void GioLoadAhead() {
    StartLeftThread([] { Library().available(); });
}

}  // namespace platform

// A macro parameter that is a type or a parameter list cannot be
// parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OMP_GIO_FORWARD(ret, name, params, args, failed)                    \
    extern "C" ret name params {                                            \
        static const auto fn = Library().function<ret(*) params>(k_##name); \
        if (!fn) {                                                          \
            return failed;                                                  \
        }                                                                   \
        return fn args;                                                     \
    }
#define OMP_GIO_FORWARD_VOID(name, params, args)                             \
    extern "C" void name params {                                            \
        static const auto fn = Library().function<void(*) params>(k_##name); \
        if (fn) {                                                            \
            fn args;                                                         \
        }                                                                    \
    }
// NOLINTEND(bugprone-macro-parentheses)
OMP_GIO_FUNCTIONS(OMP_GIO_FORWARD, OMP_GIO_FORWARD_VOID)
