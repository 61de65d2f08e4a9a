/*
 * Draws mpv's picture into a Qt widget, by OpenGL in one class and into a memory image in the
 * other. In both, mpv's update callback only queues takeFrame, which asks mpv what is new and
 * shows it at once or arms a one-shot timer for the time it is due. The render context comes from
 * initializeGL or start, and every method that needs it checks render_ for null first.
 * OnRenderReady, if set, hears when a context is made or about to be freed, but not when it is
 * abandoned or released.
 */
#include "mpvvideo.h"

#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <cstdlib>
#include <functional>

namespace platform {
namespace {

// Finds functions only while a GL context is current, as it is when initializeGL creates the
// render context.
void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// From mpv's render thread: only tell the GUI thread.
void OnMpvUpdate(void* widget) {
    // Called by name, so takeFrame must stay known to Qt's meta-object system. Qt drops the queued
    // call if the widget is destroyed first.
    QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(widget), "takeFrame",
                              Qt::QueuedConnection);
}

// Milliseconds until the frame mpv has handed over is due; 0 for now (or
// no time given: a redraw).
int MsUntilNextFrame(mpv_handle* mpv, mpv_render_context* render) {
    mpv_render_frame_info info{};
    if (mpv_render_context_get_info(render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) < 0 ||
        !(info.flags & MPV_RENDER_FRAME_INFO_PRESENT) || info.target_time <= 0) {
        return 0;
    }
    const int64_t waitUs = info.target_time - mpv_get_time_us(mpv);
    // Rounds to the nearest millisecond: 16667 us gives 17, while 400 us gives 0 and is shown now,
    // as is a late frame with its negative wait.
    return waitUs > 0 ? int((waitUs + 500) / 1000) : 0;
}

// A frame's timer: one shot, to the millisecond.
void MakeDueTimer(QTimer& due, QObject* owner, const std::function<void()>& show) {
    due.setSingleShot(true);
    due.setTimerType(Qt::PreciseTimer);
    QObject::connect(&due, &QTimer::timeout, owner, show);
}

}  // namespace

MpvVideoWidget::MpvVideoWidget(mpv_handle* mpv, QWidget* panel) : QOpenGLWidget(panel), mpv_(mpv) {
    setObjectName(QStringLiteral("MpvVideo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MakeDueTimer(due_, this, [this] { update(); });
}

void MpvVideoWidget::takeFrame() {
    // A queued call can still arrive after the context was freed or abandoned.
    if (!render_) {
        return;
    }
    // Like every call on an OpenGL render context, with its GL context current.
    makeCurrent();
    const bool frame = mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME;
    const int due = frame ? MsUntilNextFrame(mpv_, render_) : 0;
    doneCurrent();
    if (due > 0) {
        // Starting a running timer restarts it, so a newer frame replaces the pending wait.
        due_.start(due);
    } else {
        update();
    }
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
    // Qt can call this again for a new GL context; a live render context is kept.
    if (render_ || !context || !context->isValid()) {
        return;
    }
    disconnect(contextGoing_);
    // Direct, because mpv must free its GL objects before the context is gone; a queued call would
    // come too late.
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
    // Set before the report below, so updates that the handler sets off already reach takeFrame.
    mpv_render_context_set_update_callback(render_, &OnMpvUpdate, this);
    if (OnRenderReady) {
        OnRenderReady(true);
    }
}

void MpvVideoWidget::paintGL() {
    if (!render_) {
        return;
    }
    // Widget sizes are logical and the framebuffer's are device pixels: 400x300 at ratio 1.5 is
    // 600x450.
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio),
                       0};
    // OpenGL's framebuffer has its origin at the bottom left, so mpv has to flip the picture.
    int flip = 1;
    // The timer has done the waiting; blocking here would stall the GUI thread.
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(render_, params);
}

// Lets go of the context without freeing it or calling OnRenderReady. True means there was one;
// afterwards the destructor has nothing left to free.
bool MpvVideoWidget::abandonRender() {
    if (!render_) {
        return false;
    }
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    render_ = nullptr;
    return true;
}

// The caller makes the GL context current first, since mpv deletes its GL objects here.
// OnRenderReady(false) goes out while the render context still exists.
void MpvVideoWidget::freeRender() {
    if (!render_) {
        return;
    }
    if (OnRenderReady) {
        OnRenderReady(false);
    }
    // No more calls from mpv's thread once this returns.
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
}

}  // namespace platform

namespace platform {
namespace {

void OnSoftwareUpdate(void* widget) {
    QMetaObject::invokeMethod(static_cast<MpvSoftwareVideo*>(widget), "takeFrame",
                              Qt::QueuedConnection);
}

constexpr size_t kRowAlign = 64;

}  // namespace

MpvSoftwareVideo::MpvSoftwareVideo(mpv_handle* mpv, QWidget* panel) : QWidget(panel), mpv_(mpv) {
    setObjectName(QStringLiteral("MpvVideo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The timer has to render here, not just call update(): paintEvent asks mpv for a picture only
    // when the size has changed.
    MakeDueTimer(due_, this, [this] { showFrame(); });
}

MpvSoftwareVideo::~MpvSoftwareVideo() {
    if (!render_) {
        return;
    }
    if (OnRenderReady) {
        OnRenderReady(false);
    }
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
}

// Hands the context to the caller, who must free it; null if there is none. The callback is
// removed first, so mpv no longer refers to this widget.
mpv_render_context* MpvSoftwareVideo::releaseRender() {
    mpv_render_context* render = render_;
    if (render) {
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
        render_ = nullptr;
    }
    return render;
}

// Does nothing while a context exists. After a failure render_ is null again and OnRenderReady is
// not called, so a later call can retry.
void MpvSoftwareVideo::start() {
    if (render_) {
        return;
    }
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(render_, &OnSoftwareUpdate, this);
    if (OnRenderReady) {
        OnRenderReady(true);
    }
}

void MpvSoftwareVideo::takeFrame() {
    if (!render_ || !(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) {
        return;
    }
    if (const int due = MsUntilNextFrame(mpv_, render_); due > 0) {
        due_.start(due);
    } else {
        showFrame();
    }
}

void MpvSoftwareVideo::showFrame() {
    render();
    update();
}

void MpvSoftwareVideo::render() {
    const QSize size = pixelSize();
    if (!render_ || size.isEmpty()) {
        return;
    }
    if (image_.size() != size) {
        // Rounds the row up to a multiple of 64 bytes: 101 pixels take 404 bytes, so the stride is
        // 448. This also makes the whole size a multiple of the alignment, as aligned_alloc
        // requires.
        const size_t stride = (size_t(size.width()) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
        // The image only points into pixels_, so it goes before the buffer is replaced. If the
        // allocation fails it stays null, and paintEvent paints black.
        image_ = QImage();
        pixels_.reset(static_cast<uchar*>(std::aligned_alloc(kRowAlign, stride * size.height())));
        if (!pixels_) {
            return;
        }
        image_ = QImage(pixels_.get(), size.width(), size.height(), qsizetype(stride),
                        QImage::Format_RGB32);
        // Lets drawImage cover the widget in logical units; size() still counts device pixels, as
        // the comparisons with pixelSize() need.
        image_.setDevicePixelRatio(devicePixelRatioF());
        image_.fill(Qt::black);
    }
    int wh[2] = {size.width(), size.height()};
    // QImage::Format_RGB32's bytes in memory, its top byte 0xff: mpv leaves
    // the padding byte of "bgr0" at 0, which a compositor that honours
    // alpha (weston's CPU renderer) shows as a see-through, white picture.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    char format[] = "bgra";
#else
    char format[] = "argb";
#endif
    size_t stride = size_t(image_.bytesPerLine());
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, wh},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels_.get()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(render_, params);
}

QSize MpvSoftwareVideo::pixelSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void MpvSoftwareVideo::paintEvent(QPaintEvent*) {
    // After a resize the current picture is rendered again at the new size, even if no new frame
    // comes, as when paused.
    if (image_.size() != pixelSize()) {
        render();
    }
    QPainter painter(this);
    // Sizes still differ if there is no context or no buffer. Black then fills the widget, which
    // WA_OpaquePaintEvent obliges to paint all of itself.
    if (image_.size() == pixelSize()) {
        painter.drawImage(QPointF(0, 0), image_);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
}

}  // namespace platform
