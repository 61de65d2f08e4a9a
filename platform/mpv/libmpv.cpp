// libmpv, loaded when the first medium opens rather than with the program.
//
// Loading libmpv and the libraries it needs takes tens of milliseconds, more
// than the rest of the start-up; the splash should not wait for it. The
// client API functions the player uses are defined here and forward to the
// library, which is opened on the first call. Without libmpv, mpv_create()
// returns null and the devices report that they cannot open.
#include <mpv/client.h>
#include <mpv/render.h>

#include "platform/lazylibrary.h"

namespace {

template <class F>
F Resolve(const char* name) {
    static platform::LazyLibrary library("libmpv.so.2", "libmpv.so");
    return library.Resolve<F>(name);
}

}  // namespace

// Each function is resolved once, at its first call.
#define OMP_MPV_FORWARD(ret, name, params, args)              \
    extern "C" ret name params {                              \
        static const auto fn = Resolve<ret(*) params>(#name); \
        return fn args;                                       \
    }

extern "C" mpv_handle* mpv_create(void) {
    static const auto fn = Resolve<mpv_handle* (*)(void)>("mpv_create");
    return fn ? fn() : nullptr;
}

extern "C" const char* mpv_error_string(int error) {
    static const auto fn = Resolve<const char* (*)(int)>("mpv_error_string");
    return fn ? fn(error) : "libmpv is not available";
}

OMP_MPV_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx))
OMP_MPV_FORWARD(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
OMP_MPV_FORWARD(void, mpv_free_node_contents, (mpv_node * node), (node))
OMP_MPV_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
                (ctx, name, data))
OMP_MPV_FORWARD(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args))
OMP_MPV_FORWARD(int, mpv_command_ret, (mpv_handle * ctx, const char** args, mpv_node* result),
                (ctx, args, result))
OMP_MPV_FORWARD(int, mpv_command_async,
                (mpv_handle * ctx, uint64_t reply_userdata, const char** args),
                (ctx, reply_userdata, args))
OMP_MPV_FORWARD(int, mpv_set_property,
                (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                (ctx, name, format, data))
OMP_MPV_FORWARD(int, mpv_set_property_string,
                (mpv_handle * ctx, const char* name, const char* data), (ctx, name, data))
OMP_MPV_FORWARD(int, mpv_get_property,
                (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                (ctx, name, format, data))
OMP_MPV_FORWARD(int, mpv_observe_property,
                (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),
                (mpv, reply_userdata, name, format))
OMP_MPV_FORWARD(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout))
OMP_MPV_FORWARD(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d),
                (ctx, cb, d))
OMP_MPV_FORWARD(int, mpv_render_context_create,
                (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params),
                (res, mpv, params))
OMP_MPV_FORWARD(void, mpv_render_context_set_update_callback,
                (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
                (ctx, callback, callback_ctx))
OMP_MPV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx))
OMP_MPV_FORWARD(int, mpv_render_context_render,
                (mpv_render_context * ctx, mpv_render_param* params), (ctx, params))
OMP_MPV_FORWARD(void, mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx))
OMP_MPV_FORWARD(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx))
