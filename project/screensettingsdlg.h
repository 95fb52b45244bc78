#pragma once
// The settings dialogs of a screen, a library object or block, the pasted
// background and a whole node, with their two helpers: the wallpaper picker
// (the bitmaps of the project's media set) and the target-screen picker
// (the node tree shown again over the same model). Each dialog keeps its
// values in its state, which the caller fills and reads back after OK;
// the widget is made only while the dialog is shown.

#include <QPersistentModelIndex>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "project/screensettings.h"

class CBitmapMediaSet;
class CScreen;
class QAbstractItemModel;
struct CPalette;

// What the dialogs reach around them; any member may be empty.
struct SettingsDlgServices {
    // Nested dialogs, the duplicate-key message, the beeps.
    IPrompts* prompts = nullptr;
    // The selected node's palette, for the colour button.
    std::shared_ptr<const CPalette> palette;
    // The entries the wallpaper picker offers; pictures shown from it.
    CBitmapMediaSet* bitmaps = nullptr;
    // The node tree's model, shown by the target picker; its screen items
    // give their screen through screenAt, and indexOf finds a screen's item.
    QAbstractItemModel* nodeTree = nullptr;
    std::function<const CScreen*(const QModelIndex&)> screenAt;
    std::function<QModelIndex(uint32_t number)> indexOf;
    // The screen of a number in the selected node; null for none.
    std::function<const CScreen*(uint32_t number)> screenByNumber;
    // Another screen of the selected node that has the hot key; null for none.
    std::function<const CScreen*(uint32_t hotKey)> hotKeyUser;
    // String 3156 and the caption of its message.
    QString keyUsedFormat = QStringLiteral("This key is used by %s screen!");
    QString noticeCaption = QStringLiteral("Notice");
};

class CAccessRightsDlg : public IModalDialog {
public:
    explicit CAccessRightsDlg(uint8_t access = 255) : m_access(access) {}
    QString DialogName() const override { return QStringLiteral("CAccessRightsDlg"); }
    bool ExecWidget(QWidget* parent) override;
    uint8_t Access() const { return m_access; }
    void SetAccess(uint8_t access) { m_access = access; }
    // "Turn Off All" (0) and "Turn On All" (255).
    void TurnAll(bool on) { m_access = on ? 255 : 0; }
    // Box 2039 - i stands for bit i.
    static int BitBoxId(int bit) { return 2039 - bit; }

private:
    uint8_t m_access;
};

// The bitmap of the wallpaper, chosen among the media set's entries.
class CWallpaperDlg : public IModalDialog {
public:
    CWallpaperDlg(CBitmapMediaSet* bitmaps, std::optional<ObjectBackground> current)
        : m_bitmaps(bitmaps), m_chosen(std::move(current)) {}
    QString DialogName() const override { return QStringLiteral("CWallpaperDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // The entry chosen; nullopt when none was.
    const std::optional<ObjectBackground>& Chosen() const { return m_chosen; }
    void SetChosen(std::optional<ObjectBackground> chosen) { m_chosen = std::move(chosen); }
    // The reference that names an entry of a group: a resource library's
    // entries by the library and their resource id, a file by its name.
    static ObjectBackground ReferenceOf(const QString& group, bool library, const QString& name,
                                        uint32_t resourceId);

private:
    CBitmapMediaSet* m_bitmaps;
    std::optional<ObjectBackground> m_chosen;
};

// The screen a right click jumps to, picked in the node tree.
class CSelectScreenDlg : public IModalDialog {
public:
    CSelectScreenDlg(const SettingsDlgServices& services, uint32_t editedNumber, int32_t target)
        : m_services(services), m_edited(editedNumber), m_target(target) {}
    QString DialogName() const override { return QStringLiteral("CSelectScreenDlg"); }
    bool ExecWidget(QWidget* parent) override;
    int32_t Target() const { return m_target; }
    // OK with a screen selected (null for none): refused (a beep) for none
    // and for the edited screen itself, else its number becomes the target.
    bool Accept(const CScreen* selected);

private:
    const SettingsDlgServices& m_services;
    uint32_t m_edited;
    int32_t m_target;
};

class CScreenSettingsDlg : public IModalDialog {
public:
    // The four forms of the dialog.
    static constexpr int kScreenTemplate = 3039;
    static constexpr int kObjectTemplate = 3049;
    static constexpr int kBlockTemplate = 3194;
    static constexpr int kPasteBackgroundTemplate = 3050;
    static constexpr int kMaxSide = ScreenSettings::kMaxSide;
    static constexpr uint32_t kVkF2 = 113;
    static constexpr uint32_t kVkF12 = 123;

    explicit CScreenSettingsDlg(ScreenSettings state, int templateId = kScreenTemplate);
    QString DialogName() const override { return QStringLiteral("CScreenSettingsDlg"); }
    bool ExecWidget(QWidget* parent) override;

    ScreenSettings& State() { return m_state; }
    void SetServices(SettingsDlgServices services) { m_services = std::move(services); }
    int Template() const { return m_template; }
    // 0 screen, 1 library object or pasted background, 2 library block.
    int Mode() const { return m_mode; }
    bool NoSize() const { return m_noSize; }
    // Block mode: "Analog channel".
    bool Analog() const { return m_analog; }
    void SetAnalog(bool on) { m_analog = on; }
    // The screen being edited (the target picker refuses it).
    void SetEditedNumber(uint32_t number) { m_editedNumber = number; }

    // Which controls the form has.
    bool HasBackgroundBox() const;
    bool HasScreenControls() const { return m_mode == 0; }

    // Hot-key combo entries: 0 "none", n for F(n + 1), code n + 112.
    static int HotKeyEntry(uint32_t vk);
    static uint32_t HotKeyOfEntry(int entry);
    static QStringList HotKeyEntries();
    // The alarm filter's characters, in combo order.
    static QStringList FilterEntries();
    static int FilterEntry(uint8_t c);

    // OK's check of the screen form: with another screen of the node on the
    // chosen key the message names it, the key goes back to none and false.
    bool CheckHotKey(ScreenSettings& s) const;
    // The target's name as shown: empty for none, the screen's name, or the
    // text shown so far when the number names no screen.
    QString JumpTargetName(int32_t target, const QString& shown) const;

private:
    ScreenSettings m_state;
    SettingsDlgServices m_services;
    int m_template;
    int m_mode = 0;
    bool m_noSize = false;
    bool m_analog = false;
    uint32_t m_editedNumber = 0;
};

class CNodeScreenDlg : public IModalDialog {
public:
    static constexpr int kMaxSide = 0x7FFF;
    static constexpr uint32_t kCaptionBits = 0x00C00000;

    explicit CNodeScreenDlg(NodeSettings state) : m_state(std::move(state)) {}
    QString DialogName() const override { return QStringLiteral("CNodeScreenDlg"); }
    bool ExecWidget(QWidget* parent) override;
    NodeSettings& State() { return m_state; }
    void SetServices(SettingsDlgServices services) { m_services = std::move(services); }

    // The resolution buttons' texts, index 0 .. 6.
    static QStringList ResolutionTexts();
    // "Caption" on gives the caption style alone, off gives 0.
    static uint32_t WindowStyleOf(bool caption) { return caption ? kCaptionBits : 0; }

private:
    NodeSettings m_state;
    SettingsDlgServices m_services;
};
