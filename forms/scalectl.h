#pragma once
// The Scaling dynamic (kind 1135): scales its target about a centre,
// horizontally, vertically or both, by a factor that follows the channel
// value from the start percentage at the minimum to the end percentage at
// the maximum.

#include "forms/rotatectl.h"

class CScaleCtl : public CRotateCtl {
public:
    static constexpr uint16_t kHorizontal = 0x1;
    static constexpr uint16_t kVertical = 0x2;

    explicit CScaleCtl(IItemContext* ctx = nullptr);
    ~CScaleCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CScaleCtl"; }
    ItemKind GetKind() const override { return kKindScaling; }
    void SetValue(uint32_t raw, uint16_t flags) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- fields -----
    // Percent.
    int16_t StartScale() const { return m_start; }
    int16_t EndScale() const { return m_end; }
    void SetScales(int16_t start, int16_t end) { m_start = start, m_end = end; }
    // Bit 0 horizontal, bit 1 vertical.
    uint16_t Directions() const { return m_directions; }
    void SetDirections(uint16_t flags) { m_directions = flags; }

private:
    uint16_t m_directions = kHorizontal | kVertical;
};
