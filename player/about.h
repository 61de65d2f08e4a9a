#pragma once
// TAboutfrm: the about box. Non-modal; OK, its close box, Escape and
// Return hide it.
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/toolbarbutton97.h"

class TAboutfrm : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(TAboutfrm)

public:
    explicit TAboutfrm(QWidget* parent = nullptr);

    platform::TToolbarButton97* ToolbarButton971;  // OK
    platform::TLabel* Image1;                      // the program's icon
    platform::TLabel* Image2;                      // a note
    platform::TLabel* Label1;                      // the program's name
    platform::TLabel* Label2;                      // its version
    platform::TLabel* Label4;                      // the readme line
    platform::TLabel* Label3;                      // what it plays with

    void ToolbarButton971Click(QObject* sender);  // OK

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
