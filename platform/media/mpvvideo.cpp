/*
 * Draws an mpv player's video into a Qt OpenGL widget. Once Qt has a context current, initializeGL
 * builds the render context and reports it through OnRenderReady; from then on mpv's update
 * callback queues repaints, and paintGL draws into the widget's framebuffer. freeRender undoes
 * this, either when the GL context is about to go or from the destructor, with that context made
 * current first.
 */
#include "mpvvideo.h"

#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QOpenGLContext>
#include <QPointer>

namespace platform {
namespace {

void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// From mpv's render thread: only ask the GUI thread for a repaint.
void OnMpvUpdate(void* widget) {
    QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(widget), "update", Qt::QueuedConnection);
}

}  // namespace

MpvVideoWidget::MpvVideoWidget(mpv_handle* mpv, QWidget* panel) : QOpenGLWidget(panel), mpv_(mpv) {
    setObjectName(QStringLiteral("MpvVideo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

MpvVideoWidget::~MpvVideoWidget() {
    // QOpenGLWidget destroys its context after this: no call back into here.
    disconnect(contextGoing_);
    if (render_) {
        makeCurrent();
        freeRender();
        doneCurrent();
    }
}

void MpvVideoWidget::initializeGL() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (render_ || !context || !context->isValid()) {
        return;
    }
    disconnect(contextGoing_);
    // Qt can replace the widget's context, for instance when the widget moves to another top-level
    // window, and then calls initializeGL again. The direct connection releases the renderer while
    // the old context still exists.
    contextGoing_ = connect(
        context, &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            makeCurrent();
            freeRender();
            doneCurrent();
        },
        Qt::DirectConnection);
    mpv_opengl_init_params gl{&GetProcAddress, nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(render_, &OnMpvUpdate, this);
    if (OnRenderReady) {
        OnRenderReady(true);
    }
}

void MpvVideoWidget::paintGL() {
    if (!render_) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Sizes are in device pixels: a widget 640 wide at a ratio of 1.5 gives 960.
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio),
                       0};
    // OpenGL's framebuffer origin is at the bottom left, so without the flip the picture would
    // stand upside down.
    int flip = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(render_, params);
    ++frames_;
}

void MpvVideoWidget::freeRender() {
    if (!render_) {
        return;
    }
    // Told first, while the render context still exists, so that the owner can take mpv off this
    // output before it is freed.
    if (OnRenderReady) {
        OnRenderReady(false);
    }
    // No more calls from mpv's thread once this returns.
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
}

}  // namespace platform
