// libmpv, loaded when the first medium opens rather than with the program.
//
// Loading libmpv and the libraries it needs takes tens of milliseconds, more
// than the rest of the start-up; the splash should not wait for it. The
// client API functions the player uses are defined here and forward to the
// library, which is opened, with every one of them resolved, on the first
// call. Unless all are there, mpv_create() returns null, so no caller gets a
// handle to call the others with, and LibmpvFailure() says why.
#include "media/mpv/libmpv.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <dlfcn.h>

#include <mutex>

#include "system/lazylibrary.h"
#include "system/threads.h"

// Every function forwarded besides mpv_create and mpv_error_string, which
// answer without the library: return type, name, parameters, arguments.
#define OMP_MPV_FUNCTIONS(X)                                                                       \
    X(int, mpv_initialize, (mpv_handle * ctx), (ctx))                                              \
    X(void, mpv_free, (void* data), (data))                                                        \
    X(void, mpv_free_node_contents, (mpv_node * node), (node))                                     \
    X(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),          \
      (ctx, name, data))                                                                           \
    X(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args))                        \
    X(int, mpv_command_ret, (mpv_handle * ctx, const char** args, mpv_node* result),               \
      (ctx, args, result))                                                                         \
    X(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply_userdata, const char** args),      \
      (ctx, reply_userdata, args))                                                                 \
    X(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),  \
      (ctx, name, format, data))                                                                   \
    X(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),        \
      (ctx, name, data))                                                                           \
    X(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),  \
      (ctx, name, format, data))                                                                   \
    X(int, mpv_set_property_async,                                                                 \
      (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format,             \
       void* data),                                                                                \
      (ctx, reply_userdata, name, format, data))                                                   \
    X(int, mpv_get_property_async,                                                                 \
      (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format),            \
      (ctx, reply_userdata, name, format))                                                         \
    X(int, mpv_observe_property,                                                                   \
      (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),            \
      (mpv, reply_userdata, name, format))                                                         \
    X(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout))              \
    X(void, mpv_wakeup, (mpv_handle * ctx), (ctx))                                                 \
    X(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d),             \
      (ctx, cb, d))                                                                                \
    X(int, mpv_hook_add,                                                                           \
      (mpv_handle * ctx, uint64_t reply_userdata, const char* name, int priority),                 \
      (ctx, reply_userdata, name, priority))                                                       \
    X(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id))                          \
    X(int, mpv_render_context_create,                                                              \
      (mpv_render_context * *res, mpv_handle * mpv, mpv_render_param * params),                    \
      (res, mpv, params))                                                                          \
    X(void, mpv_render_context_set_update_callback,                                                \
      (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),               \
      (ctx, callback, callback_ctx))                                                               \
    X(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx))                      \
    X(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param * params),       \
      (ctx, params))                                                                               \
    X(void, mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx))                     \
    X(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx))                            \
    X(int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param),        \
      (ctx, param))                                                                                \
    X(int64_t, mpv_get_time_us, (mpv_handle * ctx), (ctx))                                         \
    X(int, mpv_stream_cb_add_ro,                                                                   \
      (mpv_handle * ctx, const char* protocol, void* user_data, mpv_stream_cb_open_ro_fn open_fn), \
      (ctx, protocol, user_data, open_fn))

namespace {

enum Function : size_t {
    k_mpv_create,
    k_mpv_error_string,
    k_mpv_terminate_destroy,
#define OMP_MPV_INDEX(ret, name, params, args) k_##name,
    OMP_MPV_FUNCTIONS(OMP_MPV_INDEX)
#undef OMP_MPV_INDEX
};

platform::LazyLibrary& Library() {
#define OMP_MPV_NAME(ret, name, params, args) #name,
    // Never destroyed: a thread left to end by itself may still use it
    // while the program ends.
    static auto* const library =
        new platform::LazyLibrary("libmpv.so.2", "libmpv.so",
                                  {"mpv_create", "mpv_error_string", "mpv_terminate_destroy",
                                   OMP_MPV_FUNCTIONS(OMP_MPV_NAME)});
#undef OMP_MPV_NAME
    return *library;
}

}  // namespace

namespace platform {

const std::string& LibmpvFailure() {
    return Library().failure();
}

namespace {

// The load ahead, joined by the first handle's making or by its drop.
Thread gPreload;
constexpr std::chrono::milliseconds kPreloadWait{2000};

void JoinPreload() {
    if (gPreload.joinable()) {
        gPreload.joinWithin(kPreloadWait);
    }
}

}  // namespace

void PreloadLibmpv() {
    if (!gPreload.joinable()) {
        gPreload = Thread([] { (void)Library().failure(); });
    }
}

}  // namespace platform

// Handles alive, and handles being made. When the last one is destroyed
// libmpv is closed, and the libraries it brought (some two hundred) with
// it: a sound file played after a video holds what it would have held
// without. A handle left to end on a thread of its own may end while
// another is being made: counted from before mpv_create() runs, that one
// keeps the library open.
namespace {

std::mutex gHandlesLock;
int gHandles = 0;

// Libraries that libmpv brings and that are kept loaded once it has: each
// allocates at its start what its end never frees, so every load and unload
// of libmpv lost it for good (GnuTLS about 100 KiB, pixman some 10 KiB).
// Kept, they start once; their pages are handed back with libmpv's.
constexpr const char* kKeptLoaded[] = {"libgnutls.so.30", "libpixman-1.so.0"};

// Called with libmpv open: pins those it brought (RTLD_NOLOAD loads none
// that it did not).
void KeepLeakingLibraries() {
    static bool kept = false;
    if (kept) {
        return;
    }
    kept = true;
    for (const char* name : kKeptLoaded) {
        // The handle is dropped on purpose: NODELETE keeps the library.
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// One handle fewer; the last closes the library.
void HandleGone() {
    const std::lock_guard<std::mutex> hold(gHandlesLock);
    if (--gHandles == 0) {
        Library().unload();
    }
}

}  // namespace

namespace platform {

void DropLibmpvPreload() {
    JoinPreload();
    const std::lock_guard<std::mutex> hold(gHandlesLock);
    if (gHandles == 0) {
        Library().unload();
    }
}

}  // namespace platform

extern "C" mpv_handle* mpv_create(void) {
    platform::JoinPreload();
    mpv_handle* (*fn)(void) = nullptr;
    {
        const std::lock_guard<std::mutex> hold(gHandlesLock);
        fn = Library().function<mpv_handle* (*)(void)>(k_mpv_create);
        if (!fn) {
            return nullptr;
        }
        KeepLeakingLibraries();
        ++gHandles;
    }
    mpv_handle* handle = fn();
    if (!handle) {
        HandleGone();
    }
    return handle;
}

extern "C" void mpv_terminate_destroy(mpv_handle* ctx) {
    const auto fn = Library().function<void (*)(mpv_handle*)>(k_mpv_terminate_destroy);
    fn(ctx);
    HandleGone();
}

extern "C" const char* mpv_error_string(int error) {
    const auto fn = Library().function<const char* (*)(int)>(k_mpv_error_string);
    return fn ? fn(error) : "libmpv is not available";
}

// Only reached with a handle from mpv_create(), so the library is usable
// (and open: it closes only once no handle is left). A macro parameter that
// is a type or a parameter list cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define OMP_MPV_FORWARD(ret, name, params, args)                     \
    extern "C" ret name params {                                     \
        const auto fn = Library().function<ret(*) params>(k_##name); \
        return fn args;                                              \
    }
// NOLINTEND(bugprone-macro-parentheses)
OMP_MPV_FUNCTIONS(OMP_MPV_FORWARD)
