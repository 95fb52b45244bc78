/*
 * Answers the context and channel calls of items from public fields and keeps what they asked for,
 * so a test sets the fields, runs the form and then looks at the counters and lists. The channel
 * part is a small in-memory table: a successful write lands in it and later reads see the value.
 * The context hands out pointers to its own channels and painter, so it must outlive whatever
 * holds them.
 */
#pragma once
// A context for item tests: settings and answers in plain fields, and a
// record of what the forms asked for (repaints, beeps, warnings, channel
// reads and writes).

#include <map>
#include <optional>
#include <vector>

#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "platform/gdi/recordingdc.h"

class FakeChannels : public IChannelAccess {
public:
    struct Channel {
        uint16_t valueFlags = 0;
        std::map<uint8_t, uint32_t> values;
    };
    struct Write {
        uint16_t channel;
        uint8_t attribute;
        uint32_t raw;
        int32_t operatorId;
    };

    std::map<uint16_t, Channel> channels;
    // Forced results; S_OK means "answer from the table".
    HRESULT recordResult = S_OK;
    HRESULT readResult = S_OK;
    HRESULT writeResult = S_OK;
    int recordQueries = 0;
    int reads = 0;
    std::vector<Write> writes;

    // The query is counted before anything can fail, and a forced result wins over the table. On
    // either failure out is left untouched.
    HRESULT GetChannelRecord(uint16_t channel, ChannelRecordInfo& out) override {
        ++recordQueries;
        if (recordResult != S_OK) return recordResult;
        const auto it = channels.find(channel);
        if (it == channels.end()) return kChannelNotFound;
        out.valueFlags = it->second.valueFlags;
        out.exists = true;
        return S_OK;
    }
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t& raw) override {
        ++reads;
        if (readResult != S_OK) return readResult;
        const auto it = channels.find(channel);
        if (it == channels.end()) return kChannelNotFound;
        // Indexing the map adds a zero for an attribute that was not set, so a known channel
        // answers 0 with S_OK for it. Only an unknown channel gives kChannelNotFound.
        raw = it->second.values[attribute];
        return S_OK;
    }
    HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw,
                       int32_t operatorId) override {
        // A refused write leaves no trace in the list or the table, unlike reads, which are
        // counted even when they fail.
        if (writeResult != S_OK) return writeResult;
        writes.push_back({channel, attribute, raw, operatorId});
        // Creates the channel if it is missing, so a write to an unknown channel succeeds and
        // later queries find it, with valueFlags 0.
        channels[channel].values[attribute] = raw;
        return S_OK;
    }
};

class FakeItemContext : public IItemContext {
public:
    struct Invalidation {
        WindowId window;
        CRect rect;
        bool whole;  // InvalidateWindow
        // Compares whole as well, so a window invalidation differs from a screen invalidation with
        // an empty rectangle.
        friend bool operator==(const Invalidation& a, const Invalidation& b) {
            return a.window == b.window && a.rect == b.rect && a.whole == b.whole;
        }
    };

    bool emulating = false;
    uint32_t operatorRights = 0xFF;
    int32_t operatorId = 0;
    bool firstPass = false;
    int deliveredAttribute = -1;
    int tolerance = 5;
    uint16_t paletteIndex = 0;
    std::optional<LOGFONT> windowFont;
    bool connected = true;
    FakeChannels channels;
    std::map<WindowId, WindowKind> windows;
    WindowId activeView = 0;
    bool frameClosing = false;
    RecordingDC dc;
    // The document's drawing kit; its DC stays null until a test sets it.
    CItemPainter painter{this};
    // The local windows of windowed Objects; none unless a test sets them.
    ILocalWindows* localWindows = nullptr;
    // The clock and the emulation channel table's time; the system clock
    // while unset.
    std::optional<int64_t> clock;
    std::optional<int64_t> emulationTime;
    std::vector<ChannelSlot> tableEntries;
    std::map<uint8_t, QString> attributeNames;

    std::vector<Invalidation> invalidations;
    std::vector<QString> warnings;
    int missingChannelWarnings = 0;
    int beeps = 0;
    COLORREF lastPaletteQuery = 0;

    bool IsEmulating() const override { return emulating; }
    // Outside emulation everything is allowed. While emulating, one shared bit is enough: rights
    // 0x05 pass mask 0x04 but not 0x02, and a mask of 0 is refused.
    bool HasCommandRight(uint32_t accessMask) const override {
        return !emulating || (operatorRights & accessMask) != 0;
    }
    int32_t OperatorId() const override { return operatorId; }
    bool IsFirstDistributionPass() const override { return firstPass; }
    int DeliveredAttribute() const override { return deliveredAttribute; }
    int HitTolerance() const override { return tolerance; }
    uint16_t NearestPaletteIndex(COLORREF c) const override {
        // The method is const in the interface, but the asked colour must be kept for the test, so
        // the context object itself must not be declared const.
        const_cast<FakeItemContext*>(this)->lastPaletteQuery = c;
        return paletteIndex;
    }
    std::optional<LOGFONT> CurrentWindowFont() const override { return windowFont; }
    // Checked on each call, so a test can drop or restore the connection midway; the table keeps
    // its contents meanwhile.
    IChannelAccess* Channels() override { return connected ? &channels : nullptr; }
    void WarnMissingChannels() override { ++missingChannelWarnings; }
    void Warn(const QString& message) override { warnings.push_back(message); }
    void MessageBeep() override { ++beeps; }
    // An id that was not registered in windows gives None.
    WindowKind WindowKindOf(WindowId id) const override {
        const auto it = windows.find(id);
        return it == windows.end() ? WindowKind::None : it->second;
    }
    void InvalidateScreenRect(WindowId view, const CRect& rect) override {
        invalidations.push_back({view, rect, false});
    }
    // Goes into the same list as the screen rectangles, so their relative order can be checked.
    void InvalidateWindow(WindowId id) override { invalidations.push_back({id, CRect(), true}); }
    WindowId ActiveViewId() const override { return activeView; }
    bool IsFrameClosing() const override { return frameClosing; }
    CItemPainter* Painter() override { return &painter; }
    ILocalWindows* LocalWindows() override { return localWindows; }
    int64_t CurrentTime() const override {
        // The qualified call reaches the base class's clock; an unqualified one would recurse. A
        // clock set to 0 still counts as set, since the optional is tested and not its value.
        return clock ? *clock : IItemContext::CurrentTime();
    }
    int64_t EmulationSeconds() const override {
        // Falls back in steps: emulationTime, then clock, then the base class's time.
        return emulationTime ? *emulationTime : CurrentTime();
    }
    // The span views the vector directly, so adding entries can leave an earlier span dangling.
    std::span<const ChannelSlot> ChannelTableEntries() const override { return tableEntries; }
    QString AttributeName(uint8_t code) const override {
        const auto it = attributeNames.find(code);
        return it == attributeNames.end() ? QString() : it->second;
    }
};
