/*
 * Runs a modal Qt file dialog from settings in VCL form: a pipe-separated filter string and a
 * filter index counted from 1. Execute() converts the filter with QtNameFilters(), shows the
 * dialog and stores the choice in FileName, which keeps its old value when the user cancels.
 */
#include "opendialog.h"

#include <QApplication>
#include <QFileDialog>

namespace platform {

TOpenDialog::TOpenDialog(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
}

// Spells out both cases of each letter: "*.mp3" becomes "*.[mM][pP]3". Digits, signs and letters
// without a case pair pass unchanged.
QString TOpenDialog::CaseInsensitiveGlob(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper()) {
            out += u'[';
            out += c.toLower();
            out += c.toUpper();
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

QStringList TOpenDialog::QtNameFilters(const QString& vclFilter) {
    QStringList filters;
    const QStringList parts = vclFilter.split(u'|');
    // Names and pattern lists alternate, so "Music|*.mp3;*.ogg" is one filter with two globs. A
    // last name without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList globs;
        const QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (const QString& p : patterns) {
            globs << CaseInsensitiveGlob(p.trimmed());
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], globs.join(u' '));
    }
    return filters;
}

bool TOpenDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open"), InitialDir);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    // Index 1 means filters[0]; an index outside the list leaves the dialog's own selection.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace platform
