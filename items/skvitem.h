#pragma once
// The base of every graphic form of a screen: identifier, style and state
// flags, pen, colours, the form rectangle (screen coordinates, y up), the
// name, an own geometry record, the dynamics that move, scale or turn it and
// the window that shows it. Its virtual operations are the one interface
// through which views, undo, readers, writers and emulation handle any form.

#include <QRegion>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "items/channelbinding.h"
#include "items/ctlgeometry.h"
#include "items/itemcommands.h"
#include "items/itemcontext.h"
#include "items/itemstyle.h"
#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

class CDC;
class XmlOut;

using ItemKind = uint16_t;

// Kind codes the item base knows by number.
constexpr ItemKind kKindDynamicText = 200;
constexpr ItemKind kKindMulticolorAlarms = 207;
constexpr ItemKind kKindGraphicAlarms = 208;
constexpr ItemKind kKindObject = 210;
constexpr ItemKind kKindRunningLine = 211;
constexpr ItemKind kKindMoving = 1134;
constexpr ItemKind kKindScaling = 1135;
constexpr ItemKind kKindRotating = 1136;

// The item rectangle's edges as fractions of a parent rectangle.
struct RelativePos {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Every form is its own style face (IItemStyle); its command face
// (IItemCommands) is a small object of its own, made when it is first asked
// for, so that the many forms nobody asks do not carry a second interface.
class CSkvItem : public IItemStyle {
public:
    // Style flags (stored).
    static constexpr uint16_t kStyleTransparent = 0x0001;
    static constexpr uint16_t kStyleUseBuffer = 0x0002;
    static constexpr uint16_t kStyleHasDynamics = 0x0004;
    static constexpr uint16_t kStyleHasName = 0x0008;
    static constexpr uint16_t kStyleChannelRange = 0x0020;
    static constexpr uint16_t kStyleVertical = 0x0040;

    // State flags (run time; also stored).
    static constexpr uint16_t kStateShow = 0x0001;
    static constexpr uint16_t kStateChanged = 0x0008;
    static constexpr uint16_t kStateTrend = 0x0010;
    static constexpr uint16_t kStateChannelBound = 0x0020;
    static constexpr uint16_t kStateHidden = 0x0040;
    static constexpr uint16_t kStateCommandsOff = 0x0100;
    static constexpr uint16_t kStateEmulation = 0x0200;
    static constexpr uint16_t kStateRepaint = 0x0400;
    static constexpr uint16_t kStateTakeDisplay = 0x0800;
    // Hidden and emulation state never reach a file.
    static constexpr uint16_t kStateStoredMask = 0xFDBF;

    // Edit states.
    static constexpr uint16_t kEditIdle = 0;
    static constexpr uint16_t kEditCreating = 1;
    static constexpr uint16_t kEditSelected = 2;
    static constexpr uint16_t kEditTracked = 3;
    static constexpr uint16_t kEditVertices = 4;

    static constexpr int kMaxNameLength = 79;
    // The palette indexes a form starts with.
    static constexpr uint16_t kInitialForeground = 15;
    static constexpr uint16_t kInitialBackground = 27;

    // Null means the stateless default context.
    explicit CSkvItem(IItemContext* ctx = nullptr);
    virtual ~CSkvItem();
    CSkvItem(const CSkvItem&) = delete;
    CSkvItem& operator=(const CSkvItem&) = delete;

    // Forms of a load come from its pool (items/formpool.h); any owner
    // deletes them as usual.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;
    // A form aligned beyond 16 bytes is allocated apart.
    static void* operator new(std::size_t size, std::align_val_t align) {
        return ::operator new(size, align);
    }
    static void operator delete(void* block, std::align_val_t align) noexcept {
        ::operator delete(block, align);
    }

    // ----- virtual operations -----
    virtual const char* GetRuntimeClass() const { return "CSkvItem"; }

    virtual void SetBinding(const ChannelBinding& binding, bool keepAttribute);
    virtual void MapChannelsToIndex(std::span<const ObjChannelRec> table);
    virtual void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                    std::span<const ObjChannelRec> channelTable);
    // Drawn and display rectangles := the item rectangle.
    virtual void RecalcRects();
    virtual LOGFONT* GetFontRecord() { return nullptr; }
    virtual uint8_t* GetStyleByte() { return nullptr; }
    virtual uint16_t* GetJustification() { return nullptr; }
    // Appends the bindings of the form (here: of its dynamics); false when
    // one of them fails.
    virtual bool CollectBindings(std::vector<ItemBindingRec>& out);
    virtual void CopyReferencedFiles() {}
    virtual void StoreRelativePos(const CRect& parent, int mode);
    virtual void ApplyRelativePos(const CRect& parent);
    virtual void FitToRect(const CRect& parent);
    virtual void DrawBoundsFrame(CDC* dc);
    virtual void SetName(const QString& text);
    // Assigns the name when there is one, else leaves text unchanged.
    virtual void GetName(QString& text) const;
    virtual uint16_t GetIconId() const { return 0; }
    virtual void ClearName();
    virtual void SetColorRgb(bool foreground, COLORREF color, bool repaint);
    virtual void SetColorIndex(bool foreground, uint16_t index, bool repaint);
    virtual uint16_t GetColorIndex(bool foreground) const;
    virtual bool GetToolTip(WindowId window, QString& text, int x, int y,
                            const CCtlGeometry* transform);
    // Adds the form's bindings to the groups; the first count entries are in
    // use, a binding with a new key takes entry count (appended when the
    // array is full). textForms collects forms that want texts.
    virtual void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                      bool ordinaryPass, std::vector<CCtl*>* textForms);
    // The raw 4 bytes of a value (integer bits or an f32) and its status.
    virtual void SetValue(uint32_t raw, uint16_t flags);
    virtual void CountBindings(int& count, int& apartCount);
    virtual bool CountsApart() const { return false; }
    // 0 no rotation, 1 quarter turns only, 2 any angle.
    virtual uint16_t CanRotate() const { return 2; }
    virtual bool CanMove() const { return true; }
    virtual bool CanResize(bool flag) const;
    virtual bool IsLineLike() const { return false; }
    virtual int SetOwnerWnd(WindowId window);
    virtual void DetachWnd();
    virtual void GetRect(RECT& out) const;
    // The largest x and y that the form reaches.
    virtual CPoint GetExtent() const;
    virtual void Draw(CDC* dc, const CCtlGeometry* transform);
    virtual void RepaintChanged(bool takeOver);
    // The rectangle's two corners through transform, then the own geometry.
    virtual void TransformRect(RECT& rect, const CCtlGeometry* transform) const;
    virtual void SetHidden(WindowId window, bool hide);
    virtual bool HitTestPoint(int x, int y, const CCtlGeometry* transform) const;
    virtual bool OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                               uint32_t flags);
    virtual bool OnLButtonUp(WindowId window, int x, int y, const CCtlGeometry* transform,
                             uint32_t flags);
    virtual bool OnMouseDrag(int x, int y);
    virtual void EndMouseDrag() {}
    virtual bool IsVisible() const;
    // The area of the form's figure through transform and its own geometry,
    // in screen coordinates (GDI pixels: right and bottom edges left out);
    // nullopt for forms without an area.
    virtual std::optional<QRegion> CreateRegion(const CCtlGeometry* transform);
    // After a screen is loaded: resolve forms named by identifier.
    virtual void ResolveReferences(CSkvItem* root);
    virtual ItemKind GetKind() const { return 0; }
    // Reads the record after its kind code.
    virtual void Load(BinaryReader& r);
    // The same into a form just made, which its reader drops when the
    // record fails: a form may then read in place, without keeping itself
    // whole through a failure.
    virtual void LoadNew(BinaryReader& r) { Load(r); }
    virtual void SetEmulation(bool on, WindowId view, bool recalculate);
    virtual CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform);
    virtual void SetShowAtStart(bool show);
    virtual void EnterEmulation(bool on, WindowId view);
    // Repaints rect (screen coordinates), or the item rectangle when null.
    virtual void InvalidateRect(const CRect* rect);
    virtual bool IsStatic() const { return true; }
    virtual CPoint* HitVertex(int x, int y);
    virtual CPoint* MoveVertex(int x, int y);
    virtual void UpdateRectFromPoints() {}
    // Writes the whole record, starting with the given kind code.
    virtual void Save(BinaryWriter& w, ItemKind kind) const;
    // The whole record under the form's own kind, also where Save writes
    // none (a media form that refers to nothing, which a list leaves out):
    // a record that holds the form (a shape form's) cannot leave it out.
    virtual void SaveWhole(BinaryWriter& w) const { Save(w, GetKind()); }
    // While the form is drawn out: its second corner (or last point)
    // follows the mouse; the view draws the inverted figure around it.
    virtual void DrawTracking(WindowId window, int x, int y);
    virtual void CopyFrom(const CSkvItem& source);
    virtual std::unique_ptr<CSkvItem> Clone() const;
    virtual void Offset(int dx, int dy);
    virtual void AssignNewId(IItemScreen& screen);
    virtual int BeginCreate(int x, int y, WindowId view);
    virtual int SetEndPoint(int x, int y);
    virtual void SetEditState(uint16_t state);
    virtual bool CanEditVertices() const { return false; }
    virtual void ShowProperties(WindowId view);
    virtual void DrawTrackingOutline(CDC* dc, const CCtlGeometry* tracking);
    // The form that a dynamic moves, scales or turns: the item whose list
    // holds it. Nothing for other forms.
    virtual void SetDynamicTarget(CSkvItem* target);
    // The attributes every form writes into its XML start tag ("ID2", "X",
    // "Y", "CX", "CY", "BKC", "FGC"); no element name. Y is flipped against
    // the page height; normalise writes the normalised rectangle.
    virtual void WriteXml(XmlOut& out, int pageHeight, bool normalise) const;
    // The content of the form's element after its attributes; true when it
    // wrote any (the start tag is then closed and an end tag follows), false
    // when the element can be closed with "/>". Here: the dynamics.
    virtual bool WriteXmlChildren(XmlOut& out, int pageHeight) const;

    // ----- style and command faces (itemstyle.cpp, itemcommands.cpp) -----
    HRESULT QueryInterface(const IID& iid, void** out) final;
    uint32_t AddRef() final { return 0; }
    uint32_t Release() final { return 0; }
    HRESULT SetProperty(IPropertySource* source) final;
    HRESULT UpdateDependentProperties(IPropertySource* source, IPropertyList* list) override;
    HRESULT SupportsProperty(uint32_t kind, bool* supported) final;
    HRESULT GetPropertyTable(std::vector<PropertyItem>* table) override;
    // The command face (IItemCommands), the form's for its life; the same
    // object that QueryInterface answers for IItemCommands.
    IItemCommands& ActionFace();
    // The four command operations answer E_NOTIMPL for forms without
    // commands; the command face forwards to them.
    virtual HRESULT GetActionRecords(std::vector<ActionRecord>* records);
    virtual HRESULT SetActionRecords(const ActionRecord* records, uint32_t count);
    virtual HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags);
    virtual HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags);
    HRESULT IsActionAllowed(uint32_t actionNameId, bool* allowed);
    // Applies one property that SetProperty got from its source: S_OK when
    // the property number is one the form applies, S_FALSE otherwise.
    virtual HRESULT ApplyProperty(const PropertyItem& item);
    // The property kinds the form takes.
    virtual bool TakesProperty(uint32_t kind);
    virtual bool AllowsAction(uint32_t actionNameId) const;

    // ----- non-virtual helpers -----
    bool IsTransparent() const { return m_style & kStyleTransparent; }
    void SetTransparent() { m_style |= kStyleTransparent; }
    void ClearTransparent() { m_style &= ~kStyleTransparent; }
    bool UsesChannelRange() const { return m_style & kStyleChannelRange; }
    bool CommandsAllowed() const { return !(m_state & kStateCommandsOff); }
    bool IsFormSelected() const {
        return m_editState == kEditSelected || m_editState == kEditVertices;
    }
    // This item when (x, y) is inside the normalised item rectangle.
    CSkvItem* IsPointInRect(int x, int y);
    void DrawVertexHandle(CDC* dc, int x, int y) const;
    // Inverting drawing while the form is drawn out with the mouse.
    void BeginXorMode(CDC* dc) const;
    void EndXorMode(CDC* dc) const;

    // Dynamics: owned; the style flag 0x4 marks a non-empty list.
    const std::vector<std::unique_ptr<CSkvItem>>& Dynamics() const {
        return ExtrasOrNone().dynamics;
    }
    bool HasDynamics() const { return m_extras && !m_extras->dynamics.empty(); }
    CSkvItem* FindDynamic(ItemKind kind) const;
    void AddDynamic(std::unique_ptr<CSkvItem> dynamic);
    std::unique_ptr<CSkvItem> RemoveDynamic(CSkvItem* dynamic);
    void DeleteDynamics();
    // Each dynamic replaced by a copy of itself, as copying the form makes
    // them (with identifiers of their own).
    void RenewDynamics();
    // The "TRSF" element into which every dynamic writes its attributes
    // (normalised); nothing without dynamics. True when it wrote it.
    bool WriteXmlDynamics(XmlOut& out, int pageHeight) const;
    // The attributes of WriteXml from their values, colours as RGB.
    static void WriteXmlCommon(XmlOut& out, int32_t id, long long x, long long y, long long cx,
                               long long cy, COLORREF background, COLORREF foreground);

    // ----- fields -----
    IItemContext& Context() const { return *m_ctx; }
    // Takes the identifier that a form made and deleted here would have
    // taken, so that a reader that leaves out a form in between numbers
    // the forms after it as before.
    static void SkipId();
    // The process-unique "ID2" identifier; never stored.
    int32_t Id() const { return m_id; }

    // The forms made on a thread while a record is open there are listed in
    // the order made and numbered only later, by the thread that takes
    // their identifiers: a screen read on a thread of its own then numbers
    // its forms exactly as if the thread reading the node had made them.
    class IdRecord {
    public:
        IdRecord() = default;
        IdRecord(const IdRecord&) = delete;
        IdRecord& operator=(const IdRecord&) = delete;
        // The record open on this thread while the scope lives (none nested).
        class Scope {
        public:
            explicit Scope(IdRecord& record);
            ~Scope();
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;

        private:
            IdRecord* m_previous;
        };
        // Takes the identifiers of the forms listed, deleted ones included,
        // on this thread, as many calls of the constructor would.
        void TakeIds();
        // Gives the forms still alive the identifiers taken; any thread.
        void Number();
        // How many forms are listed; the forms listed after the first n
        // (all deleted) are forgotten.
        size_t Size() const { return m_forms.size(); }
        void DropFrom(size_t n) { m_forms.resize(std::min(n, m_forms.size())); }

    private:
        friend class CSkvItem;
        std::vector<CSkvItem*> m_forms;                    // by stand-in number; null once deleted
        std::vector<std::pair<int32_t, uint32_t>> m_runs;  // first identifier, count
    };

    uint16_t Style() const { return m_style; }
    void SetStyle(uint16_t style) { m_style = style; }
    uint16_t State() const { return m_state; }
    void SetState(uint16_t state) { m_state = state; }
    uint16_t EditState() const { return m_editState; }
    uint8_t LineStyle() const { return m_lineStyle; }
    void SetLineStyle(uint8_t style) { m_lineStyle = style; }
    uint8_t LineWidth() const { return m_lineWidth; }
    void SetLineWidth(uint8_t width) { m_lineWidth = width; }

    const QString& Name() const { return ExtrasOrNone().name; }
    bool HasName() const { return m_extras && !m_extras->name.isEmpty(); }

    const CRect& ItemRect() const { return m_rect; }
    // The drawn and display rectangles stay where they are when the item
    // rectangle changes.
    void SetItemRect(const CRect& rect);
    CRect DrawnRect() const { return EdgesToRect(m_drawnEdges, &Extras::drawnRect); }
    void SetDrawnRect(const CRect& rect) { StoreEdges(m_drawnEdges, &Extras::drawnRect, rect); }
    CRect DisplayRect() const { return EdgesToRect(m_displayEdges, &Extras::displayRect); }
    void SetDisplayRect(const CRect& rect) {
        StoreEdges(m_displayEdges, &Extras::displayRect, rect);
    }
    const RelativePos& RelativePosition() const { return ExtrasOrNone().relPos; }

    // The own geometry record: null when the form has no transform.
    CCtlGeometry* Geometry() const { return m_extras ? m_extras->geometry.get() : nullptr; }
    CCtlGeometry& EnsureGeometry();
    void ClearGeometry() {
        if (m_extras) m_extras->geometry.reset();
    }

    WindowId OwnerWnd() const { return m_owner; }

protected:
    // The item rectangle's corners through transform, then the own geometry.
    void TransformCorners(CPoint* points, int count, const CCtlGeometry* transform) const;
    // Edges of the written record's style word: the flags that need their
    // data (name, dynamics) follow what is there.
    uint16_t StoredStyle() const;
    void SetOwner(WindowId window) { m_owner = window; }
    // The colours a new form of a kind starts with, set by its constructor
    // without a call for each (thousands of forms are made by a load).
    void SetInitialColors(uint16_t foreground, uint16_t background) {
        m_foreground = foreground;
        m_background = background;
    }
    void SetEditStateSilently(uint16_t state) { m_editState = state; }

private:
    class CommandFace;
    // The parts of Load for records with dynamics or not held whole.
    void LoadFields(BinaryReader& r);
    void LoadDynamics(BinaryReader& r);
    void LoadName(BinaryReader& r);
    // What few forms have: kept apart, so that the others do not pay for it.
    struct Extras {
        constexpr Extras() = default;
        ~Extras();
        RelativePos relPos;
        QString name;  // empty when the form has no name
        std::unique_ptr<CCtlGeometry> geometry;
        std::vector<std::unique_ptr<CSkvItem>> dynamics;
        // A drawn or display rectangle too far from the item rectangle for
        // its edge offsets.
        CRect drawnRect;
        CRect displayRect;
        std::unique_ptr<CommandFace> commands;
    };
    static const Extras kNoExtras;
    const Extras& ExtrasOrNone() const { return m_extras ? *m_extras : kNoExtras; }
    Extras& MutableExtras();

    // A rectangle as the offsets of its edges from the item rectangle's,
    // which nearly always fit in a byte (a pen's width and a few pixels);
    // kFar in left when they do not and the rectangle is kept in the extras,
    // kOrigin for the empty rectangle at (0, 0) that a form starts with
    // (it stays there while the form is placed and read).
    using EdgeOffset = int8_t;
    struct EdgeOffsets {
        EdgeOffset left;
        EdgeOffset top;
        EdgeOffset right;
        EdgeOffset bottom;
    };
    static constexpr EdgeOffset kFar = INT8_MIN;
    static constexpr EdgeOffset kOrigin = INT8_MIN + 1;
    static constexpr bool IsNear(int64_t d) { return d > kOrigin && d <= INT8_MAX; }
    CRect EdgesToRect(const EdgeOffsets& edges, CRect Extras::*far) const {
        if (edges.left == kFar) return (*m_extras).*far;
        if (edges.left == kOrigin) return CRect(0, 0, 0, 0);
        return CRect(m_rect.left + edges.left, m_rect.top + edges.top, m_rect.right + edges.right,
                     m_rect.bottom + edges.bottom);
    }
    void StoreEdges(EdgeOffsets& edges, CRect Extras::*far, const CRect& rect);
    // The stand-in number of a form made while an IdRecord is open.
    static int32_t RecordForm(IdRecord& record, CSkvItem* form);

    // Small fields first and together: every form of a screen pays for
    // padding between them.
    IItemContext* m_ctx;
    uint16_t m_style = 0;
    uint8_t m_lineStyle = 0;
    uint8_t m_lineWidth = 0;
    int32_t m_id;
    uint16_t m_foreground = kInitialForeground;
    uint16_t m_background = kInitialBackground;
    uint16_t m_state = kStateShow;
    uint16_t m_editState = kEditIdle;
    CRect m_rect{0, 0, 1, 1};
    // Both empty at (0, 0) to begin with.
    EdgeOffsets m_drawnEdges{kOrigin, 0, 0, 0};
    EdgeOffsets m_displayEdges{kOrigin, 0, 0, 0};
    std::unique_ptr<Extras> m_extras;  // null until one of them is set
    WindowId m_owner = 0;
};

// The command face of a form: its calls go to the form's own operations.
class CSkvItem::CommandFace final : public IItemCommands {
public:
    explicit CommandFace(CSkvItem& item) : m_item(item) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
        return m_item.QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    HRESULT GetActionRecords(std::vector<ActionRecord>* records) override {
        return m_item.GetActionRecords(records);
    }
    HRESULT SetActionRecords(const ActionRecord* records, uint32_t count) override {
        return m_item.SetActionRecords(records, count);
    }
    HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags) override {
        return m_item.SetActionOptions(accessMask, flags);
    }
    HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags) override {
        return m_item.GetActionOptions(accessMask, flags);
    }
    HRESULT IsActionAllowed(uint32_t actionNameId, bool* allowed) override {
        return m_item.IsActionAllowed(actionNameId, allowed);
    }

private:
    CSkvItem& m_item;
};
