#pragma once
// The curves page of the trend blocks: a list of curves, each shown by a
// line sample with its mark and its name, or its channel, range and
// attribute; "Add" and "Edit" open the "Curve Settings" dialog, in which the
// object, channel and attribute come from the channel base and the range,
// pen, colour and mark (a discrete trend's curve: its name) are set. No two
// curves of the list share a channel attribute.
//
// CTrendCurveList and CTrendCurveDlgState hold the values without widgets.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "blocks/channelpick.h"
#include "blocks/styleblock.h"
#include "forms/trends/trendcurve.h"
#include "platform/ui/prompts.h"
#include "suite/channelrecords.h"

class CTrendCtl;
class IChannelBase;
class QListWidget;

// A limit as the dialog's edits give it: the number its text begins with
// (C notation, whatever the locale); nullopt when it begins with none.
std::optional<double> ParseCurveLimit(const QString& text);

class CTrendCurveList {
public:
    using Curves = std::vector<std::unique_ptr<CTrendCurve>>;
    // What the list shows of a curve's binding.
    using BindingNames = std::function<CurveBindingText(const CTrendCurve&)>;

    const Curves& Items() const { return m_curves; }
    Curves& Items() { return m_curves; }
    void Clear() { m_curves.clear(); }
    // The first curve with that channel and attribute; -1 for none.
    int FindCurve(uint16_t channel, uint16_t attribute) const;
    // Copies of a trend's curves, without samples.
    void LoadCurves(const CTrendCtl& trend);
    // Copies of the list's curves in place of the trend's; with buffers
    // each gets a ring and the trend's time ring is cleared.
    void ApplyToTrend(CTrendCtl& trend, bool withBuffers) const;
    // A copy of the dialog's curve at the end; false (nothing added) when
    // the list has its channel attribute already.
    bool Add(const CTrendCurve& curve);
    // The dialog's curve over the list's; its channel and attribute stay
    // the old ones when another curve (or itself) has the new ones.
    bool Edit(int index, CTrendCurve curve);
    bool Remove(int index);
    // Every curve's binding text anew.
    void RefreshBindingTexts(const BindingNames& names);

    uint16_t background = 0;

private:
    Curves m_curves;
};

// The "Curve Settings" dialog's values.
class CTrendCurveDlgState : public CChannelPick {
public:
    // Fills the objects from the channel base, choosing the curve's (else
    // the first), its channel and attribute; false without a base or when
    // it gives no objects. Each choice is the curve's at once.
    bool LoadObjects(IChannelBase* base);
    void ChooseObject(int index);
    void ChooseChannel(int index);
    void ChooseAttribute(int index);
    // Whether "Trace scale" can be checked: a channel whose flags are 0.
    bool TraceAllowed() const;
    // "Trace scale" clicked: with it on an analogue channel, the limits
    // become the channel's.
    void SetTrace(bool on);
    // The style buttons' commands from the curve's pen and mark, and the
    // limits' texts.
    void LoadStyle();
    // Takes the choices into the curve. False (cancelled) without an
    // object or a channel, or with limits whose high is not above the low
    // (the caller beeps then).
    bool Accept();
    // Why Accept refused: the limits.
    bool RefusedLimits() const { return m_refusedLimits; }

    CTrendCurve curve;
    bool discrete = false;
    uint16_t colour = 127;
    uint16_t styleCommand = 501;
    uint16_t widthCommand = 505;
    // The width cell shown for the curve's own width (which may have none):
    // the curve keeps its width until another cell is chosen.
    uint16_t shownWidthCommand = 0;
    uint16_t markCommand = 2059;
    QString yMax;
    QString yMin;
    QString name;
    bool trace = false;

private:
    // The chosen object, channel and attribute into the curve.
    void TakeChoice();
    bool m_refusedLimits = false;
};

class CTrendCurveDlg : public IModalDialog {
public:
    static constexpr int kObject = 406;
    static constexpr int kChannel = 407;
    static constexpr int kAttribute = 408;
    static constexpr int kColour = 409;
    static constexpr int kStyle = 402;
    static constexpr int kWidth = 403;
    static constexpr int kMark = 404;
    static constexpr int kYMax = 2012;
    static constexpr int kYMin = 2013;
    static constexpr int kNameLabel = 2306;
    static constexpr int kName = 2307;
    static constexpr int kTrace = 2148;
    // Texts.
    static constexpr uint32_t kIdsCaption = 20501;
    static constexpr uint32_t kIdsName = 20502;
    static constexpr uint32_t kIdsTrace = 20503;
    static constexpr uint32_t kIdsObject = 1105;
    static constexpr uint32_t kIdsChannel = 1106;
    static constexpr uint32_t kIdsAttribute = 1107;

    CTrendCurveDlg(IChannelBase* base, PaletteRef palette, IPrompts& prompts)
        : m_base(base), m_palette(std::move(palette)), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CTrendCurveDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CTrendCurveDlgState& State() { return m_state; }
    IChannelBase* Base() const { return m_base; }

private:
    IChannelBase* m_base;
    PaletteRef m_palette;
    IPrompts& m_prompts;
    CTrendCurveDlgState m_state;
};

// A line sample of a curve's pen with its mark over the background, as
// the list shows it.
QImage CurveSample(const PaletteRef& palette, const CTrendCurve& curve, uint16_t background,
                   QSize size = QSize(24, 16));
// The text of a curve's list entry.
QString CurveEntryText(const CTrendCurve& curve, bool discrete);

class CTrendCurvesBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 2042;
    static constexpr int kList = 2055;
    static constexpr int kAdd = 2056;
    static constexpr int kEdit = 2057;
    static constexpr int kDelete = 2058;
    static constexpr uint32_t kIdsDuplicate = 2345;
    static constexpr uint32_t kIdsAdd = 20504;
    static constexpr uint32_t kIdsEdit = 20505;
    static constexpr uint32_t kIdsDelete = 20506;

    explicit CTrendCurvesBlock(CToolStyleBar* bar);

    CTrendCurveList& List() { return m_list; }
    const CTrendCurveList& List() const { return m_list; }
    // Where the dialog's lists and the entries' names come from.
    void SetChannelBaseSource(std::function<IChannelBase*()> source) {
        m_source = std::move(source);
    }
    void SetBindingNames(CTrendCurveList::BindingNames names) { m_names = std::move(names); }
    // Whether the page is the one of a discrete trend (its entries show no
    // limits; its dialog asks for a name).
    void SetDiscrete(bool on) { m_discrete = on; }
    bool IsDiscrete() const { return m_discrete; }
    int Current() const { return m_current; }
    void SetCurrent(int index);

    void LoadFromTrend(const CTrendCtl& trend);
    void ApplyToTrend(CTrendCtl& trend, bool withBuffers) const {
        m_list.ApplyToTrend(trend, withBuffers);
    }
    void SetBackground(uint16_t colour);

    void OnAdd();
    void OnEdit();
    void OnDelete();

    bool Validate() override { return !m_list.Items().empty(); }
    void ResetContents() override;
    void RefreshControls() override;

protected:
    bool BuildControls(uint16_t templateId) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunDialog(CTrendCurve& curve);
    void FillList();

    CTrendCurveList m_list;
    std::function<IChannelBase*()> m_source;
    CTrendCurveList::BindingNames m_names;
    bool m_discrete = false;
    int m_current = -1;
    QPointer<QListWidget> m_widget;
};
