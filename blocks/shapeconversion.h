#pragma once
// Turning a static line, rectangle or polygon of a screen into one of the
// shape forms that take it as their figure (Free Shaped Bar, Color Alarms,
// Multicolor Alarms, Running Line), and the undo step that gives the
// figure back to the screen's static list where it was.

#include <functional>
#include <memory>

#include "project/undolist.h"

class CShapeCtl;
class CSkvItem;
class IItemScreen;

class CUndoShapeConversion : public CUndoAction {
public:
    // form: the shape form, now in root's dynamic list, holding the figure
    // that was the static child at index.
    CUndoShapeConversion(CObjectCtl& root, IItemScreen* screen, CShapeCtl* form, int index);
    ~CUndoShapeConversion() override;
    QString GetName() const override;
    uint32_t NameId() const override { return 1142; }
    int Undo() override;
    int Redo() override;

private:
    CObjectCtl& m_root;
    IItemScreen* m_screen;
    CShapeCtl* m_form;
    std::unique_ptr<CSkvItem> m_heldForm;  // while undone
    CSkvItem* m_figure = nullptr;
    int m_index;
};

// What a conversion needs of the bar and the frame.
struct ShapeConversionHost {
    // The bar's choices and blocks written into the new form.
    std::function<void(CSkvItem&)> applyStyle;
    uint8_t colorAlarmKind = 1;
};

// Makes the shape form of type (205, 206, 207, 211) around figure, a child
// of root's static list: the figure leaves the list, the form joins the
// dynamic list, one undo step is recorded on undo. Null (nothing changed)
// for another type or a figure that is not a static child.
CSkvItem* MakeShapeForm(uint16_t type, CObjectCtl& root, IItemScreen* screen, CSkvItem& figure,
                        CUndoList* undo, const ShapeConversionHost& host);
