#pragma once
// The preview of a library's objects: a grid of 64 x 64 pictures, one per
// object in tree order, from which the user picks one. LibViewGrid is the
// grid's geometry without a widget; CLibPreviewDlg the dialog.

#include <QImage>
#include <QString>
#include <vector>

#include "platform/ui/prompts.h"

class CNode;
class CObjectCtl;

struct LibViewGrid {
    static constexpr int kCell = 64;
    static constexpr int kGap = 5;
    static constexpr int kPitch = kCell + kGap;

    int cells = 0;
    int columns = 0;
    int rows = 0;
    int firstRow = 0;

    // Columns as many as fit in the width (at least 1, at most the cells),
    // rows enough for every cell; nothing changes for an empty client.
    void Layout(int width, int height);
    // The cell under a client point; -1 over empty space.
    int HitTest(int x, int y) const;
};

// The picture of an object's root drawn into a cell, its rectangle fitted
// and centred; only the background for an empty rectangle.
QImage LibraryObjectPicture(const CObjectCtl& root, const CNode* library);

class CLibPreviewDlg : public IModalDialog {
public:
    static constexpr int kGrid = 2363;
    // roots: the library's objects in tree order (observed); first: the
    // object selected at the start, -1 for none.
    void SetObjects(std::vector<const CObjectCtl*> roots, const CNode* library, int first);
    QString DialogName() const override { return QStringLiteral("CLibPreviewDlg"); }
    bool ExecWidget(QWidget* parent) override;

    std::vector<const CObjectCtl*> roots;
    const CNode* library = nullptr;
    // The chosen object; -1 for none.
    int selected = -1;
};
