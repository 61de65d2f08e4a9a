#pragma once
// TSplashForm: the splash screen. Borderless, on top, shaped by its stored
// mask; a tiled rainbow band behind its texts. Its timer's first tick, or a
// click on any of its controls, hides it and releases it once the event has
// returned; nothing reaches it after that.
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/timer.h"

class TKZTransImage;
class TProImage;

class TSplashForm : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(TSplashForm)

public:
    explicit TSplashForm(QWidget* parent = nullptr);
    ~TSplashForm() override;

    TKZTransImage* KZTransImage1;
    TProImage* ProImage1;
    platform::TLabel* Version;
    platform::TLabel* Image1;
    platform::TLabel* Label3;
    platform::TLabel* Image2;
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TLabel* Label4;
    platform::TTimer* Timer1;

    void FormCreate(QObject* sender) override;
    void Timer1Timer(QObject* sender);

private:
    bool dismissed_ = false;
};
