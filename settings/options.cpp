#include "options.h"

#include "platform/fonts.h"

TOptionsdlg::TOptionsdlg(QWidget* parent) : platform::TForm(parent) {
    setObjectName(QStringLiteral("Optionsdlg"));
    setWindowTitle(QStringLiteral("Options"));
    setBorderStyle(platform::TBorderStyle::bsDialog);
    setClientSize(287, 236);
    setFont(platform::VclFont(QStringLiteral("MS Sans Serif"), 11));
    CenterOnScreen();
}

void TOptionsdlg::FormCreate(QObject*) {}
