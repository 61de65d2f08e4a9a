#pragma once
// Tdispfrm: the video display window. A sizable, stay-on-top tool window
// whose only control, Panel1, fills it and is the media player's display.
#include "toolkit/form.h"
#include "toolkit/panel.h"

class Tdispfrm : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(Tdispfrm)

public:
    explicit Tdispfrm(QWidget* parent = nullptr);

    platform::TPanel* Panel1;

    void FormResize(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
