#pragma once
// The transform dialog: sets up one transform dynamic of the selected form
// (its channel binding and value range; for Rotating and Scaling the angle
// or percent range and the centre, for Moving the path options) while the
// screen view is in the matching editing mode, in which the user drags the
// centre or the path in the view. CTransDlgState is its state (load,
// choose, accept) without widgets; CTransDlg the modeless window.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/core/rect.h"
#include "suite/channelrecords.h"

class CSkvItem;
class CTransCtl;
class IChannelBase;
class IGrChBrowser;
class QComboBox;
class QLineEdit;

class CTransDlgState {
public:
    static constexpr uint16_t kTemplateRotating = 3121;
    static constexpr uint16_t kTemplateScaling = 3122;
    static constexpr uint16_t kTemplateMoving = 3123;
    // The centre presets 2246..2255; the last is "Manual".
    static constexpr int kPresetCount = 10;
    static constexpr int kPresetManual = 9;

    CTransDlgState();
    ~CTransDlgState();

    // The dialog's own copy of the dynamic (a clone made by the opener), the
    // form it is for (observed) and the kind of the screen: 0 node screen
    // (lists from the channel base), 1 library object, other: no lists.
    void SetDynamic(std::unique_ptr<CTransCtl> dynamic);
    CTransCtl* Dynamic() const { return m_dynamic.get(); }
    void SetForm(CSkvItem* form) { m_form = form; }
    CSkvItem* Form() const { return m_form; }
    void SetSourceMode(uint8_t mode) { m_sourceMode = mode; }
    uint8_t SourceMode() const { return m_sourceMode; }
    uint16_t TemplateId() const;
    // Where a library object's lists come from (source mode 1): the
    // program's channel browser object; none without it.
    void SetObjectChannels(ComPtr<IGrChBrowser> browser);

    // The dialog opens: lists, fields from the dynamic, the saved centre.
    void Load(IChannelBase* base);
    void FillObjects(IChannelBase* base);
    void FillChannels(IChannelBase* base);
    void FillAttributes(IChannelBase* base);
    // A choice in a combo box: the lists below it are filled again.
    void SelectObject(int index, IChannelBase* base);
    void SelectChannel(int index, IChannelBase* base);
    void SelectAttribute(int index) { m_attributeIndex = index; }

    const std::vector<ObjectRec>& Objects() const { return m_objects; }
    const std::vector<ObjChannelRec>& Channels() const { return m_channels; }
    const std::vector<AttributeRec>& Attributes() const { return m_attributes; }
    int ObjectIndex() const { return m_objectIndex; }
    int ChannelIndex() const { return m_channelIndex; }
    int AttributeIndex() const { return m_attributeIndex; }
    // A channel list was obtained: OK takes the fields only then.
    bool HasChannelList() const { return m_hasChannels; }

    // The absolute centre of a preset button (0..8) over the form's
    // rectangle; nullopt for "Manual" or without a form.
    std::optional<CPoint> PresetCentre(int preset) const;
    // Moves the dynamic's centre to the preset (through drag, which redraws
    // the marker); false when nothing moved.
    bool ApplyPreset(int preset, const std::function<void(CPoint)>& dragTo);

    // "Calculate vertexes" and "Set" (the current vertex's value from
    // vertexText; unchanged when it is not a number).
    void CalculateVertexes();
    void SetVertexValue();
    // OK: the fields and the chosen binding into the dynamic.
    void Accept();
    // The centre dragged but not accepted goes back (the frame ends the
    // editing mode with it).
    void CopyPointTo(CTransCtl* dynamic) const;
    CPoint SavedCentre() const { return m_savedCentre; }
    void SaveCentre();

    // ----- the fields -----
    int start = 0;
    int end = 0;
    QString minimumText;
    QString maximumText;
    bool horizontal = false;
    bool vertical = false;
    bool smooth = false;
    bool keepValues = false;
    int preset = kPresetManual;
    QString vertexText;

private:
    // The lists are asked only with a channel-base connection, and for a
    // library object only with the browser.
    bool CanAsk(IChannelBase* base) const;

    std::unique_ptr<CTransCtl> m_dynamic;
    ComPtr<IGrChBrowser> m_browser;
    CSkvItem* m_form = nullptr;
    uint8_t m_sourceMode = 0;
    CPoint m_savedCentre;
    std::vector<ObjectRec> m_objects;
    std::vector<ObjChannelRec> m_channels;
    std::vector<AttributeRec> m_attributes;
    int m_objectIndex = -1;
    int m_channelIndex = -1;
    int m_attributeIndex = -1;
    bool m_hasChannels = false;
};

// The modeless window. The opener sets the state and the hooks, then shows
// it; OK and Cancel call the hooks, which end the editing mode (and so
// delete the dialog).
class CTransDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTransDlg(QWidget* parent = nullptr);
    ~CTransDlg() override;

    CTransDlgState& State() { return m_state; }
    // Builds the controls of the dynamic's template and loads the state.
    bool Create(IChannelBase* base);
    // "Manual" is checked (the view drags the marker).
    void SetManualCentre();
    // The current vertex's value, "%g".
    void ShowVertexValue(float value);

    struct Hooks {
        // The marker moves to a point (the preset centres).
        std::function<void(CPoint)> dragTo;
        // OK (true) or Cancel (false) ended the dialog.
        std::function<void(bool)> finished;
    };
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    void OnOK();
    void OnCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeFields();
    void FillCombos();

    CTransDlgState m_state;
    Hooks m_hooks;
    IChannelBase* m_base = nullptr;
    QComboBox* m_objects = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_attributes = nullptr;
    bool m_finished = false;
};
