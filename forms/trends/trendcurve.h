#pragma once
// One curve of a trend: the channel attribute it shows, its pen, colour and
// mark, the value range it is drawn against, an optional name (the label of
// a discrete trend) and, at run time, the ring of samples the trend fills.
// The trend owns its curves in display order; the curves page of the style
// bar keeps copies of its own while they are edited.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "suite/channelrecords.h"

class BinaryReader;
class BinaryWriter;
class CDC;

// What the curves list shows of a curve's binding: the object's, the
// channel's and the attribute's names, each cut to its field.
struct CurveBindingText {
    static constexpr int kObjectLength = 19;
    static constexpr int kChannelLength = 13;
    static constexpr int kAttributeLength = 22;

    QString object;
    QString channel;
    QString attribute;

    void Clear() { *this = CurveBindingText(); }
    void SetObject(const QString& text) { object = text.left(kObjectLength); }
    void SetChannel(const QString& text) { channel = text.left(kChannelLength); }
    void SetAttribute(const QString& text) { attribute = text.left(kAttributeLength); }
    bool IsEmpty() const { return object.isEmpty() && channel.isEmpty() && attribute.isEmpty(); }
};

class CTrendCurve {
public:
    // Marks on the sample points.
    static constexpr uint8_t kMarkNone = 0;
    static constexpr uint8_t kMarkSquare = 1;
    static constexpr uint8_t kMarkCross = 2;
    static constexpr uint8_t kMarkPlus = 3;
    static constexpr uint8_t kMarkCircle = 4;
    // Channel attributes of a channel's lower and upper limit.
    static constexpr uint8_t kAttrLowLimit = 27;
    static constexpr uint8_t kAttrHighLimit = 26;
    static constexpr uint16_t kNoChannel = 0xFFFF;
    // The name and trace-scale fields exist from this version on.
    static constexpr uint16_t kVersionNamed = 0x5005;
    // The run-time tooltip text keeps at most this many characters.
    static constexpr int kTooltipLength = 39;
    // The longest name the curve dialog gives.
    static constexpr int kMaxDialogName = 200;
    // Slots of a curve in the emulation channel table: its value, lower and
    // upper limit.
    static constexpr int kSlotValue = 0;
    static constexpr int kSlotLow = 1;
    static constexpr int kSlotHigh = 2;

    CTrendCurve() = default;

    // Copies everything but the integer-channel flag and the tooltip; the
    // binding text is left empty. Without samples (or with a count of 0) the
    // sample buffer is empty and the count 0.
    void CopyFrom(const CTrendCurve& source, bool withSamples);
    // The other curve's name, or none.
    void CopyName(const CTrendCurve* source);

    // The record; the name and trace scale are read from version 0x5005 on
    // and always written (the name in UTF-16 whatever the file's encoding).
    // A name that runs past the record is refused.
    void Load(BinaryReader& r);
    void Save(BinaryWriter& w) const;

    // The channel number becomes its index in the table (0 when absent).
    void MapChannelsToIndex(std::span<const ObjChannelRec> table);
    // The index becomes the table entry's channel, and the value flags those
    // of the first record with that channel.
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> table,
                            std::span<const ObjChannelRec> records);

    // The name when there is one, else the tooltip text.
    QString Label() const;

    // ----- fields -----
    uint16_t sourceId = 0;
    uint16_t channel = 0;
    // Run time: the entries of the emulation channel table that carry the
    // value, the lower and the upper limit.
    uint16_t tableSlots[3] = {0, 0, 0};
    uint16_t attribute = 0;  // only the low 8 bits are used
    uint16_t valueFlags = 0;
    bool integerChannel = false;  // run time
    uint16_t penStyle = 0;        // 0 solid, 1 dash, 2 dot, 3 dash-dot
    uint16_t penWidth = 0;
    uint16_t colour = 127;
    uint8_t mark = kMarkNone;
    float low = 0.0f;
    float high = 100.0f;
    CurveBindingText bindingText;  // edit time only
    QString tooltip;               // run time
    bool traceScale = false;
    // One value per sample slot: f32 bits, or a discrete trend's raw value.
    std::vector<uint32_t> samples;

    // The name as stored: its code units including the terminating zero
    // (what the record counts), empty for no name.
    const QString& StoredName() const { return m_name; }
    void SetStoredName(const QString& units) { m_name = units; }
    // The name up to its first zero; empty without one.
    QString Name() const;
    bool HasName() const { return !m_name.isEmpty(); }
    // An empty text removes the name.
    void SetName(const QString& text);
    void ClearName() { m_name.clear(); }
    uint8_t Attribute() const { return uint8_t(attribute); }
    // The attributes the curve reads at run time: its own, then with
    // trace scale on an analogue channel its two limits.
    int UsedAttributes(uint8_t out[3]) const;

private:
    QString m_name;
};

// The mark of a sample point at (x, y), filled with a solid brush of the
// palette colour; the outline with the DC's current pen. Half size
// penWidth / 2 + 2.
void DrawCurveMark(CDC& dc, int x, int y, uint16_t colour, uint8_t mark, int penWidth);
