#pragma once
// The Object form (kind 210): a channel-bound form that holds other forms.
// It is the root of every screen and of every library object or block, a
// group of forms with its own argument table (object channels), or a block
// whose marked children show one channel's value; an object or block may be
// shown in a local window of its own.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "items/channelbinding.h"
#include "items/ctl.h"
#include "items/localwindows.h"
#include "items/picturemedia.h"

// The screen record that owns a screen root: the size that a standalone copy
// of the screen carries, and what the root's XML element tells of the node.
class IObjectScreen {
public:
    virtual ~IObjectScreen() = default;
    // The screen's own size, else its node's.
    virtual CSize GetScreenSize() const = 0;
    // The node's background colour index; nullopt without a node.
    virtual std::optional<uint16_t> NodeBackgroundIndex() const { return std::nullopt; }
    // The node's shared background picture when the node uses one; null
    // otherwise.
    virtual IBitmapMediaEntry* NodeBackgroundEntry() const { return nullptr; }
    // The virtual-key code of the screen's hot key, 0 for none.
    virtual uint32_t HotKeyCode() const { return 0; }
    // The view that shows the screen now, 0 when none is open.
    virtual WindowId ViewId() const { return 0; }
};

// The background picture of a screen root: the bitmap media entry named by
// its group name and key. Kept by name, so that a picture missing from the
// media set is not lost when the screen is saved again.
struct ObjectBackground {
    QString name;
    uint32_t key = 0;
    friend bool operator==(const ObjectBackground&, const ObjectBackground&) = default;
};

// The bitmap entry a background reference names, looked up in the media set
// the first time it is asked for and again only when the reference changes,
// so that a missing or bad picture is not read again on every paint. Holds
// a counted use of the entry.
class BackgroundPicture {
public:
    IBitmapMediaEntry* Get(IBitmapMediaSet* set, const std::optional<ObjectBackground>& ref) {
        if (!m_looked || m_for != ref || m_set != set) {
            m_looked = true;
            m_for = ref;
            m_set = set;
            m_entry.Reset();
            if (ref && set)
                m_entry = BitmapMediaRef::Adopt(set->AcquireBitmap(ref->name, ref->key));
        }
        return m_entry.Get();
    }

private:
    bool m_looked = false;
    std::optional<ObjectBackground> m_for;
    IBitmapMediaSet* m_set = nullptr;
    BitmapMediaRef m_entry;
};

class CObjectCtl : public CCtl, public IValueBuffer {
public:
    using ChildList = std::vector<std::unique_ptr<CSkvItem>>;

    // Object kinds.
    static constexpr uint8_t kScreenRoot = 0;
    static constexpr uint8_t kObject = 1;
    static constexpr uint8_t kBlock = 2;

    // Bits of option byte 0.
    static constexpr uint8_t kOptionArgumentRecords = 0x01;
    static constexpr uint8_t kOptionOwnSize = 0x02;
    static constexpr uint8_t kOptionDiscrete = 0x04;

    // Window options.
    static constexpr uint16_t kWindowShown = 0x0001;
    static constexpr uint16_t kWindowMinimizeBox = 0x0002;
    static constexpr uint16_t kWindowMinimizedAtStart = 0x0004;

    static constexpr int kMaxLibraryNameLength = 255;
    static constexpr int kMaxPatternNameLength = 15;
    static constexpr int kMaxCaptionLength = 15;
    static constexpr int32_t kDefaultMargin = 5;
    static constexpr uint32_t kDefaultWindowStyle = 0x46C60000;
    static constexpr uint32_t kDefaultWindowExStyle = 0x300;

    // Records nest Objects no deeper than this; a deeper record is refused
    // before the stack suffers.
    static constexpr int kMaxNesting = 64;

    explicit CObjectCtl(IItemContext* ctx = nullptr);
    ~CObjectCtl() override;

    // ----- CSkvItem and CCtl operations -----
    const char* GetRuntimeClass() const override { return "CObjectCtl"; }
    ItemKind GetKind() const override { return kKindObject; }
    uint16_t GetIconId() const override { return kKindObject; }
    // The channel-bound part, then the body; all or nothing: a record that
    // fails to read leaves the Object as it was.
    void Load(BinaryReader& r) override;
    void LoadNew(BinaryReader& r) override;
    // The channel-bound part under kind 210, then the body.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The fields of another Object, not its children (see Clone).
    void CopyFrom(const CSkvItem& source) override;
    // A deep copy: the fields, then a clone of every child.
    std::unique_ptr<CSkvItem> Clone() const override;
    // The copy placed from a library: as Clone, with the children moved so
    // that their bounding rectangle starts at the origin (a pattern drawn in
    // its own view lies anywhere on it) and the channel-bound ones keeping
    // their identifiers.
    std::unique_ptr<CObjectCtl> Duplicate() const;
    // The union of the children's rectangles; empty without children.
    void GetRect(RECT& out) const override;
    std::span<const ObjChannelRec> ArgumentTable() const override { return m_arguments; }

    // Placing: the Object moves, and a non-windowed one moves its children
    // with it (a windowed Object's children stay in its window's coordinates).
    void Offset(int dx, int dy) override;
    void StoreRelativePos(const CRect& parent, int mode) override;
    void ApplyRelativePos(const CRect& parent) override;
    void FitToRect(const CRect& parent) override;
    void SetEditState(uint16_t state) override;
    void AssignNewId(IItemScreen& screen) override;
    void InvalidateRect(const CRect* rect) override;
    // The largest x and y that any child reaches; (0, 0) without children.
    CPoint GetExtent() const override;
    // The smallest answer of the children, starting from 2 (any angle).
    uint16_t CanRotate() const override;
    bool CanMove() const override;
    bool CanResize(bool flag) const override;

    // Children in list order through the Object's geometry.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void DrawTrackingOutline(CDC* dc, const CCtlGeometry* tracking) override;
    // Editing: an object or block is hit as a whole; a screen root, and any
    // Object in emulation, answers with the first child hit.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    bool HitTestPoint(int x, int y, const CCtlGeometry* transform) const override;
    // Passed on to the channel-bound children; a windowed Object's children
    // take only the clicks of its local window, in its coordinates.
    bool OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                       uint32_t flags) override;
    bool OnLButtonUp(WindowId window, int x, int y, const CCtlGeometry* transform,
                     uint32_t flags) override;
    CPoint* HitVertex(int x, int y) override;

    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void SetHidden(WindowId window, bool hide) override;
    void EnterEmulation(bool on, WindowId view) override;
    void SetShowAtStart(bool show) override;
    void SetValue(uint32_t raw, uint16_t flags) override;

    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    void CountBindings(int& count, int& apartCount) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;

    // Passed on to the dynamic children.
    void CopyReferencedFiles() override;
    // The Windows CE export: every dynamic child (nested Objects too) adds
    // what it needs (a Video form its clip) to the export's clip cache.
    void WriteCeData(BinaryWriter& w, CAviCache* clips) override;
    void ResolveReferences(CSkvItem* root) override;
    void RefreshBinding() override;
    void RegisterAnimation(std::vector<ItemValueRef>& animated, uint32_t value) override;
    void OnLogin(uint32_t rights, const QString& operatorName) override;
    void ResetDynamicState() override;
    void RemapScreens(std::span<const ScreenRenumber> table) override;
    void RemapToTable(std::span<const ObjChannelRec> table) override;
    void OnItemRemoved(CSkvItem& form, bool keepForUndo) override;
    void OnItemRestored(CSkvItem& form) override;
    void OnTimeChange() override;
    void RedrawInView(WindowId view, bool flag) override;
    // The Object's own identifier or that of any dynamic child.
    bool HasId(int32_t id) const override;
    void AddIdsTo(std::unordered_set<int32_t>& ids) const override;
    // The local window of a windowed Object while it exists, else 0.
    WindowId GetChildHwnd() const override;

    // ----- arguments and the library pattern (objectargs.cpp) -----
    static constexpr int kUpdateNotDone = 0;
    static constexpr int kUpdateDone = 1;
    static constexpr int kUpdateNoPattern = 0xFFFF;
    // A block takes the binding itself; a screen root and a block hand it to
    // their children, keeping the children's attributes; an object bound
    // to another source re-binds its arguments by position. The document
    // is marked modified for anything but a screen root.
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    // Objects only: the children's channels become argument indexes, the
    // arguments take the channels of list at the positions of table (up to
    // the first position outside list), the object is bound to sourceId and
    // the children's indexes become channels again.
    void RemapArguments(uint16_t sourceId, std::span<const uint16_t> table,
                        std::span<const ObjChannelRec> list);
    // Rebuilds an object or block from its library pattern, keeping its
    // place, its binding and (when windowed) its window settings; old
    // arguments are matched to the pattern's by name. kUpdateNotDone for a
    // screen root, without the channel base or when its list cannot be read.
    int UpdateFromLibrary();

    // ----- local window -----
    // 0 nothing done, 1 done, 2 the existing local window was only moved.
    // A windowed Object makes its local window in the given view, and its
    // children then draw, answer the mouse and repaint in that window.
    int SetOwnerWnd(WindowId window) override;
    // Children forget their windows; a windowed Object's local window goes.
    void DetachWnd() override;
    // Places the Object at (x, y); a windowed Object keeps its children where
    // they are and takes the room of its window frame and margins.
    int BeginCreate(int x, int y, WindowId view) override;
    // The local window made again in the active view (after its options
    // changed); made for the first time when there is none.
    void RecreateWindow();
    // The local window, 0 while there is none (it may have gone since).
    WindowId LocalWindow() const { return m_localWindow; }
    // True when the local window exists as a window.
    bool HasLiveWindow() const;
    // Maps a DC of the local window's client area of a size: the children's
    // coordinates, y up, with their origin the margin away from the lower
    // left corner.
    void PrepareObjWndDC(CDC& dc, CSize client) const;

    // "SKV" for a screen root, "OBJ" for an object or block, with the
    // children inside.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // The block value that "Use Buffer" children show.
    uint32_t BufferValue() const override { return m_blockValue; }

    // ----- binary body -----
    // The Object part of the record, as the screen record also stores it on
    // its own. standalone: a copy of the screen that carries its own size.
    void WriteBody(BinaryWriter& w, bool standalone) const;
    // Reads the Object part; all or nothing, as Load.
    void ReadBody(BinaryReader& r);
    // The same, and with wholeOnly the part is taken only when it ends
    // where the reader's data end; false (this Object as it was) otherwise.
    bool ReadBody(BinaryReader& r, bool wholeOnly);
    // The same into a root just made, which its reader drops when the body
    // fails: read in place, numbering the forms as ReadBody does.
    void ReadBodyNew(BinaryReader& r);
    // Steps over an Object part the way ReadBody reads it, without making
    // its forms: its fields, then each form by the length of its frame.
    // False, the reader anywhere, where that cannot be told apart from
    // reading it (a layout without lengths, UTF-16 text not, arguments, a
    // count or length the data cannot hold); ReadBody then has the say.
    static bool StepOverBody(BinaryReader& r);
    // u32 count, then count records of 44 bytes; nothing without arguments.
    void WriteArguments(BinaryWriter& w) const;

    // ----- children -----
    const ChildList& StaticChildren() const { return m_staticChildren; }
    const ChildList& DynamicChildren() const { return m_dynamicChildren; }
    // Appends to the static or dynamic list; a dynamic form takes a new
    // identifier from newIdFrom when it is given. The form becomes the last
    // added child; returns it.
    CSkvItem* AddChild(std::unique_ptr<CSkvItem> form, bool toStatic,
                       IItemScreen* newIdFrom = nullptr);
    // Into the static list when the form is static, else the dynamic list.
    CSkvItem* AddChild(std::unique_ptr<CSkvItem> form, IItemScreen* newIdFrom = nullptr) {
        const bool toStatic = form && form->IsStatic();
        return AddChild(std::move(form), toStatic, newIdFrom);
    }
    // Takes a child out of either list; null when it is not a child.
    std::unique_ptr<CSkvItem> RemoveChild(CSkvItem* child);
    // Takes every child of one list out, in order, as RemoveChild would
    // one at a time; the list is left empty.
    ChildList TakeChildren(bool fromStatic);
    // Detaches the dynamic children from their windows, then deletes every
    // child; the lists stay.
    void DeleteChildren();
    // Gives target a clone of every child (target has none), moved by
    // (-left, -top) of the bounding rectangle with shift; with keepIds the
    // channel-bound clones keep the identifiers of their originals. The
    // clones' references move from this Object to target.
    void CopyChildrenTo(CObjectCtl& target, bool shift, bool keepIds) const;
    // Static plus dynamic children, nested Objects' children counted too.
    int CountItems() const;
    CSkvItem* LastAdded() const { return m_lastAdded; }
    void ClearLastAdded() { m_lastAdded = nullptr; }
    // Moves every child by (left, top) of the item rectangle, or back.
    void OffsetChildren(bool toScreen);
    // Each child copies its counterpart of the same kind, list by list.
    void CopyChildStates(const CObjectCtl& other);
    // Each dynamic child takes the identifier of its counterpart.
    void CopyChildIds(const CObjectCtl& other);
    // The first dynamic child with the identifier, or null.
    CCtl* FindChildById(int32_t id) const;
    // RepaintChanged of the Object, then of every static and dynamic child.
    virtual void RepaintAll();
    // The block value from the channel of the first child bound to the
    // block; 0 when the read fails.
    void ReadArgumentValue();
    // Windowed Objects: a rectangle of the window's client area moved by
    // the margin into the children's coordinates.
    void AdjustForMargin(RECT& rect) const;
    // The local window's style and ex-style from the window options.
    static void GetObjectWindowStyle(uint16_t options, bool emulating, uint32_t& style,
                                     uint32_t& exStyle);
    // A block becomes the buffer owner of its "Use Buffer" children, which
    // others lose; nothing for other kinds.
    void LinkChildWindows();

    // ----- fields -----
    uint8_t ObjectKind() const { return m_objectKind; }
    void SetObjectKind(uint8_t kind) { m_objectKind = kind; }
    bool IsScreenRoot() const { return m_objectKind == kScreenRoot; }

    const QString& LibraryFileName() const { return RareOrNone().libraryFileName; }
    void SetLibraryFileName(const QString& name) {
        SetRare(&Rare::libraryFileName, name.left(kMaxLibraryNameLength));
    }
    const QString& PatternName() const { return m_patternName; }
    void SetPatternName(const QString& name) { m_patternName = name.left(kMaxPatternNameLength); }
    // Copies each name that is given.
    void SetNames(const QString* libraryFileName, const QString* patternName);
    const QString& Caption() const { return RareOrNone().caption; }
    void SetCaption(const QString& caption) {
        SetRare(&Rare::caption, caption.left(kMaxCaptionLength));
    }

    const std::array<uint8_t, 8>& OptionBytes() const { return m_options; }
    void SetOptionBytes(const std::array<uint8_t, 8>& bytes) { m_options = bytes; }
    bool HasArgumentRecords() const { return m_options[0] & kOptionArgumentRecords; }
    void SetArgumentRecordsFlag() { m_options[0] |= kOptionArgumentRecords; }
    bool HasOwnSize() const { return m_options[0] & kOptionOwnSize; }
    void SetOwnSize(bool on) { SetOption(kOptionOwnSize, on); }
    bool IsDiscrete() const { return m_options[0] & kOptionDiscrete; }
    void SetDiscrete(bool on) { SetOption(kOptionDiscrete, on); }

    // The argument table; setting a non-empty one sets the records flag.
    const std::vector<ObjChannelRec>& Arguments() const { return m_arguments; }
    void SetArguments(std::vector<ObjChannelRec> arguments);

    uint32_t BlockValue() const { return m_blockValue; }
    void SetBlockValue(uint32_t value) { m_blockValue = value; }
    bool ValueChanged() const { return m_valueChanged; }
    void SetValueChanged(bool changed) { m_valueChanged = changed; }
    int32_t ScreenNumber() const { return m_screenNumber; }
    void SetScreenNumber(int32_t number) { m_screenNumber = number; }
    uint8_t AccessByte() const { return m_accessByte; }
    void SetAccessByte(uint8_t access) { m_accessByte = access; }
    uint32_t LastSysCommand() const { return m_lastSysCommand; }
    void SetLastSysCommand(uint32_t command) { m_lastSysCommand = command; }

    // A screen root's own size; an object's size as last saved.
    CSize ObjectSize() const { return m_size; }
    void SetObjectSize(CSize size) { m_size = size; }
    int32_t Margin() const { return m_margin; }
    void SetMargin(int32_t margin) { m_margin = margin; }
    // For a windowed Object: a negative margin becomes 0, and one of at
    // least half the larger side of the item rectangle a quarter of that
    // side. Answers the margin; 0 and nothing changed when not windowed.
    int32_t ClampMargin();
    uint32_t WindowStyle() const { return m_windowStyle; }
    void SetWindowStyle(uint32_t style) { m_windowStyle = style; }
    uint32_t WindowExStyle() const { return m_windowExStyle; }
    void SetWindowExStyle(uint32_t style) { m_windowExStyle = style; }
    uint16_t WindowOptions() const { return m_windowOptions; }
    void SetWindowOptions(uint16_t options) { m_windowOptions = options; }
    bool HasWindow() const { return m_windowOptions & kWindowShown; }

    bool UsesNodeBackground() const { return m_useNodeBackground; }
    void SetUsesNodeBackground(bool on) { m_useNodeBackground = on ? 1 : 0; }
    bool UsesOwnBackground() const { return m_useOwnBackground; }
    void SetUsesOwnBackground(bool on) { m_useOwnBackground = on ? 1 : 0; }
    const std::optional<ObjectBackground>& Background() const { return RareOrNone().background; }
    // The bitmap entry of the background reference in the context's media
    // set; null without a reference or set.
    IBitmapMediaEntry* BackgroundEntry() const {
        return m_backgroundPicture.Get(Context().BitmapMedia(), RareOrNone().background);
    }
    // An empty name is no picture.
    void SetBackground(std::optional<ObjectBackground> background);

    IObjectScreen* OwningScreen() const { return m_owningScreen; }
    void SetOwningScreen(IObjectScreen* screen) { m_owningScreen = screen; }

private:
    void SetOption(uint8_t bit, bool on) {
        m_options[0] = on ? m_options[0] | bit : m_options[0] & ~bit;
    }
    // The body into this Object, which is a fresh one that nobody sees until
    // the whole body has been read.
    void ReadBodyFields(BinaryReader& r);
    void ReadArguments(BinaryReader& r, uint32_t count);
    // The size field: what the Object's size is when it is written.
    CSize WrittenSize(bool standalone) const;
    void ReadChildren(BinaryReader& r, ChildList& list, bool toStatic);
    std::unique_ptr<CSkvItem> ReadFramedChild(BinaryReader& r, bool toStatic);
    // The record of a form that could not be read (failure says why; null:
    // no form class for its kind), kept as stored, warned about.
    std::unique_ptr<CSkvItem> KeptAsStored(BinaryReader& r, qint64 at, qint64 recordAt,
                                           ItemKind kind, bool toStatic, const QString* failure);
    // The fields a body does not carry, for a reader that starts from them.
    void CopyBodyFieldsFrom(const CObjectCtl& other);
    void TakeBodyFrom(CObjectCtl& other);
    void AfterBodyRead();
    // "screen \"Main\"" and the like, for messages.
    QString Describe() const;
    ILocalWindows* Windows() const { return Context().LocalWindows(); }
    // Draws a windowed Object's children with its local window as their
    // window; partial redraws only the forms that have dynamics.
    void DrawWindowChildren(CDC* dc, bool fullRepaint);
    // A windowed Object on paper: its window frame with the caption bar, the
    // background and the children.
    void PrintWindowed(CDC& dc);
    // The local window shown minimised, normally or hidden after the options
    // and the last system command.
    void ShowForEmulation(bool on);
    bool PassMouse(bool down, WindowId window, int x, int y, const CCtlGeometry* transform,
                   uint32_t flags);

    QString m_patternName;
    ChildList m_staticChildren;
    ChildList m_dynamicChildren;
    uint8_t m_objectKind = kScreenRoot;
    std::vector<ObjChannelRec> m_arguments;
    std::array<uint8_t, 8> m_options{};
    uint32_t m_blockValue = 0;
    bool m_valueChanged = false;
    int32_t m_screenNumber = 0;
    uint8_t m_accessByte = 0;
    uint32_t m_lastSysCommand = 0;
    WindowId m_localWindow = 0;  // owned through ILocalWindows while windowed
    CSize m_size{0, 0};
    int32_t m_margin = kDefaultMargin;
    uint32_t m_windowStyle = kDefaultWindowStyle;
    uint32_t m_windowExStyle = kDefaultWindowExStyle;
    uint16_t m_windowOptions = 0;
    uint8_t m_useNodeBackground = 1;
    uint8_t m_useOwnBackground = 0;
    // Fields few Objects set, kept apart so that the others do not pay for
    // them; null while all are empty.
    struct Rare {
        QString libraryFileName;
        QString caption;
        std::optional<ObjectBackground> background;
    };
    static const Rare kNoRare;
    const Rare& RareOrNone() const { return m_rare ? *m_rare : kNoRare; }
    template <typename T>
    void SetRare(T Rare::*field, T value) {
        if (!m_rare) {
            if (value == T{}) return;
            m_rare = std::make_unique<Rare>();
        }
        (*m_rare).*field = std::move(value);
    }
    void CopyRareFrom(const CObjectCtl& other) {
        if (!other.m_rare)
            m_rare.reset();
        else if (m_rare)
            *m_rare = *other.m_rare;
        else
            m_rare = std::make_unique<Rare>(*other.m_rare);
    }
    std::unique_ptr<Rare> m_rare;
    mutable BackgroundPicture m_backgroundPicture;
    CSkvItem* m_lastAdded = nullptr;          // observed; one of the children
    IObjectScreen* m_owningScreen = nullptr;  // observed; the screen record
};
