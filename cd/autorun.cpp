// GIO first: its headers use the word Qt reserves for signals.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <string.h>

#include "autorun.h"
#include "cd/libgio.h"
#include "system/sessionbus.h"

namespace {
constexpr const char* kSchema = "org.gnome.desktop.media-handling";
constexpr const char* kKey = "autorun-never";
// The desktop's own backend, dconf, reaches its settings through the
// session bus; without a bus it would start one that outlives the player.
bool BackendNeedsMissingBus() {
    if (platform::SessionBusExists()) {
        return false;
    }
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool dconf = strcmp(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend") == 0;
    g_object_unref(backend);
    return dconf;
}

}  // namespace

void LoadAutorunSwitchAhead() {
    platform::GioLoadAhead();
}

AutorunSwitch::AutorunSwitch() {
    // When nothing will be written, the code the read ran is handed back
    // now; otherwise after the write.
    struct PageOutAtEnd {
        explicit PageOutAtEnd(AutorunSwitch& owner) : owner_(owner) {}
        PageOutAtEnd(const PageOutAtEnd&) = delete;
        PageOutAtEnd& operator=(const PageOutAtEnd&) = delete;
        ~PageOutAtEnd() {
            if (!owner_.settings_) {
                platform::GioPageOut();
            }
        }
        AutorunSwitch& owner_;
    } pageOut(*this);
    if (BackendNeedsMissingBus()) {
        return;
    }
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) {
        return;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema) {
        return;
    }
    if (g_settings_schema_has_key(schema, kKey)) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
        const bool boolean =
            g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
        if (boolean) {
            settings_ = g_settings_new_full(schema, nullptr, nullptr);
            recordedNever_ = g_settings_get_boolean(settings_, kKey) != FALSE;
        }
    }
    g_settings_schema_unref(schema);
}

AutorunSwitch::~AutorunSwitch() {
    if (settings_) {
        g_settings_sync();
        g_object_unref(settings_);
    }
}

void AutorunSwitch::write(bool never) {
    if (!settings_ || !recordedNever_) {
        return;
    }
    g_settings_set_boolean(settings_, kKey, never ? TRUE : FALSE);
    g_settings_sync();
    platform::GioPageOut();
}

void AutorunSwitch::setAutoRun(bool on) {
    write(!on);
}

void AutorunSwitch::restore() {
    if (recordedNever_) {
        write(*recordedNever_);
    }
}
