/*
 * Shows the open and save choosers through Qt's file dialog and keeps the picked path for the
 * caller.
 */
#include "project/settingsdlg.h"

#include <QFileDialog>
#include <QFileInfo>

QString CFileChooserDlg::QtFilter() const {
    return m_filter.section(u'|', 0, 0);
}

bool CFileChooserDlg::ExecWidget(QWidget* parent) {
    // A cancel returns an empty string, which also replaces a path kept from before.
    m_path = QFileDialog::getOpenFileName(parent, QString(), m_folder, QtFilter());
    return !m_path.isEmpty();
}

QString CFileSaveDlg::QtFilter() const {
    return m_filter.section(u'|', 0, 0);
}

QString CFileSaveDlg::Path() const {
    // With the extension "dbg", "base" becomes "base.dbg", while "base.v2" already has a dot and
    // stays.
    if (m_path.isEmpty() || m_extension.isEmpty() || QFileInfo(m_path).fileName().contains(u'.'))
        return m_path;
    return m_path + u'.' + m_extension;
}

bool CFileSaveDlg::ExecWidget(QWidget* parent) {
    QFileDialog dialog(parent, QString(), m_folder, QtFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(m_extension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    m_path = dialog.selectedFiles().first();
    return !m_path.isEmpty();
}
