#pragma once
// TComboBox97: the flat-look, choose-only drop-down list.
#include <QComboBox>

class TComboBox97 : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY(TComboBox97)

public:
    explicit TComboBox97(QWidget* parent, const QString& name = {});
};
