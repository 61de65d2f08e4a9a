#pragma once
// MpvVideoWidget: the OpenGL child that shows an mpv player's video inside
// the display panel, through mpv's render API. mpv hands each frame over a
// little ahead of its time (so that playing starts without waiting a frame
// for the picture); it is drawn when it is due, by a timer, and drawing
// never waits for its time on the GUI thread. Created and owned by the
// mpv device (the panel is its Qt parent); GUI thread only. It owns the render context and frees it
// before its GL context or itself goes, so the mpv player (which must outlive it) never draws into
// a dead widget. Without a usable GL context it simply shows nothing.
#include <QImage>
#include <QOpenGLWidget>
#include <QTimer>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace platform {

class MpvVideoWidget : public QOpenGLWidget {
    Q_OBJECT
    Q_DISABLE_COPY(MpvVideoWidget)

public:
    MpvVideoWidget(mpv_handle* mpv, QWidget* panel);
    ~MpvVideoWidget() override;

    // Called with true once frames can be drawn, false when they no longer can.
    std::function<void(bool)> OnRenderReady;

    bool rendering() const { return render_ != nullptr; }
    // Stops drawing and leaves the render context unfreed: freeing it waits
    // on mpv's core, and without its GL context it cannot be freed on
    // another thread. True when there was one (the player must then be left
    // too, never destroyed).
    bool abandonRender();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    Q_INVOKABLE void takeFrame();
    void freeRender();

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    QMetaObject::Connection contextGoing_;
    QTimer due_;  // the next frame's time
};

}  // namespace platform

namespace platform {

// MpvSoftwareVideo: the same child for a display whose OpenGL is a software
// rasteriser (or that has none): mpv scales and converts each frame on the
// CPU into an image of the widget's size, which is painted as it is, each
// frame when it is due (as above). Costs
// what mpv's own X11 output costs, where a software GL would draw each frame
// through a rasteriser's threads. Same ownership and lifetime as above.
class MpvSoftwareVideo : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(MpvSoftwareVideo)

public:
    MpvSoftwareVideo(mpv_handle* mpv, QWidget* panel);
    ~MpvSoftwareVideo() override;

    std::function<void(bool)> OnRenderReady;

    // Creates the render context; call once OnRenderReady is set.
    void start();
    bool rendering() const { return render_ != nullptr; }
    // Stops drawing and hands the render context over, to be freed (from any
    // thread, as its API allows) before the player is destroyed; null when
    // there is none.
    mpv_render_context* releaseRender();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Q_INVOKABLE void takeFrame();
    // Renders the frame and repaints with it.
    void showFrame();
    void render();
    // The widget's size in device pixels, which frames are rendered at.
    QSize pixelSize() const;

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    // Rows aligned for mpv's converters, which are slower otherwise.
    std::unique_ptr<uchar, void (*)(void*)> pixels_{nullptr, &std::free};
    QImage image_;
    QTimer due_;  // the next frame's time
};

}  // namespace platform
