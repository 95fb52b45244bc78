#pragma once
// The dialogs over object channels: "Object channels list" edits the
// channels of a library object with its two entry dialogs "Set Channel" and
// "Add channels"; "Links" and "Change Links" link an object's arguments to
// the channels of the source it is bound to. Each class is the dialog's
// state (what it opens with, what its buttons do, what OK takes); the
// widget that shows it is made only when it runs on screen. Nested dialogs
// and messages go through the prompts, so tests answer them.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "items/objectargs.h"
#include "platform/ui/prompts.h"
#include "shell/objchanlist.h"

class CScreen;
class CStringTable;
class IChannelBase;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

// "Set Channel": one record, its name and whether it is discrete.
class CSetChannelDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3035;

    CSetChannelDlg() = default;
    explicit CSetChannelDlg(const ObjChannelRec& rec) : record(rec) {}

    QString DialogName() const override { return QStringLiteral("CSetChannelDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // What the dialog opens with.
    bool DiscreteChecked() const { return record.flags & kChannelDiscrete; }
    QString NameText() const { return RecordText(record.name); }
    // OK: the name (its first 13 characters) and the kind; an analog record
    // gets the limits 0 and 100, a discrete one keeps its limits.
    void OnOK(const QString& name, bool discrete);

    ObjChannelRec record;
};

// "Add channels": how many records, their name prefix and their kind.
class CAddChannelsDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3193;
    static constexpr int kMaxPrefixEdit = 11;
    static constexpr int kMaxPrefix = 13;
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 999;

    QString DialogName() const override { return QStringLiteral("CAddChannelsDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // OK: the spin position is brought into 1 .. 999.
    void OnOK(bool discreteChecked, const QString& prefixText, int spinPosition);

    bool discrete = false;
    QString prefix = QStringLiteral("A_ch");
    int count = 1;
};

// "Object channels list": the channels of a library object. The owner sets
// the records before it runs and takes them back after OK.
class CObjChannelsDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3030;

    // prompts (observed) runs the entry dialogs and gives the beeps.
    explicit CObjChannelsDlg(IPrompts& prompts) : m_prompts(prompts) {}

    QString DialogName() const override { return QStringLiteral("CObjChannelsDlg"); }
    bool ExecWidget(QWidget* parent) override;

    CObjChanList& List() { return m_list; }
    const CObjChanList& List() const { return m_list; }

    // The buttons; each answers whether the records changed. "Add ..." and
    // "Add many ..." only beep when the list is full.
    bool OnAdd();
    bool OnAddMany();
    bool OnEdit();
    bool OnDelete();
    bool OnDeleteAll();
    // "To the end".
    void SetAppendMode(bool append) { m_list.SetAppendMode(append); }

private:
    IPrompts& m_prompts;
    CObjChanList m_list;
};

// The links of an object's arguments to the channels of its source, as the
// object style block holds them.
struct ObjectLinks {
    static constexpr size_t kMaxLinks = 1024;
    uint16_t sourceId = 0;
    std::vector<ObjChannelRec> arguments;
    // The source's channel list, read from the channel base.
    std::vector<ObjChannelRec> channels;
    // One per argument: a position in channels (kNoLink: none).
    std::vector<uint16_t> links;
    int currentRow = 0;
    uint16_t currentLink = 0;
};

// "Links": works on a copy of the links and writes it back on OK.
class CLinksDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3022;
    static constexpr uint16_t kNoLink = 0xFFFF;
    static constexpr uint32_t kStrNumber = 1154;
    static constexpr uint32_t kStrObject = 1105;
    static constexpr uint32_t kStrChannelsBase = 1108;
    static constexpr uint32_t kStrDuplicateLinks = 2346;

    // block, prompts and strings (may be null) are observed. channels
    // (may be null): where the source's channel list is read again when the
    // dialog opens.
    CLinksDlg(ObjectLinks& block, IPrompts& prompts, const CStringTable* strings = nullptr,
              IObjectChannels* channels = nullptr);

    QString DialogName() const override { return QStringLiteral("CLinksDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // Reads the source's channels again and takes a copy of the links, one
    // per argument (at most 1024).
    void OnInitDialog();
    QString ColumnTitle(int column) const;
    int RowCount() const { return int(m_links.size()); }
    // "%d", the argument's name, the linked channel's name (empty without a
    // link or for a link beyond the source's list).
    QString RowText(int row, int column) const;
    const std::vector<uint16_t>& Links() const { return m_links; }

    // The selected row becomes the block's current row.
    void SelectRow(int row);
    // "Manual": "Change Links" for the current row.
    void OnManual();
    // "By Name": each argument to the first channel of its name.
    void OnByName();
    // "By Order": argument i to channel i.
    void OnByOrder();
    // The current row is linked to position.
    void SetLink(uint16_t position);
    // OK: refused with a message while two arguments share a link; else the
    // links go back to the block. True when the dialog may close.
    bool OnOK();

    ObjectLinks& Block() { return m_block; }
    const ObjectLinks& Block() const { return m_block; }

private:
    QString Text(uint32_t id, const char* english) const;

    ObjectLinks& m_block;
    IPrompts& m_prompts;
    const CStringTable* m_strings;
    IObjectChannels* m_channels;
    std::vector<uint16_t> m_links;
};

// "Change Links": picks the source channel of the current row.
class CChangeLinksDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3023;

    explicit CChangeLinksDlg(CLinksDlg& links) : m_links(links) {}

    QString DialogName() const override { return QStringLiteral("CChangeLinksDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // The source's channel names and the argument's name; nothing without
    // source channels or arguments.
    void OnInitDialog();
    const QStringList& ChannelNames() const { return m_names; }
    const QString& ArgumentName() const { return m_argument; }
    // The row selected when the dialog opens: the current link; -1 none.
    int InitialSelection() const { return m_initial; }
    // OK with the selected row (-1 for none).
    void OnOK(int selectedRow);

private:
    CLinksDlg& m_links;
    QStringList m_names;
    QString m_argument;
    int m_initial = -1;
};

// The library command "Channels Base..": the channel list of a library
// object in "Object channels list". On OK a list that is not empty becomes
// the object's argument table and its forms are bound to it again; the
// library is marked modified when the list changed. True when it changed.
bool EditObjectChannels(CScreen& object, IPrompts& prompts);

// The object-channel side of the Channel Base Server's channel-base
// interface, looked up on every call (the server may come and go); calls
// without it give E_NOINTERFACE.
class CBaseObjectChannels final : public IObjectChannels {
public:
    explicit CBaseObjectChannels(std::function<IChannelBase*()> base) : m_base(std::move(base)) {}
    HRESULT GetChannelCount(uint16_t sourceId, int32_t& count) override;
    HRESULT GetChannelRecords(uint16_t sourceId, std::span<ObjChannelRec> buffer) override;

private:
    std::function<IChannelBase*()> m_base;
};

// ----- widgets -----

class CSetChannelDlgWidget : public QDialog {
    Q_OBJECT
public:
    explicit CSetChannelDlgWidget(CSetChannelDlg& dialog, QWidget* parent = nullptr);
    void accept() override;

private:
    CSetChannelDlg& m_dialog;
    QRadioButton* m_discrete;
    QLineEdit* m_name;
};

class CAddChannelsDlgWidget : public QDialog {
    Q_OBJECT
public:
    explicit CAddChannelsDlgWidget(CAddChannelsDlg& dialog, QWidget* parent = nullptr);
    void accept() override;

private:
    CAddChannelsDlg& m_dialog;
    QRadioButton* m_discrete;
    QLineEdit* m_prefix;
    QSpinBox* m_count;
};

class CObjChannelsDlgWidget : public QDialog {
    Q_OBJECT
public:
    explicit CObjChannelsDlgWidget(CObjChannelsDlg& dialog, QWidget* parent = nullptr);
    CObjChanListCtrl* ListCtrl() const { return m_list; }

private:
    void Run(bool (CObjChannelsDlg::*command)());

    CObjChannelsDlg& m_dialog;
    CObjChanListCtrl* m_list;
    QCheckBox* m_toEnd;
};

class CLinksDlgWidget : public QDialog {
    Q_OBJECT
public:
    explicit CLinksDlgWidget(CLinksDlg& dialog, QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_list; }
    void accept() override;

private:
    void FillRows();
    void Manual();

    CLinksDlg& m_dialog;
    QTreeWidget* m_list;
};

class CChangeLinksDlgWidget : public QDialog {
    Q_OBJECT
public:
    explicit CChangeLinksDlgWidget(CChangeLinksDlg& dialog, QWidget* parent = nullptr);
    void accept() override;

private:
    CChangeLinksDlg& m_dialog;
    QListWidget* m_list;
};
