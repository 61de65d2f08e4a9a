/*
 * Runs a modal file dialog from the public fields and stores the choice in FileName, after
 * translating the filter string to Qt's form.
 */
#include "opendialog.h"

#include <QApplication>
#include <QFileDialog>

namespace platform {

TOpenDialog::TOpenDialog(QObject* owner, const QString& name) : QObject(owner) {
    setObjectName(name);
}

// Parts are taken in pairs of text and patterns: "Text|*.a;*.b" gives "Text (*.a *.b)". A last
// text without patterns is dropped, and an empty filter gives an empty list.
QStringList TOpenDialog::QtNameFilters(const QString& vclFilter) {
    QStringList filters;
    const QStringList parts = vclFilter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList globs;
        const QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (const QString& p : patterns) {
            globs << p.trimmed();
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], globs.join(u' '));
    }
    return filters;
}

bool TOpenDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open"), InitialDir);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The type list shows the names alone, as the filter's texts read.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1 and the list from 0; an index out of range leaves the dialog's own
    // selection.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    // On cancel FileName keeps its earlier value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace platform
