#pragma once
// Tfilelist: the file list window, a tool window for browsing to a media
// file and playing it with one click.
#include "platform/form.h"

class TKZTransImage;

class Tfilelist : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(Tfilelist)

public:
    explicit Tfilelist(QWidget* parent = nullptr);

    TKZTransImage* KZTransImage1;

    void FormCreate(QObject* sender) override;
};
