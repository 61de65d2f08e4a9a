#pragma once
// MpvVideoWidget: the OpenGL child that shows an mpv player's video inside
// the display panel, through mpv's render API. Created and owned by the mpv
// device (the panel is its Qt parent); GUI thread only. It owns the render
// context and frees it before its GL context or itself goes, so the mpv
// player (which must outlive it) never draws into a dead widget. Without a
// usable GL context it simply shows nothing.
#include <QOpenGLWidget>
#include <functional>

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
    // Frames drawn so far.
    int framesDrawn() const { return frames_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void freeRender();

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    QMetaObject::Connection contextGoing_;
    int frames_ = 0;
};

}  // namespace platform
