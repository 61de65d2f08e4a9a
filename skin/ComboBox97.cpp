/*
 * Sets up a drop-down whose entries are picked, not typed.
 */
#include "ComboBox97.h"

TComboBox97::TComboBox97(QWidget* parent, const QString& name) : QComboBox(parent) {
    setObjectName(name);
    setEditable(false);
}
