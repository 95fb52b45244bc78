#pragma once
// The Multilevel bar block: a working copy of the form, whose layers show
// in a list with a sample of each layer's colour and fill, the background
// colour, the orientation, transparency and the "Show" state. Layers are
// edited in the "Layer parameters" dialog, which picks the layer's object,
// channel and attribute from the channel base, and its colour and fill.
//
// CMultiBarState and CLayerDlgState hold the values without widgets.

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "blocks/channelpick.h"
#include "blocks/styleblock.h"
#include "forms/multibarctl.h"
#include "platform/ui/prompts.h"
#include "suite/channelrecords.h"

class IChannelBase;
class QTreeWidget;

class CMultiBarState {
public:
    void LoadFromItem(const CMultiBarCtl& form);
    // The form keeps its rectangle.
    void ApplyToItem(CMultiBarCtl& form) const;

    bool RemoveCurrent();
    // Swaps the current layer with its neighbour; false at the ends.
    bool MoveCurrent(bool up);

    CMultiBarCtl work;
    uint16_t background = 0;
    bool vertical = true;
    bool show = true;
    bool transparent = false;
    int current = -1;
};

// A row's sample: black when transparent, else the background, with the
// layer's colour in its fill style over it.
QImage LayerSample(const PaletteRef& palette, const CMultiBarLayer& layer, uint16_t background,
                   bool transparent, QSize size = QSize(32, 16));

class CLayerDlgState : public CChannelPick {
public:
    // Fills the objects from the channel base, choosing the layer's; false
    // without a base or when the list cannot be read.
    bool LoadObjects(IChannelBase* base) {
        return LoadPick(base, layer.source, layer.channel, layer.attribute);
    }
    void ChooseObject(int index) { PickObject(index, layer.channel, layer.attribute); }
    void ChooseChannel(int index) { PickChannel(index, layer.attribute); }
    void ChooseAttribute(int index) { attribute = index; }
    // Takes the choices into the layer; false (cancelled) when one of the
    // three is not chosen.
    bool Accept(uint16_t colour, uint16_t fillStyle);

    CMultiBarLayer layer;
};

class CLayerDlg : public IModalDialog {
public:
    CLayerDlg(IChannelBase* base, PaletteRef palette, IPrompts& prompts, uint16_t fillStyle)
        : m_base(base), m_palette(std::move(palette)), m_prompts(prompts), m_fillStyle(fillStyle) {}
    QString DialogName() const override { return QStringLiteral("CLayerDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CLayerDlgState& State() { return m_state; }
    IChannelBase* Base() const { return m_base; }
    uint16_t FillStyle() const { return m_fillStyle; }

private:
    IChannelBase* m_base;
    PaletteRef m_palette;
    IPrompts& m_prompts;
    uint16_t m_fillStyle;
    CLayerDlgState m_state;
};

class CMultiBarBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3125;
    static constexpr int kList = 2259;
    static constexpr int kBackground = 2261;
    static constexpr int kVertical = 2085;
    static constexpr int kHorizontal = 2086;
    static constexpr int kTransparent = 2084;
    static constexpr int kShow = 2014;
    static constexpr int kAdd = 1037;
    static constexpr int kEdit = 1038;
    static constexpr int kDelete = 1039;
    static constexpr int kUp = 2319;
    static constexpr int kDown = 2320;

    explicit CMultiBarBlock(CToolStyleBar* bar);

    CMultiBarState& State() { return m_state; }
    void SetChannelBaseSource(std::function<IChannelBase*()> source) {
        m_source = std::move(source);
    }

    void LoadFromItem(const CMultiBarCtl& form);
    // Takes the switches, then writes the working copy into the form.
    void ApplyToItem(CMultiBarCtl& form);

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(bool up);

    void RefreshControls() override;
    bool OnColorChanged(uint16_t controlId, uint16_t colour) override;

protected:
    bool BuildControls(uint16_t templateId) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunLayerDialog(CMultiBarLayer& layer);
    void FillList();
    void TakeSwitches();

    CMultiBarState m_state;
    std::function<IChannelBase*()> m_source;
    QPointer<QTreeWidget> m_list;
};
