#pragma once
// TAboutfrm: the about box. Non-modal; OK or its close box hide it.
#include "platform/form.h"
#include "platform/label.h"
#include "platform/toolbarbutton97.h"

class TAboutfrm : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(TAboutfrm)

public:
    explicit TAboutfrm(QWidget* parent = nullptr);

    platform::TToolbarButton97* ToolbarButton971;
    platform::TLabel* Image1;
    platform::TLabel* Image2;
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TLabel* Label4;
    platform::TLabel* Label3;

    void ToolbarButton971Click(QObject* sender);
};
