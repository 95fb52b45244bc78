#pragma once
// The style bar: the column of property blocks of the chosen tool or of
// the selected forms, with an "Apply" button while one form is edited, and
// the store of the current drawing choices with which new forms are made.
// It is the frame's style source: the frame writes its choices and blocks
// into forms, asks it to show the blocks of a tool or a selection, and to
// settle pending changes before the tool or the selection changes.

#include <QPointer>
#include <QScrollArea>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "blocks/blocktable.h"
#include "blocks/stylechoices.h"
#include "shell/stylesource.h"

class CBarFillBlock;
class CBevelBlock;
class CBindBlock;
class CBlinkColorBlock;
class CCondBlock;
class CCondBlockEx;
class CDynFormBlocks;
class CMaskBlock;
class COrientBlock;
class CScaleRangeBlock;
class IChannelBase;
class CButtonActBlock;
class CMenuBlock;
class CDeviceCtl;
class CDynBlock;
class CPropsBlock;
class CFillBlock;
class CLineBlock;
class CMediaObjectBlocks;
class CPenBlock;
class CPopupGrid;
class CStringTable;
class CStyleBlock;
class CSvFrame;
class CSvView;
class CTextBlock;
class CTrendBlocks;
class CToolStyleBar;
class IPrompts;
class QPushButton;

// Makes the style bar as a child of the frame's host and hands it to the
// frame.
CToolStyleBar* AttachStyleBar(CSvFrame& frame, IPrompts& prompts, const CStringTable& strings);

// The floating style window's caption: "Settings - " and the type's name
// up to its first line break.
QString StyleWindowCaption(const QString& settings, const QString& typeName);

// What the bar takes from a form when it shows the form's blocks.
BlockFormFacts FormFactsOf(const CSkvItem& form);

class CToolStyleBar : public QScrollArea, public IStyleSource {
    Q_OBJECT
public:
    static constexpr uint16_t kApplyId = 1043;
    static constexpr uint32_t kIdsApply = 1090;
    static constexpr uint32_t kIdsInvalid = 1091;
    static constexpr uint32_t kIdsError = 1092;
    static constexpr uint32_t kIdsAskApply = 1139;
    static constexpr uint32_t kIdsNotice = 123;
    static constexpr uint32_t kIdsSelectClosedLine = 1073;
    static constexpr uint32_t kIdsSettings = 103;
    // Every block is laid out within this width in every shipped language:
    // the bar is this wide inside its vertical scroll bar, and the frame's
    // column never narrower, so no control needs a sideways scroll.
    static constexpr int kBlockWidth = 285;

    // frame: observed, may be null (the bar then only keeps choices);
    // attributes: the frame's drawing attributes, which hold the font,
    // justification and colours; null: the bar keeps its own.
    CToolStyleBar(CSvFrame* frame, DrawAttributes* attributes, IPrompts* prompts,
                  const CStringTable* strings, QWidget* parent = nullptr);
    ~CToolStyleBar() override;

    // The text of a string id in the bar's table (English when none is set).
    static QString String(uint32_t id);

    CStyleChoices& Choices() { return m_choices; }
    const CStyleChoices& Choices() const { return m_choices; }
    IPrompts& Prompts() const;

    // ----- choices and popups -----
    // A choice from a tool's variants or a block's style button; shows the
    // blocks again where the choice changes the form type.
    void OnStyleCommand(uint16_t id, uint16_t command) override;
    // The popup picker of a style button below the bar (or at), reporting
    // to owner (the bar when null); nothing while one is open.
    void ShowStylePopup(uint16_t buttonId, QWidget* owner, const QPoint* at);
    CPopupGrid* Popup() const { return m_popup; }
    bool GetNewFormSize(int size[2]);
    std::optional<CSize> NewFormSize() override;

    // ----- blocks -----
    // Shows the blocks of a type; form: the one form being edited (loaded
    // into the blocks and the choices unless applying).
    void ShowBlocksForType(uint16_t type, bool withApply, CSkvItem* form);
    const std::vector<CStyleBlock*>& PlacedBlocks() const { return m_placed; }
    uint16_t ShownType() const { return m_shownType; }
    bool IsConverting() const { return m_converting; }
    QPushButton* ApplyButton() const { return m_applyButton; }
    CLineBlock& LineBlock() const { return *m_line; }
    CPenBlock& PenBlock() const { return *m_pen; }
    CFillBlock& FillBlock() const { return *m_fill; }
    CTextBlock& TextBlock() const { return *m_text; }
    CTextBlock& TooltipBlock() const { return *m_tooltip; }
    CBarFillBlock& BarFillBlock() const { return *m_barFill; }
    CBindBlock& BindBlock() const { return *m_bind; }
    CBlinkColorBlock& BlinkColorBlock() const { return *m_blink; }
    CCondBlock& CondBlock() const { return *m_cond; }
    CCondBlockEx& CondBlockEx() const { return *m_condEx; }
    CScaleRangeBlock& ScaleRangeBlock() const { return *m_scale; }
    CBevelBlock& BevelBlock() const { return *m_bevel; }
    CMaskBlock& MaskBlock() const { return *m_mask; }
    COrientBlock& OrientBlock() const { return *m_orient; }
    CButtonActBlock& ActionsBlock() const { return *m_actions; }
    CMenuBlock& MenuBlock() const { return *m_menu; }
    CPropsBlock& PropsBlock() const { return *m_props; }
    CDynBlock& DynBlock() const { return *m_dyn; }
    CSvFrame* Frame() const { return m_frame; }
    CMediaObjectBlocks& MediaObjectBlocks() const { return *m_mediaObject; }
    CDynFormBlocks& DynFormBlocks() const { return *m_dynForms; }
    CTrendBlocks& TrendBlocks() const { return *m_trends; }
    // The block object of a table entry; null for blocks not built here.
    CStyleBlock* Block(BlockId id) const;

    // ----- applying, asking, converting -----
    void Apply();
    bool ValidateBlocks() override;
    void ApplyOrAskChanges(bool clearOnly) override;
    // Turns a static form of the view's screen into the shape form of the
    // shown type, with one undo step; null when it cannot be.
    CSkvItem* ConvertToShapeForm(CSvView* view, CSkvItem* form);

    // ----- IStyleSource -----
    uint32_t ShownBlocks() const override { return m_shownMask; }
    uint8_t GetPenStyle() const override { return m_choices.GetPenStyle(); }
    uint8_t GetLineWidth() const override { return m_choices.GetLineWidth(); }
    uint8_t GetFillStyle() const override { return m_choices.GetFillStyle(); }
    uint16_t GetPenColor() const override { return m_choices.GetPenColor(); }
    uint16_t GetFillColor() const override { return m_choices.GetFillColor(); }
    uint16_t GetTextJustify() const override { return m_choices.GetTextJustify(); }
    const LOGFONT& GetFontRecord() const override { return m_choices.GetFontRecord(); }
    QString BlockText() const override;
    uint16_t TextColor() const override;
    void SetPenColor(uint16_t index) override { m_choices.SetPenColor(index); }
    uint16_t BlinkBackground() const override;
    std::optional<QString> TooltipText() const override;
    bool HasBlock(StyleBlock block) const override;
    std::optional<MediaChoice> CurrentMedia(MediaKind kind) const override;
    bool MetafileToScreenSize() const override;
    bool HasTrendCurves() const override;
    const CSkvItem* DevicePrototype() const override;
    void ApplyToItem(StyleBlock block, CSkvItem& form, int argument = 0) override;
    void ApplyBinding(CSkvItem& form) override;
    void ClearModified() override;
    void HideStyleBar() override;
    bool IsVisible() const override { return isVisible(); }
    void ShowBlocksForTool(int tool) override;
    void SelectionChanged(CSvView* view) override;

signals:
    // The blocks shown changed (tests wait on it).
    void BlocksShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DestroyBlocks();
    bool PlaceBlock(CStyleBlock* block, uint16_t templateId, int totals[2]);
    void LoadFromForm(const BlockLayout& layout, CSkvItem& form);
    // The grid fills the bar and loads; the dynamics block loads from the
    // form (toolstylebarblocks.cpp).
    void PlaceGridAndDynamics(const BlockLayout& layout, CSvView& view, CSkvItem* form,
                              int totals[2]);
    // In full screen the frame's floating style window shows the bar.
    void ShowStyleWindow(uint16_t type);
    int ScreenKind() const;
    // The channel base of the selected screen's forms; null without one.
    IChannelBase* SelectedChannelBase() const;
    // The blocks of this column that keep values of their own: loaded from
    // the form, and set up for the placing.
    void LoadValueBlocks(const BlockLayout& layout, const BlockFormFacts* facts, CSkvItem* form);
    CCondBlock* ShownCondBlock() const;
    // The node's user menu is being edited: its changes can be applied
    // without an Apply button.
    bool MenuShown() const;

    CSvFrame* m_frame;
    IPrompts* m_prompts;
    const CStringTable* m_strings;
    CStyleChoices m_choices;
    QWidget* m_content = nullptr;
    CPopupGrid* m_popup = nullptr;
    QPointer<QWidget> m_popupOwner;
    StylePopupCells m_popupCells;
    uint16_t m_popupButton = 0;
    uint32_t m_shownMask = 0;
    QPushButton* m_applyButton = nullptr;
    bool m_applying = false;
    bool m_converting = false;
    bool m_asking = false;
    uint16_t m_shownType = 0;
    // The screen whose forms the blocks show, and the forms.
    const void* m_screenKey = nullptr;
    std::vector<const void*> m_shownForms;
    QPointer<CSvView> m_shownView;
    int m_newFormSize[2] = {0, 0};
    std::unique_ptr<CLineBlock> m_line;
    std::unique_ptr<CPenBlock> m_pen;
    std::unique_ptr<CFillBlock> m_fill;
    std::unique_ptr<CTextBlock> m_text;
    std::unique_ptr<CTextBlock> m_tooltip;
    std::unique_ptr<CBarFillBlock> m_barFill;
    std::unique_ptr<CBindBlock> m_bind;
    std::unique_ptr<CBlinkColorBlock> m_blink;
    std::unique_ptr<CCondBlock> m_cond;
    std::unique_ptr<CCondBlockEx> m_condEx;
    std::unique_ptr<CScaleRangeBlock> m_scale;
    std::unique_ptr<CBevelBlock> m_bevel;
    std::unique_ptr<CMaskBlock> m_mask;
    std::unique_ptr<COrientBlock> m_orient;
    std::unique_ptr<CButtonActBlock> m_actions;
    std::unique_ptr<CMenuBlock> m_menu;
    // The actions and menu blocks' ties to the frame and the project.
    void SetUpActionBlocks();
    void LoadActionBlocks(const BlockLayout& layout, CSkvItem* form, bool loading);
    std::unique_ptr<CPropsBlock> m_props;
    std::unique_ptr<CDynBlock> m_dyn;
    // The Devices form whose table the grid shows while no form is selected.
    std::unique_ptr<CDeviceCtl> m_gridDevice;
    std::unique_ptr<CMediaObjectBlocks> m_mediaObject;
    std::unique_ptr<CDynFormBlocks> m_dynForms;
    std::unique_ptr<CTrendBlocks> m_trends;
    std::vector<CStyleBlock*> m_placed;
};
