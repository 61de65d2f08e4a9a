#pragma once
// TOptionsdlg: the options dialog. Non-modal, created last at start-up; its
// creation reads the settings and carries out what they ask for.
#include "platform/form.h"

class TOptionsdlg : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(TOptionsdlg)

public:
    explicit TOptionsdlg(QWidget* parent = nullptr);

    void FormCreate(QObject* sender) override;
};
