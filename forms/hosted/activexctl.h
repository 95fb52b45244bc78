#pragma once
// The ActiveX Controls form (kind 240): a hosted control of a class chosen
// by its class id, shown in place over the form's rectangle, keeping its own
// state in the graphic base, edited through its property pages and bound to
// channels, either by the control itself (it has the suite's binding
// interface) or by the form (its own binding and two arrays of binding
// records the control or its page writes).
//
// A form whose component is not there (not installed, or its state cannot
// be read) keeps its record: it draws a labelled placeholder and is written
// back byte for byte while nothing of it changed.

#include <QByteArray>
#include <memory>
#include <vector>

#include "forms/hosted/cntritem.h"
#include "forms/hosted/hostedcomponent.h"
#include "items/ctl.h"

class IHostedEnvironment;

class CActiveXCtl : public CCtl {
public:
    static constexpr ItemKind kKind = 240;

    // Option flags.
    static constexpr uint32_t kOptReceive = 0x1;       // channel value into the value property
    static constexpr uint32_t kOptSend = 0x2;          // value property out after events
    static constexpr uint32_t kOptValueBinding = 0x4;  // the own binding drives the value
    static constexpr uint32_t kOptMinMax = 0x8;        // channel limits into "Min"/"Max"
    static constexpr uint32_t kOptHasText = 0x10;      // the control has a text property
    static constexpr uint32_t kOptTexts = 0x20;        // texts are delivered
    static constexpr uint32_t kOptResultTaken = 0x80;  // the control took the result object
    static constexpr uint32_t kOptOwnBinding = 0x100;  // the CCtl binding is stored
    static constexpr uint32_t kOptArray1 = 0x200;
    static constexpr uint32_t kOptArray2 = 0x400;

    static constexpr uint16_t kWindowShown = 0x1;
    // Texts handed to a control: at most this many characters, the
    // terminator included.
    static constexpr int kTextBufferSize = 200;

    explicit CActiveXCtl(IItemContext* ctx = nullptr);
    ~CActiveXCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CActiveXCtl"; }
    ItemKind GetKind() const override { return kKind; }
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    void SetValue(uint32_t raw, uint16_t flags) override;
    void CountBindings(int& count, int& apartCount) override;
    // A hosted window is not turned, nor sized by keys or dynamics.
    uint16_t CanRotate() const override { return 0; }
    bool CanResize(bool flag) const override { return !flag; }
    void FitToRect(const CRect& parent) override;
    // The control's window goes with the form.
    void Offset(int dx, int dy) override;
    int SetOwnerWnd(WindowId window) override;
    void DetachWnd() override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void SetHidden(WindowId window, bool hide) override;
    // Outside emulation the whole rectangle hits (the control's window
    // covers it); in emulation the window has the mouse.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    bool OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                       uint32_t flags) override;
    void Load(BinaryReader& r) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void AssignNewId(IItemScreen& screen) override;
    int SetEndPoint(int x, int y) override;
    void SetEditState(uint16_t state) override;
    void ShowProperties(WindowId view) override;
    // "TRND" for a Universal trend control, "ALVW" for the alarm viewer;
    // nothing for other classes or without a control.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- CCtl operations -----
    void OnLogin(uint32_t rights, const QString& operatorName) override;
    void RefreshBinding() override;
    WindowId GetChildHwnd() const override;
    bool ShowsChildWindow() const override;
    void RedrawInView(WindowId view, bool hide) override;

    // ----- the form's own -----
    // Makes the control of the stored class with a new state: false when
    // it cannot be made (the caller shows "Can't create component instance!").
    bool CreateControl();
    bool HasControl() const { return m_item->HasControl(); }
    // The control's property pages over a view.
    void ShowPropertyPages(WindowId view);
    // The control keeps its bindings (the suite's binding interface, its own
    // or the adapter's); otherwise the form does.
    bool ControlKeepsBindings() const { return m_item->Binding() != nullptr; }
    bool WantsText();
    void SetText(const QString& text);
    // The bindings changed (DISPID_REFRESH while emulating): emulation restarts.
    void OnBindingsChanged();
    // An event of the control (while emulating): the values bound to it go out.
    void OnControlEvent(int32_t dispid);
    // The option setters of the container properties.
    void SetContainerOption(uint32_t option, bool on);

    const CLSID& ClassId() const { return m_clsid; }
    void SetClassId(const CLSID& clsid) { m_clsid = clsid; }
    uint32_t Options() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    uint16_t WindowFlag() const { return m_windowFlag; }
    int32_t TextProperty() const { return m_textProperty; }
    void SetTextProperty(int32_t dispid) { m_textProperty = dispid; }
    int32_t BindingCount() const { return m_bindingCount; }
    const std::vector<ControlBindingRec>& Array1() const { return m_array1; }
    const std::vector<ControlBindingRec>& Array2() const { return m_array2; }
    void SetArray1(std::vector<ControlBindingRec> records) { m_array1 = std::move(records); }
    void SetArray2(std::vector<ControlBindingRec> records) { m_array2 = std::move(records); }
    CSkenvarCntrItem& Item() { return *m_item; }
    const CSkenvarCntrItem& Item() const { return *m_item; }
    IHostedEnvironment* Env() const;
    // Why the control is missing, for the placeholder and the load's notice;
    // empty while it is there.
    const QString& MissingReason() const { return m_missing; }

private:
    // The record after the kind word, in a format, from the fields.
    QByteArray Body(const RecordFormat& format) const;
    // The text property after loading: DISPID_TEXT with option 0x10, the
    // property of the first text record when there is one.
    void ChooseTextProperty();
    void DrawPlaceholder(CDC* dc, const CRect& rect) const;
    // The rectangle of the control's window in its owner, y down.
    std::optional<CRect> WindowRect() const;
    void PlaceWindow();
    // Mode A: the control's list of bindings, or its single binding.
    bool ReadControlBindings(std::vector<ItemBindingRec>& out, bool* isList) const;
    void WriteControlBindings(const std::vector<ItemBindingRec>& bindings, bool isList);
    void SendRecords(int32_t event);

    CLSID m_clsid;
    uint32_t m_options = kOptOwnBinding;
    uint16_t m_windowFlag = 0;
    std::vector<ControlBindingRec> m_array1;
    int32_t m_textProperty = 0;
    std::vector<ControlBindingRec> m_array2;
    int32_t m_bindingCount = 0;
    std::unique_ptr<CSkenvarCntrItem> m_item;
    QString m_missing;
    // The record as read, and what the fields gave in the same format right
    // after: while they still give that, the read bytes are written back.
    QByteArray m_readRecord;
    QByteArray m_readImage;
    std::optional<RecordFormat> m_readFormat;
};

// Registers the form's class for its kind.
void RegisterHostedForms();
