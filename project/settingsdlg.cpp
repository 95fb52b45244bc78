#include "project/settingsdlg.h"

#include <QFileDialog>

QString CFileChooserDlg::QtFilter() const {
    return m_filter.section(u'|', 0, 0);
}

bool CFileChooserDlg::ExecWidget(QWidget* parent) {
    m_path = QFileDialog::getOpenFileName(parent, QString(), m_folder, QtFilter());
    return !m_path.isEmpty();
}
